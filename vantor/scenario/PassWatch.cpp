/*
 * Keeps, for each watched vessel and base, the smallest ground distance seen so far. A sample
 * turns the vessel's place into metres east and north of the base and, near the base, also
 * measures the straight line from the previous sample, so a pass between two steps is not missed.
 * The base's place and the previous sample are kept in the pair's record.
 */
#include "scenario/PassWatch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "Body.h"
#include "Geometry.h"

namespace vantor::scenario {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Between two samples nearer than this to the base, the track is taken as a
// straight segment on the base's tangent plane (the flat-plane error is
// below a metre at this range on the smallest body) and its closest point
// found; farther out the samples themselves count.
constexpr double kSegmentRangeM = 50e3;

// Brings an angle into -pi to pi, so a base at 179 degrees and a vessel at -179 lie 2 degrees
// apart, not 358.
double wrapPi(double angle) { return std::remainder(angle, kTwoPi); }

// Distance from the origin to the segment a-b in a plane.
double segmentDistance(double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    // The closest point's share of the way from a to b, held to the segment: from (-3, 4) to (3,
    // 4) it is 18/36 = 0.5, giving a distance of 4 where both ends are 5 away. Two equal points
    // give 0, which avoids a division by zero.
    const double t = length2 > 0 ? std::clamp(-(ax * dx + ay * dy) / length2, 0.0, 1.0) : 0.0;
    return std::hypot(ax + t * dx, ay + t * dy);
}

}  // namespace

PassWatch::PassWatch(const Scenario& scenario) {
    for (const auto& entry : scenario.expect)
        for (const auto& c : entry.checks)
            if (c.kind == Check::Kind::PassOver) {
                Watch w;
                w.vessel = c.vessel;
                w.base = c.base;
                watches_.push_back(std::move(w));
            }
}

void PassWatch::sample(const World& world) {
    if (watches_.empty()) return;
    for (Watch& w : watches_) {
        if (!w.resolved) {
            const auto bases = world.bases();
            const auto bodies = world.bodies();
            const auto base = std::find_if(bases.begin(), bases.end(), [&](const auto& b) { return b.name == w.base; });
            // The pair stays unresolved and is tried again at the next sample.
            if (base == bases.end()) continue;
            const auto body =
                std::find_if(bodies.begin(), bodies.end(), [&](const auto& b) { return b.name == base->body; });
            if (body == bodies.end()) continue;
            w.resolved = true;
            w.body = base->body;
            w.radiusM = body->radiusM;
            w.latRad = base->latDeg * kRadPerDeg;
            w.lngRad = base->lngDeg * kRadPerDeg;
        }
        const OBJHANDLE handle = world.findVessel(w.vessel);
        if (handle == nullptr) continue;
        const VesselSummary v = world.summarize(handle);
        if (v.body != w.body) {
            // Without this, the first sample back over the base's body would be joined to one from
            // before the vessel left it.
            w.havePrevious = false;
            continue;
        }
        const double radiusM = w.radiusM, latB = w.latRad, lngB = w.lngRad;
        const double lat = v.latDeg * kRadPerDeg, lng = v.lngDeg * kRadPerDeg;
        const double distanceM = surfaceDistance(radiusM, lngB, latB, lng, lat);
        const double eastM = radiusM * std::cos(latB) * wrapPi(lng - lngB);
        const double northM = radiusM * (lat - latB);
        double closest = distanceM;
        if (w.havePrevious && std::max(distanceM, w.previousDistanceM) < kSegmentRangeM)
            closest = std::min(closest, segmentDistance(w.previousEastM, w.previousNorthM, eastM, northM));
        // NaN compares false with everything, so the first distance needs its own test.
        if (std::isnan(w.closestM) || closest < w.closestM) w.closestM = closest;
        w.havePrevious = true;
        w.previousEastM = eastM;
        w.previousNorthM = northM;
        w.previousDistanceM = distanceM;
    }
}

double PassWatch::closestM(const std::string& vessel, const std::string& base) const {
    // A pair named by two checks has two records fed the same samples, so the first one serves.
    for (const Watch& w : watches_)
        if (w.vessel == vessel && w.base == base) return w.closestM;
    return kNaN;
}

}  // namespace vantor::scenario
