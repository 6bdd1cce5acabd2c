// Two-body toolkit: conic times, radius crossings, universal-variable
// propagation and the Lambert problem.
#include "orbital/Conics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/VeyraConstants.h"
#include "common/VeyraMath.h"

namespace {

constexpr double TIME_TOLERANCE = 1e-9;   // s, universal Kepler equation
constexpr int KEPLER_ITERATIONS = 16;
constexpr double LAMBERT_TOLERANCE = 1e-9;  // change of z that ends the iteration
constexpr int LAMBERT_ITERATIONS = 30;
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

// First guess of the universal anomaly for a flight of time t.
double UniversalStart(const VECTOR3& r0, const VECTOR3& u0, double mu, double a, double t) {
    const double sqrtMu = std::sqrt(mu);
    const double r0Length = Length(r0);
    if (a > 0) return sqrtMu * t / a;
    // Open conic: logarithmic guess from the hyperbolic anomaly.
    const double sign = t >= 0 ? 1.0 : -1.0;
    const double alpha = 1.0 / a;
    const double denominator = Dot(r0, u0) + sign * std::sqrt(-mu * a) * (1.0 - r0Length * alpha);
    const double argument = (-2.0 * mu * alpha * t) / denominator;
    if (std::isfinite(argument) && argument > 0) {
        const double x = sign * std::sqrt(-a) * std::log(argument);
        if (std::isfinite(x)) return x;
    }
    return sqrtMu * t / r0Length;
}

}  // namespace

void Stumpff(double z, double& C, double& S) {
    if (std::fabs(z) < STUMPFF_SERIES_LIMIT) {
        C = 0.5 - z / 24.0 + z * z / 720.0 - z * z * z / 40320.0 + z * z * z * z / 3628800.0;
        S = 1.0 / 6.0 - z / 120.0 + z * z / 5040.0 - z * z * z / 362880.0 + z * z * z * z / 39916800.0;
    } else if (z > 0) {
        const double s = std::sqrt(z);
        C = (1.0 - std::cos(s)) / z;
        S = (s - std::sin(s)) / (s * s * s);
    } else {
        const double s = std::sqrt(-z);
        C = (1.0 - std::cosh(s)) / z;
        S = (std::sinh(s) - s) / (s * s * s);
    }
}

bool SolveUniversalX(double& x, double& z, const VECTOR3& r0, const VECTOR3& u0, double a, double t, double sqrtMu) {
    const double r0Length = Length(r0);
    const double sigma = Dot(r0, u0) / sqrtMu;
    for (int corrections = 0;; ++corrections) {
        double C, S;
        Stumpff(z, C, S);
        const double x2 = x * x;
        const double timeOfX = (sigma * x2 * C + (1.0 - r0Length / a) * x2 * x * S + r0Length * x) / sqrtMu;
        const double delta = t - timeOfX;
        if (std::fabs(delta) <= TIME_TOLERANCE) return true;
        if (corrections >= KEPLER_ITERATIONS || !std::isfinite(delta)) return false;
        const double dtdx = (x2 * C + sigma * x * (1.0 - z * S) + r0Length * (1.0 - z * C)) / sqrtMu;
        x += delta / dtdx;
        z = x * x / a;
    }
}

void PropagateConic(const VECTOR3& r0, const VECTOR3& u0, double mu, double t, VECTOR3& r, VECTOR3& v) {
    r = r0;
    v = u0;
    const double r0Length = Length(r0);
    if (t == 0 || !(r0Length > 0) || !(mu > 0)) return;
    const double sqrtMu = std::sqrt(mu);
    const double energy = Dot(u0, u0) / 2.0 - mu / r0Length;
    const double a = -mu / (2.0 * energy);

    double x = UniversalStart(r0, u0, mu, a, t);
    double z = x * x / a;
    SolveUniversalX(x, z, r0, u0, a, t, sqrtMu);

    // Lagrange coefficients of the solved anomaly.
    double C, S;
    Stumpff(z, C, S);
    const double f = 1.0 - (x * x / r0Length) * C;
    const double g = t - (x * x * x / sqrtMu) * S;
    const VECTOR3 rNew = f * r0 + g * u0;
    const double rLength = Length(rNew);
    const double fDot = (z * S - 1.0) * (sqrtMu / (rLength * r0Length)) * x;
    const double gDot = 1.0 - (x * x / rLength) * C;
    const VECTOR3 vNew = fDot * r0 + gDot * u0;
    if (std::isfinite(Length(rNew)) && std::isfinite(Length(vNew))) {
        r = rNew;
        v = vNew;
    }
}

bool LambertVelocities(const VECTOR3& r1v, const VECTOR3& r2v, double t, double mu, VECTOR3& v1, VECTOR3& v2) {
    v1 = {0, 0, 0};
    v2 = {0, 0, 0};
    const double r1 = Length(r1v);
    const double r2 = Length(r2v);
    if (!(r1 > 0) || !(r2 > 0) || !(t > 0) || !(mu > 0)) return false;
    const double dTheta = PI / 2.0 - std::asin(Clamp1(Dot(r1v, r2v) / (r1 * r2)));
    const double A = std::sqrt(r1 * r2 * (1.0 + std::cos(dTheta)));
    if (!(A > 0)) return false;  // opposite positions: no plane to transfer in
    const double sqrtMu = std::sqrt(mu);

    // Newton on the flight time t(z), kept inside the bracket where t(z) is
    // defined (y > 0) and below the one-revolution limit (2 pi)^2.
    double z = (-40.0 + (2.0 * PI) * (2.0 * PI)) / 2.0;
    double zLow = -std::numeric_limits<double>::infinity();
    double zHigh = (2.0 * PI) * (2.0 * PI);
    bool converged = false;
    for (int iteration = 0; iteration < LAMBERT_ITERATIONS && !converged; ++iteration) {
        double C, S;
        Stumpff(z, C, S);
        const double y = r1 + r2 - A * (1.0 - z * S) / std::sqrt(C);
        double zNew;
        if (!(y > 0)) {
            zLow = z;  // t(z) undefined here: the solution lies above
            zNew = (zLow + zHigh) / 2.0;
        } else {
            const double x = std::sqrt(y / C);
            const double timeOfZ = (x * x * x * S + A * std::sqrt(y)) / sqrtMu;
            if (timeOfZ < t) {
                zLow = z;
            } else {
                zHigh = z;
            }
            double dC, dS;
            StumpffDerivatives(z, C, S, dC, dS);
            const double dtdz =
                (x * x * x * (dS - 3.0 * S * dC / (2.0 * C)) + (A / 8.0) * (3.0 * S * std::sqrt(y) / C + A / x)) / sqrtMu;
            zNew = z - (timeOfZ - t) / dtdz;
            if (!(zNew >= zLow && zNew <= zHigh)) {
                zNew = std::isfinite(zLow) ? (zLow + zHigh) / 2.0 : z - std::max(1.0, std::fabs(z));
            }
        }
        converged = std::fabs(zNew - z) < LAMBERT_TOLERANCE;
        z = zNew;
    }

    // Lagrange coefficients of the solution.
    double C, S;
    Stumpff(z, C, S);
    const double y = r1 + r2 - A * (1.0 - z * S) / std::sqrt(C);
    if (!(y > 0)) return false;
    const double f = 1.0 - y / r1;
    const double g = A * std::sqrt(y / mu);
    const double gDot = 1.0 - y / r2;
    const VECTOR3 d1 = (r2v - f * r1v) / g;
    const VECTOR3 d2 = (gDot * r2v - r1v) / g;
    if (!std::isfinite(Length(d1)) || !std::isfinite(Length(d2))) return false;
    v1 = d1;
    v2 = d2;
    return converged;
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
        out.timeToApoapsis = out.timeToPeriapsis <= T / 2.0 ? out.timeToPeriapsis + T / 2.0
                                                           : std::fabs(out.timeToPeriapsis - T / 2.0);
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
