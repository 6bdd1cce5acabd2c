// Hover transfer (state 133): rise to the hover height, turn to the
// destination, accelerate along the ground at a tilt that shrinks with the
// distance to go, brake to a stop over the pad while holding the height and
// descend vertically to touchdown.
#include "surface/HoverTransfer.h"

#include <algorithm>
#include <cmath>

#include "common/VeyraConstants.h"

namespace {

// Tilt limits of the acceleration phase and the distances below which the
// smaller ones apply.
constexpr double TILT_FAR = 30.0 * RAD;
constexpr double TILT_MID = 20.0 * RAD;
constexpr double TILT_NEAR = 10.0 * RAD;
constexpr double TILT_MID_DISTANCE = 10000.0;  // m
constexpr double TILT_NEAR_DISTANCE = 500.0;   // m
// The stopping law divides by the downrange distance; within this distance
// the ratio is taken at it (the vessel is descending by then), m.
constexpr double BRAKE_MIN_DISTANCE = 0.1;
// Above this height the descent is at DESCENT_FAST_RATE, m and m/s.
constexpr double DESCENT_FAST_HEIGHT = 27.0;
constexpr double DESCENT_FAST_RATE = 3.0;
// Full tilt: share of the engine's thrust the transfer may command (the rest
// absorbs the height hold's corrections), share of the downrange
// acceleration the braking plans with, and the braking's gain on the
// deceleration that stops the vessel at the destination. The braking starts
// at 0.88 of the acceleration available, which grows as the tank empties;
// the standard law's gain of 1.4 would make its end a slow creep that costs
// a fifth of the delta-v at the weight of a weak engine.
constexpr double FULL_TILT_THRUST_SHARE = 0.97;
constexpr double FULL_TILT_BRAKE_SHARE = 0.8;
constexpr double FULL_TILT_BRAKE_GAIN = 1.1;

}  // namespace

double HoverTiltLimit(double D) {
    if (D < TILT_NEAR_DISTANCE) return TILT_NEAR;
    if (D < TILT_MID_DISTANCE) return TILT_MID;
    return TILT_FAR;
}

double HoverCrossRangeAccel(double z, double vz) {
    double az = 0;
    // The sign test of z/vz, without dividing: moving away from the line.
    if (z * vz > 0) {
        az = -vz / 10.0;
    } else {
        az = (-z / 10.0 - vz) / 5.0;
    }
    return 1.3 * az;
}

double HoverAccelerateAccel(double D, double h, double g, double alpha) {
    const double a = std::sin(alpha) * g;
    const double wanted = std::sqrt(std::max(0.0, a * D));
    if (!(wanted > 0)) return 0.0;  // at the destination: no speed wanted
    return a * (wanted - h) / wanted;
}

bool HoverStartBraking(double D, double h, double g, double alpha, double x, double vx) {
    const double a = std::sin(alpha) * g;
    const double wanted = std::sqrt(std::max(0.0, a * D));
    if (h >= wanted) return true;
    // Past the destination: the tilt no longer stops the vessel in time
    // (a < 1.3 vx^2 / (2 x), multiplied out for x >= 0).
    return x >= 0 && 2.0 * x * a < 1.3 * vx * vx;
}

namespace {

double StoppingAccel(double x, double vx) {
    // Constant deceleration that stops the vessel at the destination,
    // against the motion whichever side it is on.
    double ax = -std::fabs(vx) * vx / (2.0 * std::max(std::fabs(x), BRAKE_MIN_DISTANCE));
    // Moving away from the destination (x / vx > 0): turn back gently.
    if (x * vx > 0) ax = -x / 50.0;
    return ax;
}

}  // namespace

double HoverBrakeAccel(double x, double vx) { return 1.4 * StoppingAccel(x, vx); }

double HoverFullTiltBrakeAccel(double x, double vx) { return FULL_TILT_BRAKE_GAIN * StoppingAccel(x, vx); }

double HoverHoldAccel(double y, double ydot, double g) {
    const double wantedRate = (HOVER_HEIGHT - y) / 10.0;
    return (wantedRate - ydot) / 3.0 + g;
}

double HoverDescentAccel(double y, double ydot, double g) {
    const double wantedRate = y > DESCENT_FAST_HEIGHT ? -DESCENT_FAST_RATE : -y / 9.0 - 0.2;
    return std::max((wantedRate - ydot) / 3.0 + g, g / 2.0);
}

double HoverFullTiltSide(double amax, double ay, double az) {
    const double total = FULL_TILT_THRUST_SHARE * amax;
    const double side2 = total * total - ay * ay - az * az;
    return side2 > 0 && std::isfinite(side2) ? std::sqrt(side2) : 0.0;
}

bool HoverFullTiltStartBraking(double x, double vx, double side) {
    if (x >= 0) return true;
    const double stop = 2.0 * FULL_TILT_BRAKE_SHARE * std::max(0.0, side) * -x;
    return vx > 0 && vx * vx >= stop;
}

double HoverLevel(double accel, double m, double F) {
    if (!(F > 0)) return 0.0;
    const double level = m * accel / F;
    if (!std::isfinite(level)) return 0.0;
    return std::clamp(level, 0.0, 1.0);
}
