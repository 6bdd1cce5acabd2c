// Placing an orbit over a point: the pass's argument of latitude from the
// latitude and inclination, the time of flight over the lead on the conic,
// then the node that brings the orbit over the point where the body has
// turned it by then.
#include "Overflight.h"

#include <algorithm>
#include <cmath>

#include "Geometry.h"
#include "Kepler.h"

namespace vantor {

namespace {

// Mean anomaly of a true anomaly (ellipse: M = E - e sin E; hyperbola: M = e sinh H - H).
double meanFromTrue(double taRad, double e) {
    if (e < 1) {
        const double ecc =
            2 * std::atan2(std::sqrt(1 - e) * std::sin(taRad / 2), std::sqrt(1 + e) * std::cos(taRad / 2));
        return ecc - e * std::sin(ecc);
    }
    const double h = 2 * std::atanh(std::sqrt((e - 1) / (e + 1)) * std::tan(taRad / 2));
    return e * std::sinh(h) - h;
}

// True anomaly of a hyperbolic mean anomaly (Newton on e sinh H - H = M).
std::optional<double> trueFromHyperbolicMean(double meanRad, double e) {
    double h = std::asinh(meanRad / e);
    for (int k = 0; k < 100; ++k) {
        const double step = (e * std::sinh(h) - h - meanRad) / (e * std::cosh(h) - 1);
        h -= step;
        if (std::fabs(step) < 1e-14 * std::max(1.0, std::fabs(h))) {
            return 2 * std::atan(std::sqrt((e + 1) / (e - 1)) * std::tanh(h / 2));
        }
    }
    return std::nullopt;
}

OverflightResult refused(const std::string& why) { return {std::nullopt, why}; }

}  // namespace

OverflightResult solveOverflight(const OverflightRequest& q, const std::function<double(double)>& pointLngAt) {
    if (!(q.gm > 0 && q.radiusM > 0)) return refused("the body has no gravity or radius");
    if (!(q.e >= 0) || q.e == 1) return refused("eccentricity must be 0 ... 1 (excluded) or above 1");
    if (!(q.altM > 0)) return refused("the altitude over the point must be positive");
    if (q.leadRad.has_value() == q.timeS.has_value()) return refused("give either a lead angle or a time");
    if (q.leadRad && !(*q.leadRad >= 0)) return refused("the lead angle must not be negative");
    if (q.timeS && !(*q.timeS >= 0)) return refused("the time must not be negative");

    // Where on the orbit the point lies: its argument of latitude.
    const double sinI = std::sin(q.iRad);
    const double sinLat = std::sin(q.latRad);
    double uPoint;
    if (std::fabs(sinI) < 1e-12) {
        if (std::fabs(q.latRad) > 1e-9) return refused("an equatorial orbit passes over no point off the equator");
        uPoint = q.ascending ? 0 : kPi;
    } else {
        const double ratio = sinLat / sinI;
        if (std::fabs(ratio) > 1 + 1e-12) return refused("the orbit's inclination is below the point's latitude");
        const double u = std::asin(std::clamp(ratio, -1.0, 1.0));
        uPoint = q.ascending ? u : kPi - u;
    }

    // Shape: the radius over the point fixes the semi-latus rectum.
    const double rPoint = q.radiusM + q.altM;
    const double slr = rPoint * (1 + q.e * std::cos(q.taAtPointRad));
    if (!(slr > 0)) return refused("the point lies beyond the hyperbola's asymptote");
    const double aM = q.e < 1 ? slr / (1 - q.e * q.e) : -slr / (q.e * q.e - 1);
    const double periapsisM = slr / (1 + q.e);
    if (periapsisM <= q.radiusM) return refused("the orbit's periapsis lies below the surface");
    const double meanMotion = std::sqrt(q.gm / std::fabs(aM * aM * aM));

    // Start anomaly and time of flight to the point.
    const double mPoint = meanFromTrue(q.taAtPointRad, q.e);
    double taStart, timeS;
    if (q.leadRad) {
        taStart = q.taAtPointRad - *q.leadRad;
        if (q.e < 1) {
            const double turns = std::floor(*q.leadRad / kTwoPi);
            const double mStart = meanFromTrue(taStart, q.e);
            double dm = std::fmod(mPoint - mStart, kTwoPi);
            if (dm < 0) dm += kTwoPi;
            timeS = (dm + turns * kTwoPi) / meanMotion;
        } else {
            if (std::fabs(taStart) >= std::acos(-1 / q.e))
                return refused("the start lies beyond the hyperbola's asymptote");
            timeS = (mPoint - meanFromTrue(taStart, q.e)) / meanMotion;
        }
    } else {
        timeS = *q.timeS;
        const double mStart = mPoint - meanMotion * timeS;
        if (q.e < 1) {
            taStart = trueAnomalyFromMean(mStart, q.e);
        } else {
            const auto ta = trueFromHyperbolicMean(mStart, q.e);
            if (!ta) return refused("no start on the hyperbola for that time");
            taStart = *ta;
        }
    }

    // Node: with the node at 0, where the pass over the point lies in the
    // equatorial frame; turn it onto the point's longitude at that time.
    const double aopRad = uPoint - q.taAtPointRad;
    const StateVector atPoint =
        stateFromElements(q.gm, aM, q.e, q.iRad, 0, aopRad, q.taAtPointRad, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    const double lngAtZeroNode = std::atan2(atPoint.rM.z, atPoint.rM.x);
    const double lanRad = wrapTwoPi(pointLngAt(timeS) - lngAtZeroNode);

    OverflightOrbit orbit;
    orbit.aM = aM;
    orbit.e = q.e;
    orbit.iRad = q.iRad;
    orbit.lanRad = lanRad;
    orbit.aopRad = wrapTwoPi(aopRad);
    orbit.taRad = taStart;
    orbit.timeToPointS = timeS;
    return {orbit, ""};
}

}  // namespace vantor
