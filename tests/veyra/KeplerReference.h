// An independent two-body propagator for the toolkit tests: classical
// elements and Kepler's equation in the eccentric (or hyperbolic) anomaly,
// with none of the universal-variable code it checks.
#pragma once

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

}  // namespace reference
