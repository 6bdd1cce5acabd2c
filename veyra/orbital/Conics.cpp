// Two-body toolkit: conic times, radius crossings, universal-variable
// propagation and the Lambert problem.
#include "orbital/Conics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "common/VeyraConstants.h"
#include "common/VeyraMath.h"

namespace {

// The universal Kepler equation is solved until the Newton step moves x by
// less than this part of it; the step is quadratic there, so x is then good
// to the last digits. Its iteration count is bounded by bisection of the
// bracket (about 60 halvings reach the resolution of a double).
constexpr double X_TOLERANCE = 1e-12;
// A Newton step below this part of x that is under a thousandth of the step
// before it is the last one: the error after it is of the order of its square.
constexpr double X_LAST_STEP = 1e-8;
constexpr int UNIVERSAL_ITERATIONS = 200;
// Widening of the closed-form bounds on the anomaly, rad per rad of mean
// anomaly: far above the rounding of the quantities they come from.
constexpr double ANOMALY_MARGIN = 1e-8;
// Below this |z| the parabola's cubic is the start of the universal solve.
constexpr double PARABOLIC_START_LIMIT = 0.25;
// Lambert: relative flight-time error that ends the iteration, the one still
// accepted when the bracket closes first, and the cap on the iterations.
constexpr double LAMBERT_TOLERANCE = 1e-13;
// Below this relative time error, with the error falling quadratically, one
// more step ends the Lambert iteration without a check after it.
constexpr double LAMBERT_LAST_STEP = 1e-8;
constexpr double LAMBERT_ACCEPT = 1e-9;
constexpr int LAMBERT_ITERATIONS = 200;
// Below this relative time error the iteration's (t_target / t)^(1/3) comes
// from the series of (1 + error)^(-1/3); its first neglected term is under
// 1.2e-7 of it, far below what the next step leaves.
constexpr double CUBE_ROOT_SERIES_LIMIT = 0.1;
// Relative error of a computed transfer speed, a hundred roundings: the
// velocity comes out of y, the Lagrange coefficients and their differences.
constexpr double LAMBERT_SPEED_ROUNDING = 100.0 * std::numeric_limits<double>::epsilon();
// Below this |z| the Stumpff functions and their derivatives come from their
// series, where the closed forms lose their digits to cancellation.
constexpr double STUMPFF_SERIES_LIMIT = 1e-3;
// Within this distance of 1 an eccentricity counts as parabolic.
constexpr double PARABOLIC_BAND = 1e-10;

double Clamp1(double c) { return std::clamp(c, -1.0, 1.0); }

// Shape of the conic through (r, v): semi-latus rectum, eccentricity,
// semi-major axis (negative for a hyperbola) and the true anomaly folded
// into 0..pi (the outbound half); `climbing` tells which half the vessel is on.
struct ConicShape {
    double rLength = 0;
    double p = 0;
    double e = 0;
    double a = 0;
    double nuFolded = 0;
    bool climbing = true;
    enum Kind { ELLIPSE, PARABOLA, HYPERBOLA } kind = ELLIPSE;
};

bool ShapeOf(const VECTOR3& r, const VECTOR3& v, double mu, ConicShape& s) {
    s.rLength = Length(r);
    if (!(s.rLength > 0) || !(mu > 0)) return false;
    const VECTOR3 h = Cross(r, v);
    const VECTOR3 eVec = ((Dot(v, v) - mu / s.rLength) * r - Dot(r, v) * v) / mu;
    s.e = Length(eVec);
    s.p = Dot(h, h) / mu;
    s.climbing = Dot(r, v) >= 0;
    // A circular orbit has no periapsis of its own: measure from here.
    s.nuFolded = s.e < CIRCULAR_ECCENTRICITY ? 0.0 : std::acos(Clamp1(Dot(eVec, r) / (s.e * s.rLength)));
    if (s.e < 1.0 - PARABOLIC_BAND) {
        s.kind = ConicShape::ELLIPSE;
    } else if (s.e > 1.0 + PARABOLIC_BAND) {
        s.kind = ConicShape::HYPERBOLA;
    } else {
        s.kind = ConicShape::PARABOLA;
    }
    s.a = s.kind == ConicShape::PARABOLA ? 0.0 : s.p / (1.0 - s.e * s.e);
    return true;
}

// Time from periapsis to true anomaly nu (0..pi) on the outbound half.
double TimeFromPeriapsis(const ConicShape& s, double nu, double mu) {
    const double cosNu = std::cos(nu);
    switch (s.kind) {
        case ConicShape::ELLIPSE: {
            const double E = std::acos(Clamp1((cosNu + s.e) / (1.0 + s.e * cosNu)));
            return std::sqrt(s.a * s.a * s.a / mu) * (E - s.e * std::sin(E));
        }
        case ConicShape::HYPERBOLA: {
            const double coshF = std::max(1.0, (cosNu + s.e) / (1.0 + s.e * cosNu));
            const double F = std::log(coshF + std::sqrt(coshF * coshF - 1.0));
            const double minusA = -s.a;
            return std::sqrt(minusA * minusA * minusA / mu) * (s.e * std::sinh(F) - F);
        }
        case ConicShape::PARABOLA:
        default: {
            const double D = std::tan(nu / 2.0);
            return 0.5 * std::sqrt(s.p * s.p * s.p / mu) * (D + D * D * D / 3.0);
        }
    }
}

double Period(const ConicShape& s, double mu) {
    return s.kind == ConicShape::ELLIPSE ? 2.0 * PI * std::sqrt(s.a * s.a * s.a / mu) : 0.0;
}

// Derivatives of the Stumpff functions, with their series near z = 0.
void StumpffDerivatives(double z, double C, double S, double& dC, double& dS) {
    if (std::fabs(z) < STUMPFF_SERIES_LIMIT) {
        dC = -1.0 / 24.0 + z / 360.0 - z * z / 13440.0;
        dS = -1.0 / 120.0 + z / 2520.0 - z * z / 120960.0;
        return;
    }
    dC = (1.0 - z * S - 2.0 * C) / (2.0 * z);
    dS = (C - 3.0 * S) / (2.0 * z);
}

// Real root of x^3 + p x + q = 0 when it is the only one (p >= 0, or a
// positive discriminant); NaN otherwise. The root is formed as
// -q / (u^2 - u v + v^2) so that neither term cancels the other.
double OnlyRealCubicRoot(double p, double q) {
    const double discriminant = q * q / 4.0 + p * p * p / 27.0;
    if (!(discriminant >= 0)) return std::numeric_limits<double>::quiet_NaN();
    const double half = -q / 2.0;
    const double u = std::cbrt(half + std::copysign(std::sqrt(discriminant), half));
    if (u == 0) return 0.0;
    const double v = -p / (3.0 * u);
    const double w = u - v / 2.0;
    return -q / (w * w + 0.75 * v * v);
}

// The conic of (r0, u0) in the universal anomaly x, with z = alpha x^2:
//   sqrt(mu) t(x) = sigma x^2 C(z) + (1 - r0 alpha) x^3 S(z) + r0 x
//   r(x)          = x^2 C(z) + sigma x (1 - z S(z)) + r0 (1 - z C(z))
// r(x) = sqrt(mu) dt/dx is positive, so t(x) increases with x.
struct UniversalConic {
    double r0 = 0;      // |r0|, m
    double sigma = 0;   // r0.u0 / sqrt(mu), m^(1/2)
    double alpha = 0;   // 1/a = 2/r0 - u0^2/mu, 1/m; negative on a hyperbola
    double eCosE0 = 0;  // 1 - r0 alpha: e cos E0 (ellipse), e cosh F0 (hyperbola)
    double sqrtMu = 0;
};

UniversalConic UniversalOf(const VECTOR3& r0, const VECTOR3& u0, double mu) {
    // alpha and 1 - r0 alpha are small differences of large terms near a
    // parabola; extended precision keeps their digits, which every further
    // revolution would otherwise multiply.
    using L = long double;
    const L r0L = std::sqrt(L(r0.x) * r0.x + L(r0.y) * r0.y + L(r0.z) * r0.z);
    const L v2L = L(u0.x) * u0.x + L(u0.y) * u0.y + L(u0.z) * u0.z;
    const L rvL = L(r0.x) * u0.x + L(r0.y) * u0.y + L(r0.z) * u0.z;
    UniversalConic k;
    k.sqrtMu = std::sqrt(mu);
    k.r0 = double(r0L);
    k.sigma = double(rvL / std::sqrt(L(mu)));
    k.alpha = double(L(2) / r0L - v2L / L(mu));
    k.eCosE0 = double(r0L * v2L / L(mu) - L(1));
    return k;
}

// sqrt(mu) t(x) and r(x).
void UniversalTimeAndRadius(const UniversalConic& k, double x, double& tauOfX, double& rOfX) {
    const double x2 = x * x;
    const double z = k.alpha * x2;
    double C, S;
    Stumpff(z, C, S);
    tauOfX = k.sigma * x2 * C + k.eCosE0 * x2 * x * S + k.r0 * x;
    rOfX = x2 * C + k.sigma * x * (1.0 - z * S) + k.r0 * (1.0 - z * C);
}

// Solves sqrt(mu) t(x) = tau for x from the start x, with the root inside
// (lo, hi) (either end may be infinite). Newton steps that leave the bracket
// are replaced by bisection, or by a doubling step towards an open end, so
// the iteration cannot wander off or cycle. False when it did not converge.
bool SolveUniversal(const UniversalConic& k, double tau, double& x, double lo, double hi) {
    constexpr double INF = std::numeric_limits<double>::infinity();
    const double openStep = std::fabs(tau) / k.r0 + 1.0;  // first step into an open end
    double lastStep = INF;
    // An end is confirmed once t(x) has been evaluated on its side (x = 0
    // is, t(0) = 0); the bounds given come from formulas and may be off by
    // their rounding, so a Newton step past an unconfirmed end opens it.
    bool loConfirmed = lo == 0.0, hiConfirmed = hi == 0.0;
    for (int iteration = 0; iteration < UNIVERSAL_ITERATIONS; ++iteration) {
        double tauOfX, rOfX;
        UniversalTimeAndRadius(k, x, tauOfX, rOfX);
        const double residual = tauOfX - tau;
        if (residual == 0) return true;
        // t(x) grows with x; an overflow lies beyond the root on x's side.
        const bool above = std::isfinite(residual) ? residual > 0 : x > 0;
        (above ? hi : lo) = x;
        (above ? hiConfirmed : loConfirmed) = true;
        double xNew = x - residual / rOfX;
        // A Newton step at the rounding of x: x is the root.
        if (std::fabs(xNew - x) <= X_TOLERANCE * std::fabs(x)) {
            x = xNew;
            return true;
        }
        if (std::isfinite(xNew) && !loConfirmed && xNew <= lo) lo = -INF;
        if (std::isfinite(xNew) && !hiConfirmed && xNew >= hi) hi = INF;
        const bool newton = xNew > lo && xNew < hi;
        if (!newton) {
            if (std::isfinite(lo) && std::isfinite(hi)) {
                xNew = lo + (hi - lo) / 2.0;
            } else if (std::isfinite(lo)) {
                xNew = lo + std::max(std::fabs(lo), openStep);
            } else {
                xNew = hi - std::max(std::fabs(hi), openStep);
            }
        }
        // Done when the bracket has closed, or when a small Newton step
        // follows a much larger Newton step: convergence is then quadratic
        // and the step lands on the root.
        const double step = std::fabs(xNew - x);
        const double size = std::fabs(xNew);
        const bool done = (loConfirmed && hiConfirmed && hi - lo <= X_TOLERANCE * size) ||
                          (newton && step <= X_LAST_STEP * size && step <= 1e-3 * lastStep);
        lastStep = newton ? step : INF;
        x = xNew;
        if (done) return std::isfinite(x);
    }
    return false;
}

// Start and bracket of the universal anomaly for sqrt(mu) t = tau (tau within
// half a period on an ellipse), from the anomaly of the conic itself: Kepler's
// equation in E (ellipse) or F (hyperbola) has bounds on its root in closed
// form, and one end of them is a start from which Newton's method approaches
// the root from one side. The near-parabolic case starts from the root of the
// parabola's cubic, its limit for e -> 1.
void UniversalStart(const UniversalConic& k, double tau, double& x, double& lo, double& hi) {
    constexpr double TWO_PI = 2.0 * std::numbers::pi;
    lo = tau > 0 ? 0.0 : -std::numeric_limits<double>::infinity();
    hi = tau > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    x = std::numeric_limits<double>::quiet_NaN();

    if (k.alpha > 0) {
        const double sqrtAlpha = std::sqrt(k.alpha);
        const double eSinE0 = k.sigma * sqrtAlpha;
        const double e = std::hypot(k.eCosE0, eSinE0);
        const double E0 = std::atan2(eSinE0, k.eCosE0);
        const double M = E0 - eSinE0 + k.alpha * sqrtAlpha * tau;
        const double turns = std::nearbyint(M / TWO_PI);
        const double Mw = M - TWO_PI * turns;
        const double m = std::fabs(Mw);
        // For 0 <= m <= pi: E - e sin E - m <= 0 at m and at the root of
        // (1 - e) E + e E^3/6 = m (sin E >= E - E^3/6), >= 0 at m + e, pi and m/(1 - e).
        double Elow = m;
        if (e > 0) Elow = std::max(Elow, OnlyRealCubicRoot(6.0 * (1.0 - e) / e, -6.0 * m / e));
        double Ehigh = std::min(m + e, std::numbers::pi);
        if (e < 1) Ehigh = std::min(Ehigh, m / (1.0 - e));
        Elow = std::min(Elow, Ehigh);
        const double sign = Mw < 0 ? -1.0 : 1.0;
        auto xOfE = [&](double E) { return (sign * E + TWO_PI * turns - E0) / sqrtAlpha; };
        const double margin = ANOMALY_MARGIN * (1.0 + std::fabs(M));
        const double x1 = xOfE(Elow - margin), x2 = xOfE(Ehigh + margin);
        if (std::isfinite(x1) && std::isfinite(x2)) {
            lo = std::min(x1, x2);
            hi = std::max(x1, x2);
            // Newton on Kepler's equation from the side where it is convex
            // (E above the root for m in 0..pi) never overshoots; for small
            // E the cubic's root below it is closer still.
            x = xOfE(Elow < 1.0 ? std::max(Elow, 0.0) : Ehigh);
        }
    } else if (k.alpha < 0) {
        const double sqrtMinusAlpha = std::sqrt(-k.alpha);
        const double eCoshF0 = k.eCosE0;
        const double eSinhF0 = k.sigma * sqrtMinusAlpha;
        const double e = std::sqrt((eCoshF0 - eSinhF0) * (eCoshF0 + eSinhF0));
        const double F0 = std::asinh(eSinhF0 / e);
        const double M = eSinhF0 - F0 - k.alpha * sqrtMinusAlpha * tau;
        const double m = std::fabs(M);
        // For m >= 0: e sinh F - F - m <= 0 at asinh(m/e), >= 0 at the root
        // Fc of (e - 1) F + e F^3/6 = m (sinh F >= F + F^3/6) and at
        // asinh((m + Fc)/e).
        const double Fc = OnlyRealCubicRoot(6.0 * (e - 1.0) / e, -6.0 * m / e);
        const double Flow = std::asinh(m / e);
        const double Fhigh = std::max(Flow, std::min(Fc, std::asinh((m + Fc) / e)));
        const double sign = M < 0 ? -1.0 : 1.0;
        auto xOfF = [&](double F) { return (sign * F - F0) / sqrtMinusAlpha; };
        const double x1 = xOfF(Flow - ANOMALY_MARGIN * (1.0 + Flow));
        const double x2 = xOfF(Fhigh + ANOMALY_MARGIN * (1.0 + Fhigh));
        if (std::isfinite(x1) && std::isfinite(x2)) {
            lo = std::min(x1, x2);
            hi = std::max(x1, x2);
            // Convex for F > 0: Newton from above the root never overshoots.
            x = xOfF(Fhigh);
        }
    }

    // Near a parabola (|z| small over the arc) its cubic is the better
    // start: x^3/6 + sigma x^2/2 + r0 x = tau, solved for y = x + sigma.
    if (!std::isfinite(x) || std::fabs(k.alpha) * x * x < PARABOLIC_START_LIMIT) {
        const double xParabola =
            OnlyRealCubicRoot(6.0 * k.r0 - 3.0 * k.sigma * k.sigma,
                              2.0 * k.sigma * k.sigma * k.sigma - 6.0 * k.r0 * k.sigma - 6.0 * tau) -
            k.sigma;
        if (std::isfinite(xParabola) &&
            (!std::isfinite(x) || std::fabs(k.alpha) * xParabola * xParabola < PARABOLIC_START_LIMIT)) {
            // The anomaly's bounds came from differences that cancel near
            // e = 1: the sign of the time is the only sure bracket here.
            x = xParabola;
            lo = tau > 0 ? 0.0 : -std::numeric_limits<double>::infinity();
            hi = tau > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        }
    }
    if (!(x > lo && x < hi)) {
        x = std::isfinite(lo) && std::isfinite(hi) ? lo + (hi - lo) / 2.0 : (std::isfinite(lo) ? lo : hi);
        if (!std::isfinite(x)) x = tau / k.r0;
    }
}

// sqrt(mu) t(z) of the Lambert transfer with chord parameter A, and its
// slope. LEFT: z lies below the transfers that exist (y <= 0, flight time 0);
// RIGHT: at or past the one-revolution limit (infinite flight time).
enum class LambertSide { LEFT, RIGHT, INSIDE };

LambertSide LambertTime(double z, double r1, double r2, double A, double& y, double& tau, double& slope) {
    double C, S;
    Stumpff(z, C, S);
    if (!(C > 0)) return LambertSide::RIGHT;
    const double sqrtC = std::sqrt(C);
    y = r1 + r2 + A * (z * S - 1.0) / sqrtC;
    if (!(y > 0)) return LambertSide::LEFT;
    const double sqrtY = std::sqrt(y);
    const double x = sqrtY / sqrtC;
    tau = x * x * x * S + A * sqrtY;
    if (!std::isfinite(tau)) return LambertSide::RIGHT;
    double dC, dS;
    StumpffDerivatives(z, C, S, dC, dS);
    slope = x * x * x * (dS - 3.0 * S * dC / (2.0 * C)) + (A / 8.0) * (3.0 * S * sqrtY / C + A / x);
    return LambertSide::INSIDE;
}

// A point of the Lambert time curve as the iteration sees it: z, the
// transformed time w there and dz/dw.
struct CurvePoint {
    double z = 0;
    double w = 0;
    double dzdw = 0;
};

// z at w on the cubic Hermite interpolant of the inverse curve z(w) through
// a and b (values and slopes).
double InverseHermite(double w, const CurvePoint& a, const CurvePoint& b) {
    const double h = b.w - a.w;
    const double s = (w - a.w) / h;
    const double s1 = 1.0 - s;
    return (1.0 + 2.0 * s) * s1 * s1 * a.z + s * s1 * s1 * h * a.dzdw + s * s * (3.0 - 2.0 * s) * b.z -
           s * s * s1 * h * b.dzdw;
}

// Bisection of [lo, hi], or a step below hi while there is no lower end.
double Halve(double lo, double hi) {
    return std::isfinite(lo) ? lo + (hi - lo) / 2.0 : hi - std::max(1.0, std::fabs(hi));
}

}  // namespace

void Stumpff(double z, double& C, double& S) {
    if (std::fabs(z) < STUMPFF_SERIES_LIMIT) {
        C = 0.5 - z / 24.0 + z * z / 720.0 - z * z * z / 40320.0 + z * z * z * z / 3628800.0;
        S = 1.0 / 6.0 - z / 120.0 + z * z / 5040.0 - z * z * z / 362880.0 + z * z * z * z / 39916800.0;
    } else if (z > 0) {
        // 1 - cos s as 2 sin^2(s/2): no cancellation towards s = 2 pi, where
        // C falls to 0 and the flight time of a Lambert arc grows without bound.
        const double s = std::sqrt(z);
        const double sinHalf = std::sin(s / 2.0);
        const double cosHalf = std::cos(s / 2.0);
        C = 2.0 * sinHalf * sinHalf / z;
        S = (s - 2.0 * sinHalf * cosHalf) / (s * s * s);
    } else {
        const double s = std::sqrt(-z);
        C = (1.0 - std::cosh(s)) / z;
        S = (std::sinh(s) - s) / (s * s * s);
    }
}

bool SolveUniversalX(double& x, double& z, const VECTOR3& r0, const VECTOR3& u0, double a, double t, double sqrtMu) {
    const double mu = sqrtMu * sqrtMu;
    if (!(Length(r0) > 0) || !(mu > 0) || !std::isfinite(t) || !std::isfinite(x)) return false;
    UniversalConic k = UniversalOf(r0, u0, mu);
    k.alpha = 1.0 / a;
    k.eCosE0 = 1.0 - k.r0 * k.alpha;
    const double tau = sqrtMu * t;
    const double lo = tau >= 0 ? 0.0 : -std::numeric_limits<double>::infinity();
    const double hi = tau >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    if (!(x > lo && x < hi)) x = tau / k.r0;
    bool converged = true;
    if (tau == 0) {
        x = 0;
    } else {
        converged = SolveUniversal(k, tau, x, lo, hi);
    }
    z = k.alpha * x * x;
    return converged;
}

bool PropagateConic(const VECTOR3& r0, const VECTOR3& u0, double mu, double t, VECTOR3& r, VECTOR3& v) {
    r = r0;
    v = u0;
    const double r0Length = Length(r0);
    if (!(r0Length > 0) || !std::isfinite(r0Length) || !(mu > 0) || !std::isfinite(mu) || !std::isfinite(t) ||
        !std::isfinite(Length(u0))) {
        return false;
    }
    if (t == 0) return true;
    const UniversalConic k = UniversalOf(r0, u0, mu);

    // An ellipse repeats: fly only the part of t within half a period of a
    // whole number of revolutions (in extended precision, so that many
    // revolutions keep the phase).
    double tFlown = t;
    if (k.alpha > 0) {
        using L = long double;
        const L alphaL = L(2) / L(r0Length) - L(Dot(u0, u0)) / L(mu);
        const L period = L(2) * std::numbers::pi_v<L> / (std::sqrt(L(mu)) * alphaL * std::sqrt(alphaL));
        if (std::isfinite(double(period)) && period > 0) {
            const double turns = std::nearbyint(t / double(period));
            tFlown = double(L(t) - L(turns) * period);
        }
    }
    if (tFlown == 0) return true;
    const double tau = k.sqrtMu * tFlown;

    double x, lo, hi;
    UniversalStart(k, tau, x, lo, hi);
    if (!SolveUniversal(k, tau, x, lo, hi)) return false;

    // Lagrange coefficients of the solved anomaly.
    const double x2 = x * x;
    const double z = k.alpha * x2;
    double C, S;
    Stumpff(z, C, S);
    const double f = 1.0 - (x2 / r0Length) * C;
    const double g = (k.sigma * x2 * C + r0Length * x * (1.0 - z * S)) / k.sqrtMu;
    const VECTOR3 rNew = f * r0 + g * u0;
    const double rLength = Length(rNew);
    const double fDot = (z * S - 1.0) * (k.sqrtMu / (rLength * r0Length)) * x;
    const double gDot = 1.0 - (x2 / rLength) * C;
    const VECTOR3 vNew = fDot * r0 + gDot * u0;
    if (!(rLength > 0) || !std::isfinite(rLength) || !std::isfinite(Length(vNew))) return false;
    r = rNew;
    v = vNew;
    return true;
}

bool LambertVelocities(const VECTOR3& r1v, const VECTOR3& r2v, double t, double mu, VECTOR3& v1, VECTOR3& v2) {
    constexpr double PI_EXACT = std::numbers::pi;
    constexpr double Z_LIMIT = 4.0 * PI_EXACT * PI_EXACT;  // one revolution
    v1 = {0, 0, 0};
    v2 = {0, 0, 0};
    const double r1 = Length(r1v);
    const double r2 = Length(r2v);
    if (!(r1 > 0) || !(r2 > 0) || !std::isfinite(r1) || !std::isfinite(r2) || !(t > 0) || !std::isfinite(t) ||
        !(mu > 0) || !std::isfinite(mu)) {
        return false;
    }
    // A = sqrt(r1 r2 (1 + cos dTheta)) for the short way; near 180 degrees
    // the equal form |r1 x r2| / sqrt(r1 r2 (1 - cos dTheta)) keeps its digits.
    const double cosTheta = Clamp1(Dot(r1v, r2v) / (r1 * r2));
    const double A = cosTheta >= 0 ? std::sqrt(r1 * r2 * (1.0 + cosTheta))
                                   : Length(Cross(r1v, r2v)) / std::sqrt(r1 * r2 * (1.0 - cosTheta));
    if (!(A > 0)) return false;  // opposite positions: no plane to transfer in
    const double target = std::sqrt(mu) * t;

    // sqrt(mu) t(z) rises from 0 (where y reaches 0) to infinity at the
    // one-revolution limit 4 pi^2. Points of it known in closed form start
    // the iteration. With the chord c, the semi-perimeter s = (r1 + r2 + c)/2,
    // k = sqrt(s^3/2) and lambda = A / (sqrt(2) s) (so 1 - lambda^2 = c/s):
    //  - the minimum-energy transfer, z_m = 4 acos(lambda)^2, where
    //    sqrt(mu) t = k (acos(lambda) + lambda sqrt(1 - lambda^2)) and its
    //    slope is k / (4 acos(lambda));
    //  - the one-revolution limit, where sqrt(mu) t approaches
    //    k pi (8 pi (1 + lambda) / (4 pi^2 - z))^3;
    //  - z = 0 (the parabola), evaluated where it is needed.
    // On the elliptic side the iteration works with w = (t_target / t)^(1/3),
    // close to a straight line in z up to the limit (where it is 0); on the
    // hyperbolic side with w = t^2, close to one where y reaches 0. Each
    // step is the cubic Hermite interpolation of z(w) between the nearest
    // points known on either side of the root, or a Newton step from the
    // newest one when there is none below it; the iterates keep a bracket
    // of the root and a step that would leave it is replaced by bisection.
    const double c = Length(r2v - r1v);
    const double s = (r1 + r2 + c) / 2.0;
    const double k = std::sqrt(s * s * s / 2.0);
    const double lambda = std::min(A / (std::sqrt(2.0) * s), 1.0);
    const double cOverS = c / s;
    const double sqrtCOverS = std::sqrt(cOverS);
    const double halfAlphaM = std::atan2(sqrtCOverS, lambda);  // acos(lambda), exact near lambda = 1
    const double zM = 4.0 * halfAlphaM * halfAlphaM;
    const double tauM = k * (halfAlphaM + lambda * sqrtCOverS);
    const double slopeM = k / (4.0 * halfAlphaM);

    double lo = -std::numeric_limits<double>::infinity();
    double hi = Z_LIMIT;
    bool elliptic = true;
    CurvePoint below, above;  // known points with less and more time than the target
    bool haveBelow = true;
    double y = 0, tau = 0, slope = 0;
    double wTarget = 1.0;
    if (target >= tauM) {
        const double wM = std::cbrt(target / tauM);
        below = {zM, wM, -3.0 * tauM / (wM * slopeM)};
        above = {Z_LIMIT, 0.0, -8.0 * PI_EXACT * (1.0 + lambda) * std::cbrt(k * PI_EXACT / target)};
    } else {
        // At z = 0 y can only miss being positive by rounding, when the
        // transfer is almost rectilinear: the root then lies above 0.
        const bool parabolaExists = LambertTime(0.0, r1, r2, A, y, tau, slope) == LambertSide::INSIDE;
        if (!parabolaExists || target >= tau) {
            lo = 0.0;
            const double wM = std::cbrt(target / tauM);
            above = {zM, wM, -3.0 * tauM / (wM * slopeM)};
            if (parabolaExists) {
                const double w0 = std::cbrt(target / tau);
                below = {0.0, w0, -3.0 * tau / (w0 * slope)};
            } else {
                haveBelow = false;
            }
        } else {
            // No transfer lies below y = 0, at z = -4 ln(lambda)^2.
            elliptic = false;
            hi = 0.0;
            const double logLambda = 0.5 * std::log1p(-cOverS);
            const double zLeft = -4.0 * logLambda * logLambda;
            lo = zLeft - 1e-9 * std::max(1.0, -zLeft);
            wTarget = target * target;
            above = {0.0, tau * tau, 1.0 / (2.0 * tau * slope)};
            haveBelow = false;
        }
    }
    double z = haveBelow ? InverseHermite(wTarget, below, above) : (wTarget - above.w) * above.dzdw;
    if (!(z > lo && z < hi)) z = Halve(lo, hi);

    bool converged = false;
    double lastError = 0;
    for (int iteration = 0; iteration < LAMBERT_ITERATIONS; ++iteration) {
        const LambertSide side = LambertTime(z, r1, r2, A, y, tau, slope);
        double zNew;
        if (side != LambertSide::INSIDE) {
            (side == LambertSide::LEFT ? lo : hi) = z;
            zNew = Halve(lo, hi);
        } else {
            const double error = (tau - target) / target;
            if (std::fabs(error) <= LAMBERT_TOLERANCE) {
                converged = true;
                break;
            }
            (error < 0 ? lo : hi) = z;
            CurvePoint p;
            if (elliptic) {
                // (t_target / t)^(1/3) = (1 + error)^(-1/3).
                const double e = error;
                const double w =
                    std::fabs(e) < CUBE_ROOT_SERIES_LIMIT
                        ? 1.0 + e * (-1.0 / 3.0 +
                                     e * (2.0 / 9.0 + e * (-14.0 / 81.0 + e * (35.0 / 243.0 + e * (-91.0 / 729.0)))))
                        : std::cbrt(target / tau);
                p = {z, w, -3.0 * tau / (w * slope)};
            } else {
                p = {z, tau * tau, 1.0 / (2.0 * tau * slope)};
            }
            if (error < 0) {
                below = p;
                haveBelow = true;
            } else {
                above = p;
            }
            zNew = haveBelow ? InverseHermite(wTarget, below, above) : z + (wTarget - p.w) * p.dzdw;
            if (!(zNew > lo && zNew < hi)) zNew = z + (wTarget - p.w) * p.dzdw;
            const bool inside = zNew > lo && zNew < hi;
            // Converging fast with a small error: the step lands on the
            // root to rounding, so it is the last one.
            if (inside && std::fabs(error) <= LAMBERT_LAST_STEP && std::fabs(error) <= 1e-3 * std::fabs(lastError)) {
                double C, S;
                Stumpff(zNew, C, S);
                const double yNew = r1 + r2 + A * (zNew * S - 1.0) / std::sqrt(C);
                if (C > 0 && yNew > 0) {
                    y = yNew;
                    z = zNew;
                    converged = true;
                    break;
                }
            }
            lastError = error;
            if (!inside) zNew = Halve(lo, hi);
        }
        if (!(hi - lo > 4.0 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::fabs(z)))) break;
        z = zNew;
    }
    if (!converged) {
        // The bracket closed before the time matched to the tolerance: the
        // best z a double can hold. Accept it when its time is still good to
        // a part in 1e9.
        if (LambertTime(z, r1, r2, A, y, tau, slope) != LambertSide::INSIDE) return false;
        if (!(std::fabs(tau - target) <= LAMBERT_ACCEPT * target)) return false;
    }
    // Close to the one-revolution limit the transfer climbs to an apoapsis far
    // out, and its time becomes ill-conditioned: a relative change q of the
    // departure speed moves it by about 192 pi^2 (1 + lambda)^2 s / min(r1, r2)
    // / (4 pi^2 - z)^2 times q. The computed speed is good to some tens of
    // roundings; when that moves the time by more than a part in 1e9 no
    // velocity a double holds flies the arc, and there is no answer to give.
    const double toLimit = Z_LIMIT - z;
    const double timePerSpeed = 192.0 * PI_EXACT * PI_EXACT * (1.0 + lambda) * (1.0 + lambda) * (s / std::min(r1, r2));
    if (!(timePerSpeed * LAMBERT_SPEED_ROUNDING <= LAMBERT_ACCEPT * toLimit * toLimit)) return false;

    // Lagrange coefficients of the solution.
    const double f = 1.0 - y / r1;
    const double g = A * std::sqrt(y / mu);
    const double gDot = 1.0 - y / r2;
    const VECTOR3 d1 = (r2v - f * r1v) / g;
    const VECTOR3 d2 = (gDot * r2v - r1v) / g;
    if (!std::isfinite(Length(d1)) || !std::isfinite(Length(d2))) return false;
    v1 = d1;
    v2 = d2;
    return true;
}

ConicTimes OrbitTimes(const VECTOR3& r, const VECTOR3& v, double mu, double R) {
    ConicTimes out;
    ConicShape s;
    if (!ShapeOf(r, v, mu, s)) return out;

    const double sinceOrToPeriapsis = TimeFromPeriapsis(s, s.nuFolded, mu);
    if (s.kind == ConicShape::ELLIPSE) {
        const double T = Period(s, mu);
        out.period = T;
        out.apoapsisAlt = (1.0 + s.e) * s.a - R;
        if (s.e < CIRCULAR_ECCENTRICITY) {
            out.timeToPeriapsis = 0;
        } else {
            out.timeToPeriapsis = s.climbing ? T - sinceOrToPeriapsis : sinceOrToPeriapsis;
        }
        out.timeToApoapsis =
            out.timeToPeriapsis <= T / 2.0 ? out.timeToPeriapsis + T / 2.0 : std::fabs(out.timeToPeriapsis - T / 2.0);
        out.periapsisAlt = (1.0 - s.e) * s.a - R;
    } else {
        // Open conic: negative time once past periapsis.
        out.timeToPeriapsis = s.climbing ? -sinceOrToPeriapsis : sinceOrToPeriapsis;
        out.periapsisAlt = s.kind == ConicShape::PARABOLA ? s.p / 2.0 - R : (1.0 - s.e) * s.a - R;
    }
    out.period = FiniteOr(out.period, 0);
    out.apoapsisAlt = FiniteOr(out.apoapsisAlt, 0);
    out.timeToApoapsis = FiniteOr(out.timeToApoapsis, 0);
    out.periapsisAlt = FiniteOr(out.periapsisAlt, 0);
    out.timeToPeriapsis = FiniteOr(out.timeToPeriapsis, 0);
    return out;
}

double TimeToRadius(const VECTOR3& r, const VECTOR3& v, double mu, double rho) {
    ConicShape s;
    if (!(rho > 0) || !ShapeOf(r, v, mu, s)) return -1;
    if (s.e < CIRCULAR_ECCENTRICITY) return -1;  // a circle never changes its radius
    const double cosNuRho = (s.p / rho - 1.0) / s.e;
    if (!(cosNuRho >= -1.0 && cosNuRho <= 1.0)) return -1;  // radius outside the conic's range
    const double nuRho = std::acos(cosNuRho);
    const double tNow = TimeFromPeriapsis(s, s.nuFolded, mu);
    const double tRho = TimeFromPeriapsis(s, nuRho, mu);

    double t;
    if (s.kind == ConicShape::ELLIPSE) {
        const double T = Period(s, mu);
        if (s.rLength >= rho) {
            t = s.climbing ? T - tRho - tNow : tNow - tRho;
        } else {
            t = s.climbing ? tRho - tNow : tNow + tRho;
        }
    } else if (s.rLength <= rho) {
        t = s.climbing ? tRho - tNow : tNow + tRho;
    } else {
        if (s.climbing) return -1;  // leaving for good
        t = tNow - tRho;
    }
    return FiniteOr(t, -1);
}

double TimeToAngle(const VECTOR3& r, const VECTOR3& v, double mu, double angle) {
    ConicShape s;
    if (!(angle >= 0 && angle < 2.0 * PI) || !ShapeOf(r, v, mu, s) || !(s.p > 0)) return -1;
    // Time from periapsis to a signed true anomaly (negative before it).
    auto fromPeriapsis = [&](double nu) { return std::copysign(TimeFromPeriapsis(s, std::fabs(nu), mu), nu); };
    const double nuNow = s.climbing ? s.nuFolded : -s.nuFolded;
    double nuThen = nuNow + angle;
    double t;
    if (s.kind == ConicShape::ELLIPSE) {
        if (nuThen > PI) nuThen -= 2.0 * PI;
        t = fromPeriapsis(nuThen) - fromPeriapsis(nuNow);
        if (t < 0) t += Period(s, mu);
    } else {
        const double nuAsymptote = s.kind == ConicShape::HYPERBOLA ? std::acos(-1.0 / s.e) : PI;
        if (!(nuThen < nuAsymptote)) return -1;
        t = fromPeriapsis(nuThen) - fromPeriapsis(nuNow);
    }
    return FiniteOr(std::max(0.0, t), -1);
}

VECTOR3 EquToGlobal(double lat, double lng, double radius, double eps, double theta, double omega) {
    const VECTOR3 p = {radius * std::cos(lat) * std::cos(lng), radius * std::sin(lat),
                       radius * std::cos(lat) * std::sin(lng)};
    // Q: the body's rotation about its axis.
    const VECTOR3 q = {std::cos(omega) * p.x - std::sin(omega) * p.z, p.y,
                       std::sin(omega) * p.x + std::cos(omega) * p.z};
    // P: the axis' tilt (obliquity) and its longitude.
    const double ct = std::cos(theta), st = std::sin(theta), ce = std::cos(eps), se = std::sin(eps);
    return {ct * q.x - st * se * q.y - st * ce * q.z, ce * q.y - se * q.z, st * q.x + ct * se * q.y + ct * ce * q.z};
}
