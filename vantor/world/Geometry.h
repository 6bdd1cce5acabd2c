// Small vector, matrix and quaternion helpers of the world's physics.
// VECTOR3 and MATRIX3 are the host types; quaternions hold attitudes.
#pragma once

#include <cmath>

#include "VantorTypes.h"

namespace vantor {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kRadPerDeg = kPi / 180.0;
constexpr double kDegPerRad = 180.0 / kPi;

inline VECTOR3 vec(double x, double y, double z) { return VECTOR3{x, y, z}; }

inline double wrapTwoPi(double angleRad) {
    double a = std::fmod(angleRad, kTwoPi);
    if (a < 0) a += kTwoPi;
    return a >= kTwoPi ? 0.0 : a;  // -tiny + 2 pi rounds to 2 pi
}

inline bool isFinite(const VECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Matrix whose columns are a, b, c.
inline MATRIX3 fromColumns(const VECTOR3& a, const VECTOR3& b, const VECTOR3& c) {
    return {a.x, b.x, c.x, a.y, b.y, c.y, a.z, b.z, c.z};
}
inline VECTOR3 column(const MATRIX3& m, int i) {
    if (i == 0) return {m.m11, m.m21, m.m31};
    if (i == 1) return {m.m12, m.m22, m.m32};
    return {m.m13, m.m23, m.m33};
}

// Unit quaternion w + (x, y, z); maps vessel coordinates to global ones.
struct Quat {
    double w = 1, x = 0, y = 0, z = 0;
};

inline Quat operator*(const Quat& a, const Quat& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

inline Quat normalized(const Quat& q) {
    double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (!(n > 0)) return Quat{};
    return {q.w / n, q.x / n, q.y / n, q.z / n};
}

// Rotation matrix of a unit quaternion (right-handed rotation, ordinary formulas).
inline MATRIX3 toMatrix(const Quat& q) {
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    return {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
            2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
            2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
}

// Quaternion of a proper rotation matrix.
inline Quat fromMatrix(const MATRIX3& m) {
    Quat q;
    const double tr = m.m11 + m.m22 + m.m33;
    if (tr > 0) {
        double s = std::sqrt(tr + 1.0) * 2;
        q = {0.25 * s, (m.m32 - m.m23) / s, (m.m13 - m.m31) / s, (m.m21 - m.m12) / s};
    } else if (m.m11 > m.m22 && m.m11 > m.m33) {
        double s = std::sqrt(1.0 + m.m11 - m.m22 - m.m33) * 2;
        q = {(m.m32 - m.m23) / s, 0.25 * s, (m.m12 + m.m21) / s, (m.m13 + m.m31) / s};
    } else if (m.m22 > m.m33) {
        double s = std::sqrt(1.0 + m.m22 - m.m11 - m.m33) * 2;
        q = {(m.m13 - m.m31) / s, (m.m12 + m.m21) / s, 0.25 * s, (m.m23 + m.m32) / s};
    } else {
        double s = std::sqrt(1.0 + m.m33 - m.m11 - m.m22) * 2;
        q = {(m.m21 - m.m12) / s, (m.m13 + m.m31) / s, (m.m23 + m.m32) / s, 0.25 * s};
    }
    return normalized(q);
}

// Quaternion of a right-handed rotation by |axisAngle| about axisAngle.
inline Quat fromRotationVector(const VECTOR3& axisAngle) {
    double angle = Length(axisAngle);
    if (angle < 1e-300) return Quat{};
    double s = std::sin(0.5 * angle) / angle;
    return {std::cos(0.5 * angle), axisAngle.x * s, axisAngle.y * s, axisAngle.z * s};
}

// Time derivative of the attitude q (vessel to global) for the angular
// velocity omegaVessel of the host's convention (a body axis u changes as
// du/dt = u x omega): the right-handed rate is -omega.
inline Quat attitudeRate(const Quat& q, const VECTOR3& omegaVessel) {
    Quat o{0, -omegaVessel.x, -omegaVessel.y, -omegaVessel.z};
    Quat d = q * o;
    return {0.5 * d.w, 0.5 * d.x, 0.5 * d.y, 0.5 * d.z};
}

inline Quat addScaled(const Quat& a, const Quat& d, double f) {
    return {a.w + d.w * f, a.x + d.x * f, a.y + d.y * f, a.z + d.z * f};
}

// Turns q by a constant host-convention rate omega over dt (exact for constant omega).
inline Quat rotateBy(const Quat& q, const VECTOR3& omegaVessel, double dt) {
    return normalized(q * fromRotationVector(omegaVessel * -dt));
}

// Symmetric 3x3 inverse; returns the identity when singular.
inline MATRIX3 inverse(const MATRIX3& m) {
    double c11 = m.m22 * m.m33 - m.m23 * m.m32, c12 = m.m23 * m.m31 - m.m21 * m.m33,
           c13 = m.m21 * m.m32 - m.m22 * m.m31;
    double det = m.m11 * c11 + m.m12 * c12 + m.m13 * c13;
    if (!(std::fabs(det) > 1e-300)) return IdentityMatrix();
    double c21 = m.m13 * m.m32 - m.m12 * m.m33, c22 = m.m11 * m.m33 - m.m13 * m.m31,
           c23 = m.m12 * m.m31 - m.m11 * m.m32;
    double c31 = m.m12 * m.m23 - m.m13 * m.m22, c32 = m.m13 * m.m21 - m.m11 * m.m23,
           c33 = m.m11 * m.m22 - m.m12 * m.m21;
    return {c11 / det, c21 / det, c31 / det, c12 / det, c22 / det, c32 / det, c13 / det, c23 / det, c33 / det};
}

inline MATRIX3 operator+(const MATRIX3& a, const MATRIX3& b) {
    return {a.m11 + b.m11, a.m12 + b.m12, a.m13 + b.m13, a.m21 + b.m21, a.m22 + b.m22,
            a.m23 + b.m23, a.m31 + b.m31, a.m32 + b.m32, a.m33 + b.m33};
}
inline MATRIX3 operator*(const MATRIX3& a, double f) {
    return {a.m11 * f, a.m12 * f, a.m13 * f, a.m21 * f, a.m22 * f, a.m23 * f, a.m31 * f, a.m32 * f, a.m33 * f};
}
inline MATRIX3 diagonal(const VECTOR3& d) { return {d.x, 0, 0, 0, d.y, 0, 0, 0, d.z}; }

}  // namespace vantor
