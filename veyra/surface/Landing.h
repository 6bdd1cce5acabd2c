// Quartic guidance of the landing: the polynomial of one axis that
// ends in a target point, the time-to-go that keeps its jerk, and the
// acceleration it commands one second ahead.
//
// Along one axis the trajectory is
//   p(tau) = pT + vT tau + aT tau^2/2 + j tau^3/6 + s tau^4/24
// with tau the time relative to the target point (negative before it).
// Units: metres, seconds.
#pragma once

// One guidance axis: the target point (position, velocity, acceleration) and
// the jerk and snap of the quartic that ends in it.
struct AxisFit {
    double position = 0;  // on the axis at the target point
    double velocity = 0;
    double acceleration = 0;
    double jerk = 0;
    double snap = 0;
};

// Jerk j and snap s of the quartic through the target (pT, vT, aT) that
// passes the present state (p, v) at tau0. False (j = s = 0) when tau0 is 0
// or the result is not finite.
bool FitQuartic(double pT, double vT, double aT, double p, double v, double tau0, double& jerk, double& snap);

// Position, velocity and acceleration of an axis's quartic at tau.
double QuarticPosition(const AxisFit& axis, double tau);
double QuarticVelocity(const AxisFit& axis, double tau);
double QuarticAcceleration(const AxisFit& axis, double tau);

// Fits the quartic of one axis from the present state (p, v) at tau0 to the
// axis's target, moves the target delta seconds on along that quartic and
// refits through the present state to the moved target: axis then holds the
// moved target and the refit's jerk and snap. jerk and snap: the first fit's.
void MoveAxisTarget(AxisFit& axis, double p, double v, double tau0, double delta, double& jerk, double& snap);

// Newton iteration for the time-to-go at which the quartic joining the
// present state (p, v) to the stored target of `axis` has the stored jerk:
// f(tau) = j tau^3 + 6 aT tau^2 + (18 vT + 6 v) tau + 24 (pT - p) = 0.
// tau is the start value in and the last iterate out (unchanged when an
// iterate is not finite). True when a step fell to 0.001 s within 10 steps.
bool IterateTimeToGo(const AxisFit& axis, double p, double v, double& tau);

// Acceleration, one second ahead (at tau + 1), of the quartic joining the
// present state (p, v) at tau to the target (pT, vT, aT). Without gravity
// terms. At tau 0 (no time left) the target acceleration.
double GuidanceAcceleration(double tau, double pT, double vT, double aT, double p, double v);
