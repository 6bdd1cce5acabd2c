// Independent two-body propagators for the toolkit tests and checks, with
// none of the universal-variable code they judge:
// - Propagate: classical elements and Kepler's equation in the eccentric (or
//   hyperbolic) anomaly, in double;
// - PropagateExtended: the same in long double, for checks at the 1e-9
//   level away from e = 1;
// - Integrate: a Taylor-series integration of r'' = -mu r / r^3 in long
//   double, which has no trouble at e = 1 and no notion of a conic at all.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

#include "VantorTypes.h"

namespace reference {

inline double Wrap2Pi(double a) {
    const double twoPi = 2.0 * M_PI;
    a = std::fmod(a, twoPi);
    return a < 0 ? a + twoPi : a;
}

// Position and velocity after time t on the conic of (r0, v0); e must not be 1.
inline void Propagate(const VECTOR3& r0, const VECTOR3& v0, double mu, double t, VECTOR3& r, VECTOR3& v) {
    const VECTOR3 h = Cross(r0, v0);
    const double r0Length = Length(r0);
    const VECTOR3 eVec = ((Dot(v0, v0) - mu / r0Length) * r0 - Dot(r0, v0) * v0) / mu;
    const double e = Length(eVec);
    const double p = Dot(h, h) / mu;
    const VECTOR3 hHat = Unit(h);
    const VECTOR3 P = e > 1e-12 ? eVec / e : r0 / r0Length;
    const VECTOR3 Q = Cross(hHat, P);
    const double nu0 = std::atan2(Dot(r0, Q), Dot(r0, P));
    double nu;
    if (e < 1) {
        const double a = p / (1 - e * e);
        const double E0 = 2 * std::atan2(std::sqrt(1 - e) * std::sin(nu0 / 2), std::sqrt(1 + e) * std::cos(nu0 / 2));
        const double n = std::sqrt(mu / (a * a * a));
        const double M = Wrap2Pi(E0 - e * std::sin(E0) + n * t);
        double E = e < 0.8 ? M : M_PI;
        for (int i = 0; i < 100; ++i) {
            const double step = (E - e * std::sin(E) - M) / (1 - e * std::cos(E));
            E -= step;
            if (std::fabs(step) < 1e-15) break;
        }
        nu = 2 * std::atan2(std::sqrt(1 + e) * std::sin(E / 2), std::sqrt(1 - e) * std::cos(E / 2));
    } else {
        const double a = p / (1 - e * e);  // negative
        const double H0 = 2 * std::atanh(std::sqrt((e - 1) / (e + 1)) * std::tan(nu0 / 2));
        const double n = std::sqrt(mu / (-a * -a * -a));
        const double M = e * std::sinh(H0) - H0 + n * t;
        double H = std::asinh(M / e);
        for (int i = 0; i < 200; ++i) {
            const double step = (e * std::sinh(H) - H - M) / (e * std::cosh(H) - 1);
            H -= step;
            if (std::fabs(step) < 1e-15 * (1 + std::fabs(H))) break;
        }
        nu = 2 * std::atan(std::sqrt((e + 1) / (e - 1)) * std::tanh(H / 2));
    }
    const double rLength = p / (1 + e * std::cos(nu));
    r = rLength * (std::cos(nu) * P + std::sin(nu) * Q);
    v = std::sqrt(mu / p) * (-std::sin(nu) * P + (e + std::cos(nu)) * Q);
}

// State at true anomaly nu of a conic with periapsis radius rp and
// eccentricity e, in the x-z plane, periapsis on +x, moving towards +z.
inline void StateAt(double rp, double e, double nu, double mu, VECTOR3& r, VECTOR3& v) {
    const double p = rp * (1 + e);
    const double rLength = p / (1 + e * std::cos(nu));
    const VECTOR3 P = {1, 0, 0}, Q = {0, 0, 1};
    r = rLength * (std::cos(nu) * P + std::sin(nu) * Q);
    v = std::sqrt(mu / p) * (-std::sin(nu) * P + (e + std::cos(nu)) * Q);
}

// Position and velocity after time t by the classical anomaly, in long
// double. Meant for |e - 1| > 1e-5: the elements lose digits as 1/|e - 1|.
inline void PropagateExtended(const VECTOR3& r0d, const VECTOR3& v0d, double mud, double t, VECTOR3& r, VECTOR3& v) {
    using L = long double;
    const L pi = 3.141592653589793238462643383279502884L;
    const L r0[3] = {r0d.x, r0d.y, r0d.z}, v0[3] = {v0d.x, v0d.y, v0d.z}, mu = mud;
    auto dot = [](const L* a, const L* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const L r0Length = std::sqrt(dot(r0, r0));
    const L v2 = dot(v0, v0), rv = dot(r0, v0);
    const L h[3] = {r0[1] * v0[2] - r0[2] * v0[1], r0[2] * v0[0] - r0[0] * v0[2], r0[0] * v0[1] - r0[1] * v0[0]};
    const L hLength = std::sqrt(dot(h, h));
    L eVec[3];
    for (int i = 0; i < 3; ++i) eVec[i] = ((v2 - mu / r0Length) * r0[i] - rv * v0[i]) / mu;
    const L e = std::sqrt(dot(eVec, eVec));
    const L a = 1 / (2 / r0Length - v2 / mu);
    // Perifocal axes: P to periapsis (or to r0 on a circle), Q 90 degrees on.
    L P[3], Q[3];
    for (int i = 0; i < 3; ++i) P[i] = e > 1e-12L ? eVec[i] / e : r0[i] / r0Length;
    Q[0] = (h[1] * P[2] - h[2] * P[1]) / hLength;
    Q[1] = (h[2] * P[0] - h[0] * P[2]) / hLength;
    Q[2] = (h[0] * P[1] - h[1] * P[0]) / hLength;
    L x, y, vx, vy;  // perifocal position and velocity
    if (a > 0) {
        const L n = std::sqrt(mu / (a * a * a));
        const L E0 = std::atan2(rv / std::sqrt(mu * a), 1 - r0Length / a);
        // Anomaly of r0 measured from P (0 on a circle).
        const L E0p = e > 1e-12L ? E0 : std::atan2(dot(r0, Q), dot(r0, P));
        L M = std::fmod(E0p - e * std::sin(E0p) + n * t, 2 * pi);
        if (M > pi) M -= 2 * pi;
        if (M < -pi) M += 2 * pi;
        // Newton from pi (towards the side of M) converges for every e < 1.
        L E = M >= 0 ? pi : -pi;
        for (int i = 0; i < 200; ++i) {
            const L step = (E - e * std::sin(E) - M) / (1 - e * std::cos(E));
            E -= step;
            if (std::fabs(step) < 1e-19L * (1 + std::fabs(E))) break;
        }
        const L b = a * std::sqrt((1 - e) * (1 + e));
        const L rLength = a * (1 - e * std::cos(E));
        x = a * (std::cos(E) - e);
        y = b * std::sin(E);
        vx = -std::sqrt(mu * a) / rLength * std::sin(E);
        vy = std::sqrt(mu * a) / rLength * std::sqrt((1 - e) * (1 + e)) * std::cos(E);
    } else {
        const L minusA = -a;
        const L n = std::sqrt(mu / (minusA * minusA * minusA));
        const L H0 = std::asinh(rv / std::sqrt(mu * minusA) / e);
        const L M = e * std::sinh(H0) - H0 + n * t;
        // e sinh H - H is convex for H > 0: Newton from above the root.
        const L m = std::fabs(M);
        L H = std::asinh(m / e) + 1;
        H = std::max(H, std::log(2 * m / e + 1) + 1);
        for (int i = 0; i < 400; ++i) {
            const L step = (e * std::sinh(H) - H - m) / (e * std::cosh(H) - 1);
            H -= step;
            if (std::fabs(step) < 1e-19L * (1 + std::fabs(H))) break;
        }
        if (M < 0) H = -H;
        const L rLength = minusA * (e * std::cosh(H) - 1);
        x = minusA * (e - std::cosh(H));
        y = minusA * std::sqrt((e - 1) * (e + 1)) * std::sinh(H);
        vx = -std::sqrt(mu * minusA) / rLength * std::sinh(H);
        vy = std::sqrt(mu * minusA) / rLength * std::sqrt((e - 1) * (e + 1)) * std::cosh(H);
    }
    r = {double(x * P[0] + y * Q[0]), double(x * P[1] + y * Q[1]), double(x * P[2] + y * Q[2])};
    v = {double(vx * P[0] + vy * Q[0]), double(vx * P[1] + vy * Q[1]), double(vx * P[2] + vy * Q[2])};
}

// Position and velocity after time t by Taylor series of r'' = -mu r / r^3
// in long double: order 30, steps sized so that the last term is 1e-21 of
// the position. Slow (microseconds a step), exact to long-double rounding.
inline void Integrate(const VECTOR3& r0, const VECTOR3& v0, double mud, double t, VECTOR3& r, VECTOR3& v) {
    using L = long double;
    constexpr int ORDER = 30;
    constexpr L STEP_TOLERANCE = 1e-21L;
    const L mu = mud;
    std::array<std::array<L, ORDER + 1>, 3> c{};  // Taylor coefficients of x, y, z
    std::array<L, ORDER + 1> rr{}, s{};           // of r^2 and r^-3
    L pos[3] = {r0.x, r0.y, r0.z}, vel[3] = {v0.x, v0.y, v0.z};
    L remaining = t;
    for (int steps = 0; remaining != 0 && steps < 10000000; ++steps) {
        for (int i = 0; i < 3; ++i) {
            c[i][0] = pos[i];
            c[i][1] = vel[i];
        }
        for (int k = 0; k + 2 <= ORDER; ++k) {
            rr[k] = 0;
            for (int j = 0; j <= k; ++j) rr[k] += c[0][j] * c[0][k - j] + c[1][j] * c[1][k - j] + c[2][j] * c[2][k - j];
            // s = rr^(-3/2): rr s' = p rr' s, term by term.
            if (k == 0) {
                s[0] = 1 / (rr[0] * std::sqrt(rr[0]));
            } else {
                L sum = 0;
                for (int j = 0; j < k; ++j) sum += (-1.5L * (k - j) - j) * rr[k - j] * s[j];
                s[k] = sum / (k * rr[0]);
            }
            for (int i = 0; i < 3; ++i) {
                L acc = 0;
                for (int j = 0; j <= k; ++j) acc += s[j] * c[i][k - j];
                c[i][k + 2] = -mu * acc / ((k + 1) * (k + 2));
            }
        }
        const L size = std::sqrt(rr[0]);
        L h = std::fabs(remaining);
        for (int k : {ORDER - 1, ORDER}) {
            const L term = std::sqrt(c[0][k] * c[0][k] + c[1][k] * c[1][k] + c[2][k] * c[2][k]);
            if (term > 0) h = std::min(h, std::pow(STEP_TOLERANCE * size / term, 1.0L / k));
        }
        if (remaining < 0) h = -h;
        for (int i = 0; i < 3; ++i) {
            L p = c[i][ORDER], d = ORDER * c[i][ORDER];
            for (int k = ORDER - 1; k >= 1; --k) {
                p = p * h + c[i][k];
                d = d * h + k * c[i][k];
            }
            pos[i] = p * h + c[i][0];
            vel[i] = d;
        }
        remaining = std::fabs(remaining - h) < std::fabs(h) * 1e-18L ? 0 : remaining - h;
    }
    r = {double(pos[0]), double(pos[1]), double(pos[2])};
    v = {double(vel[0]), double(vel[1]), double(vel[2])};
}

// The reference for a flight of any conic: the classical anomaly in long
// double, or the Taylor integration within 1e-4 of e = 1, where the elements
// would lose too many digits.
inline void Fly(const VECTOR3& r0, const VECTOR3& v0, double mu, double t, VECTOR3& r, VECTOR3& v) {
    using L = long double;
    const L r0Length = std::sqrt(L(r0.x) * r0.x + L(r0.y) * r0.y + L(r0.z) * r0.z);
    const L v2 = L(v0.x) * v0.x + L(v0.y) * v0.y + L(v0.z) * v0.z;
    const L rv = L(r0.x) * v0.x + L(r0.y) * v0.y + L(r0.z) * v0.z;
    L eVec[3];
    const L rc[3] = {r0.x, r0.y, r0.z}, vc[3] = {v0.x, v0.y, v0.z};
    for (int i = 0; i < 3; ++i) eVec[i] = ((v2 - mu / r0Length) * rc[i] - rv * vc[i]) / mu;
    const L e = std::sqrt(eVec[0] * eVec[0] + eVec[1] * eVec[1] + eVec[2] * eVec[2]);
    if (std::fabs(e - 1) < 1e-4L) {
        Integrate(r0, v0, mu, t, r, v);
    } else {
        PropagateExtended(r0, v0, mu, t, r, v);
    }
}

}  // namespace reference
