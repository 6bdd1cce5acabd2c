// Quartic guidance of the landing: fit, evaluation, time-to-go and the
// commanded acceleration of one axis.
#include "surface/Landing.h"

#include <cmath>

// The conditions p(tau0) = p and v(tau0) = v are two linear equations in j and s, solved here in
// closed form. A target at rest at 0 with p = 1, v = 0 and tau0 = -1 gives j = -24 and s = -72.
bool FitQuartic(double pT, double vT, double aT, double p, double v, double tau0, double& jerk, double& snap) {
    jerk = snap = 0;
    if (tau0 == 0 || !std::isfinite(tau0)) return false;
    const double t2 = tau0 * tau0, t3 = t2 * tau0, t4 = t3 * tau0;
    const double j = -24.0 * (pT - p) / t3 - 6.0 * (3.0 * vT + v) / t2 - 6.0 * aT / tau0;
    const double s = 72.0 * (pT - p) / t4 + 24.0 * (2.0 * vT + v) / t3 + 12.0 * aT / t2;
    // A tau0 close to 0 can underflow the powers above, so both results are tested before either
    // output is written and a failure leaves both at 0.
    if (!std::isfinite(j) || !std::isfinite(s)) return false;
    jerk = j;
    snap = s;
    return true;
}

double QuarticPosition(const AxisFit& a, double tau) {
    return a.position + a.velocity * tau + a.acceleration * tau * tau / 2.0 + a.jerk * tau * tau * tau / 6.0 +
           a.snap * tau * tau * tau * tau / 24.0;
}

double QuarticVelocity(const AxisFit& a, double tau) {
    return a.velocity + a.acceleration * tau + a.jerk * tau * tau / 2.0 + a.snap * tau * tau * tau / 6.0;
}

double QuarticAcceleration(const AxisFit& a, double tau) {
    return a.acceleration + a.jerk * tau + a.snap * tau * tau / 2.0;
}

void MoveAxisTarget(AxisFit& axis, double p, double v, double tau0, double delta, double& jerk, double& snap) {
    // Quartic through the target and the present state.
    jerk = snap = 0;
    // If this fit fails, jerk and snap stay 0 and the target moves on at constant acceleration.
    FitQuartic(axis.position, axis.velocity, axis.acceleration, p, v, tau0, jerk, snap);
    // The copy keeps the old target while axis is overwritten field by field below.
    AxisFit fitted = axis;
    fitted.jerk = jerk;
    fitted.snap = snap;
    // Target moved delta seconds beyond the target point along that quartic,
    // and the quartic refitted through the present state to the moved target.
    axis.position = QuarticPosition(fitted, delta);
    axis.velocity = QuarticVelocity(fitted, delta);
    axis.acceleration = QuarticAcceleration(fitted, delta);
    // Seen from the moved target the present state lies delta further back: tau0 = -100 and delta
    // = 10 refit at -110. Up to rounding this is the same polynomial about a new origin, so snap
    // is unchanged and the jerk becomes jerk + snap * delta.
    FitQuartic(axis.position, axis.velocity, axis.acceleration, p, v, tau0 - delta, axis.jerk, axis.snap);
}

bool IterateTimeToGo(const AxisFit& axis, double p, double v, double& tau) {
    constexpr int MAX_STEPS = 10;
    constexpr double CONVERGED = 0.001;  // s
    double t = tau;
    for (int i = 0; i < MAX_STEPS; ++i) {
        const double f = axis.jerk * t * t * t + 6.0 * axis.acceleration * t * t +
                         (18.0 * axis.velocity + 6.0 * v) * t + 24.0 * (axis.position - p);
        const double slope = 3.0 * axis.jerk * t * t + 12.0 * axis.acceleration * t + 18.0 * axis.velocity + 6.0 * v;
        const double step = -f / slope;
        if (!std::isfinite(step)) return false;  // flat or broken: keep the last good iterate
        t += step;
        tau = t;
        if (std::fabs(step) <= CONVERGED) return true;
    }
    // tau still holds the last, unconverged iterate here.
    return false;
}

double GuidanceAcceleration(double tau, double pT, double vT, double aT, double p, double v) {
    const double T = tau, T1 = tau + 1.0;
    if (T == 0 || !std::isfinite(T)) return aT;
    const double T2 = T * T, T3 = T2 * T, T4 = T3 * T;
    // FitQuartic's j and s, put into aT + j T1 + s T1^2 / 2 and gathered by input. At tau = -1, T1
    // is 0, so K1 to K3 vanish and K4 = 1 leaves aT.
    const double K1 = -24.0 * T1 / T3 + 36.0 * T1 * T1 / T4;
    const double K2 = -18.0 * T1 / T2 + 24.0 * T1 * T1 / T3;
    const double K3 = -6.0 * T1 / T2 + 12.0 * T1 * T1 / T3;
    const double K4 = 1.0 - 6.0 * T1 / T + 6.0 * T1 * T1 / T2;
    return K1 * (pT - p) + K2 * vT + K3 * v + K4 * aT;
}
