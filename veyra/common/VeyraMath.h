// Small numeric helpers shared by every layer of the autopilot module.
#pragma once

#include <algorithm>
#include <cmath>

#include "VantorTypes.h"
#include "common/VeyraConstants.h"

// The unit vector along a, or the zero vector when a has no usable length
// (zero, or not finite).
inline VECTOR3 SafeUnit(const VECTOR3& a) {
    const double length = Length(a);
    if (!(length > 0) || !std::isfinite(length)) return {0, 0, 0};
    return a / length;
}

// value when it is finite, else fallback.
inline double FiniteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// True when every component of a is finite.
inline bool AllFinite(const VECTOR3& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// c brought into -1 ... 1, as a cosine or sine must be before acos or asin.
inline double ClampToUnit(double c) { return std::clamp(c, -1.0, 1.0); }

// An angle brought into (-pi, pi].
inline double WrapAngle(double x) {
    x = std::fmod(x, 2.0 * PI);
    if (x > PI) x -= 2.0 * PI;
    if (x <= -PI) x += 2.0 * PI;
    return x;
}
