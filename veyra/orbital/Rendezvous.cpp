// The small laws shared by the rendezvous programs.
#include "orbital/Rendezvous.h"

#include <algorithm>
#include <cmath>

#include "common/VeyraConstants.h"
#include "common/VeyraMath.h"

namespace {

constexpr double LEVEL_LIMIT = 0.6;         // linear thrusters in the approach
constexpr double SPEED_DEAD_BAND = 0.0001;  // m/s
constexpr double STEER_TIME = 10.0;         // s, time constant of the offset

}  // namespace

double PhaseAngle(const VECTOR3& r, const VECTOR3& rt, const VECTOR3& vt) {
    if (!(Length(r) > 0) || !(Length(rt) > 0) || !(Length(vt) > 0)) return 0;
    double phase = std::acos(ClampToUnit(Dot(Unit(rt), Unit(r))));
    if (Dot(Unit(vt), Unit(r)) < 0) phase = -phase;
    return std::isfinite(phase) ? phase : 0;
}

double TimeToZeroPhase(double p, double q) {
    if (!std::isfinite(p) || !std::isfinite(q)) return -1;
    if (q == 0) return p == 0 ? 0 : -1;
    double t = -p / q;
    // Already past zero: the phase has to run on to the next turn, upwards
    // for a growing phase, downwards for a falling one.
    if (t < 0) t = ((q > 0 ? 2.0 : -2.0) * PI - p) / q;
    return t;
}

double DriftPeriod(double phase, double targetPeriod, int revolutions, bool higher) {
    if (!std::isfinite(phase) || !(targetPeriod > 0) || revolutions < 1) return 0;
    // Fraction of a turn the target needs to reach the own vessel's place.
    double behind = std::fmod(phase, 2.0 * PI);
    if (behind < 0) behind += 2.0 * PI;
    const double fraction = behind / (2.0 * PI);
    const double targetTurns = higher ? revolutions + fraction : revolutions - 1 + fraction;
    const double period = targetPeriod * targetTurns / revolutions;
    return period > 0 && std::isfinite(period) ? period : 0;
}

double SpeedForPeriod(double r, double period, double mu) {
    if (!(r > 0) || !(period > 0) || !(mu > 0)) return 0;
    const double n = 2.0 * PI / period;
    const double a = std::cbrt(mu / (n * n));
    const double energy = 2.0 / r - 1.0 / a;
    if (!(energy > 0)) return 0;
    const double speed = std::sqrt(mu * energy);
    return std::isfinite(speed) ? speed : 0;
}

double ApproachSpeed(double beyondSize, double current) {
    // Distance beyond the target's size below which each speed applies; the
    // nearer rows come later and win.
    static const struct {
        double below, speed;
    } schedule[] = {{6000, 35}, {4000, 15}, {1846, 9.23}, {923, 6.15}, {461.5, 3.076}, {184.6, 1.538}, {100, 0.75}};
    double speed = current;
    for (const auto& row : schedule) {
        if (beyondSize < row.below) speed = row.speed;
    }
    return speed;
}

double SteerLevel(double offset, double speed, double mass, double thrust) {
    if (!(std::fabs(speed) > SPEED_DEAD_BAND) || !(thrust > 0) || !(mass > 0)) return 0;
    const double level = -(offset / STEER_TIME + speed) * mass / thrust;
    if (!std::isfinite(level)) return 0;
    return std::clamp(level, -LEVEL_LIMIT, LEVEL_LIMIT);
}

double BurnLength(double dv, double mass, double thrust, double ce) {
    if (!(thrust > 0) || !(ce > 0) || !(mass > 0) || !(dv > 0)) return 0;
    const double fuel = (1.0 - std::exp(-dv / ce)) * mass;
    const double length = fuel / (thrust / ce);
    return std::isfinite(length) ? length : 0;
}
