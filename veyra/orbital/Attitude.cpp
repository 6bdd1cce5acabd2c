// Per-axis attitude control law and pointing errors.
#include "orbital/Attitude.h"

#include <algorithm>
#include <cmath>

#include "common/VeyraConstants.h"

namespace {

constexpr double NEAR_ZONE = 10.0 * RAD;  // errors below this brake on the rate limit
constexpr double RATE_GAIN = 0.8;
constexpr double GAIN_FLOOR = 0.5;
constexpr double RATE_LIMIT = 20.0 * RAD;        // rad/s
constexpr double SETTLED = 0.01 * RAD;           // rad
constexpr double SETTLED_RATE = 0.0001 * RAD;    // rad/s
constexpr double MIN_TARGET_RATE = 0.005 * RAD;  // rad/s
constexpr double MAX_DEAD_BAND = 0.005 * RAD;    // rad/s

double Sign(double a) { return a < 0 ? -1.0 : 1.0; }

double Asin(double s) { return std::asin(std::clamp(s, -1.0, 1.0)); }

// Two pointing angles from asin cover only -90..90 degrees. When the pointing
// axis faces away from the direction, each becomes sign(a) pi - a. Two angles
// of exactly 0 (the direction exactly behind) would give no turn at all: the
// first then turns by pi.
void Fold(double& first, double& second) {
    if (first == 0 && second == 0) {
        first = PI;
        return;
    }
    if (first != 0) first = Sign(first) * PI - first;
    if (second != 0) second = Sign(second) * PI - second;
}

}  // namespace

double WrapError(double e) {
    if (std::fabs(e) > PI) e += e > 0 ? -2.0 * PI : 2.0 * PI;
    return e;
}

double RateLimit(double e, double w, double alpha, double lastLevel) {
    const double absE = std::fabs(e);
    const double absW = std::fabs(w);
    double limit;
    if (lastLevel * w < 0 || absE < NEAR_ZONE) {
        // Braking the present motion, or near the target: braking-distance limit.
        limit = RATE_GAIN * std::sqrt(2.0 * alpha * std::fabs(absE - absW));
    } else {
        const double ts = std::sqrt(2.0 * absE / alpha);
        const double gain = std::max((ts - 2.5) / ts, GAIN_FLOOR);
        limit = gain * std::sqrt(2.0 * alpha * std::fabs(absE - (absW + alpha)));
        const double c = w != 0 ? e / w : 100.0;
        if (c > 0 && c < 4) limit = RATE_GAIN * c * alpha;
    }
    return std::min(limit, RATE_LIMIT);
}

double AxisLevel(double e, double w, double alpha, double lastLevel, bool& fullPulse, bool& settled) {
    fullPulse = false;
    settled = false;
    if (!(alpha > 0) || !std::isfinite(alpha) || !std::isfinite(e) || !std::isfinite(w)) return 0;
    e = WrapError(e);

    if (std::fabs(e) < SETTLED) {
        // On target: only stop the rotation.
        settled = true;
        if (std::fabs(w) < SETTLED_RATE) return 0;
        return std::clamp(-w / alpha, -1.0, 1.0);
    }

    const double limit = RateLimit(e, w, alpha, lastLevel);
    double rate = std::max(std::fabs(e) / 3.0, MIN_TARGET_RATE);
    if (rate >= limit) {
        rate = limit;
        fullPulse = true;
    }
    double band = std::min(rate / 2.0, MAX_DEAD_BAND);
    if (e < 0) {
        rate = -rate;
        band = -band;
    }
    const double delta = rate - w;
    const double q = delta / alpha;

    double level = 0;
    if (e > 0) {
        if (delta > band) {
            level = std::min(q, 1.0);
        } else if (delta < -band) {
            level = std::max(q, -1.0);
        }
    } else {
        if (delta < band) {
            level = std::max(q, -1.0);
        } else if (delta > -band) {
            level = std::min(q, 1.0);
        }
    }
    if (fullPulse && level != 0) level = Sign(level);
    return level;
}

VECTOR3 PointAxisErrors(const VECTOR3& d, int axis, const BodyAxes& b) {
    switch (axis) {
        case 0: {
            double a = Asin(Dot(d, b.Y)), c = Asin(Dot(d, b.Z));
            if (Dot(d, b.X) < 0) Fold(a, c);
            return {0, c, -a};
        }
        case 1: {
            double a = Asin(Dot(d, b.X)), c = Asin(Dot(d, b.Z));
            if (Dot(d, b.Y) < 0) Fold(a, c);
            return {-c, 0, a};
        }
        default: {
            double a = Asin(Dot(d, b.X)), c = Asin(Dot(d, b.Y));
            if (Dot(d, b.Z) < 0) Fold(a, c);
            return {c, -a, 0};
        }
    }
}

VECTOR3 PointAxisRollErrors(const VECTOR3& d, int axis, const VECTOR3& reference, int rollAxis, const BodyAxes& b) {
    VECTOR3 errors = PointAxisErrors(d, axis, b);
    const VECTOR3 normal = Cross(d, reference);
    const double normalLength = Length(normal);
    if (!(normalLength > 1e-12 * Length(reference))) return errors;  // reference along d: no roll to set
    const VECTOR3 q = normal / normalLength;
    const VECTOR3 q2 = Unit(Cross(q, d));

    // Roll error of the roll axis towards q2, folded when it faces away.
    auto rollError = [&](const VECTOR3& rollBodyAxis) {
        double psi = Asin(Dot(rollBodyAxis, q));
        if (Dot(rollBodyAxis, q2) < 0) psi = Sign(psi) * PI - psi;
        return psi;
    };
    if (axis == 1 && rollAxis == 2) {
        errors.y = rollError(b.Z);
    } else if (axis == 2 && rollAxis == 1) {
        errors.z = rollError(b.Y);
    }
    return errors;
}

VECTOR3 OrbitalToGlobal(const VECTOR3& direction, const VECTOR3& r, const VECTOR3& v) {
    const VECTOR3 radial = Unit(r);
    const VECTOR3 normal = Unit(Cross(r, v));
    const VECTOR3 track = Unit(Cross(normal, radial));
    return direction.x * track + direction.y * radial + direction.z * normal;
}
