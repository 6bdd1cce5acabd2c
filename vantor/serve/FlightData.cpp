/*
 * Builds the JSON that describes the flight: a list of vessels, a map around the body of the focus
 * vessel, and one sample for plots. The world is only read. For a vessel in flight, mapJson picks
 * a time span, asks impactTime whether the path meets the surface within it, and samples the path
 * up to that moment or to the end of the span. Paths are two-body orbits about the reference body
 * alone.
 */
#include "serve/FlightData.h"

#include <cmath>

#include "Kepler.h"
#include "WorldState.h"

namespace vantor::serve {

namespace {

using nlohmann::json;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 180 / kPi;
constexpr int kTrackPoints = 240;        // samples of the path ahead
constexpr double kOpenPathS = 4 * 3600;  // how far ahead an open or very long path is followed
constexpr int kBisections = 40;          // impact time to well below a step

// JSON has no infinity, and the library would write null for it; the fallback keeps the field a
// number.
double finiteOr(double x, double fallback) { return std::isfinite(x) ? x : fallback; }

// Delta-v the propellant left still gives at the vessel's default exhaust velocity.
double deltaVLeft(const Vessel& v, double massKg) {
    // The rocket equation, with isp as a speed in m/s. At 2000 kg total, 1000 kg of propellant and
    // 3000 m/s, this gives 3000 * ln 2, about 2079 m/s.
    const double isp = v.cls.ispMps;
    const double dry = massKg - v.propellantKg;
    // Written as negated comparisons so that a NaN also yields 0. The dry mass is a divisor and
    // must be positive.
    if (!(isp > 0) || !(dry > 0) || !(v.propellantKg > 0)) return 0;
    return isp * std::log(massKg / dry);
}

json navModes(const Vessel& v) {
    json modes = json::array();
    // Bit m of navmodes stands for mode m, so the loop relies on the mode constants being
    // consecutive between these two. The page gets numbers here, not names.
    for (int m = NAVMODE_KILLROT; m <= NAVMODE_HOLDALT; ++m)
        if (v.navmodes & (1u << m)) modes.push_back(m);
    return modes;
}

// Path horizon: one period of a closed orbit, else a fixed span.
double pathSpan(const StateVector& s, double gm) {
    const OrbitFigures f = orbitFigures(s, gm);
    // A period of 5400 s is used as it is, one of 200000 s is cut to 144000 s, and an open orbit
    // gets 14400 s.
    return std::isfinite(f.periodS) && f.periodS > 0 ? std::min(f.periodS, 10 * kOpenPathS) : kOpenPathS;
}

}  // namespace

// Seconds until the path first reaches radiusM: 0 when it starts at or below it, -1 when none of
// the samples within horizonS lies there. A coarse scan finds the step that crosses, then
// bisection narrows it.
double impactTime(const VECTOR3& rM, const VECTOR3& vMps, double gm, double radiusM, double horizonS) {
    const StateVector s0{rM, vMps};
    if (Length(rM) <= radiusM) return 0;
    double before = 0;
    for (int i = 1; i <= kTrackPoints; ++i) {
        const double t = horizonS * i / kTrackPoints;
        if (Length(propagateKepler(s0, gm, t).rM) > radiusM) {
            before = t;
            continue;
        }
        // lo stays above the surface and hi at or below it. Each round halves the gap: a 60 s step
        // shrinks to about 5e-11 s after 40 rounds. Returning hi gives a moment on the reached
        // side.
        double lo = before, hi = t;
        for (int k = 0; k < kBisections; ++k) {
            const double mid = 0.5 * (lo + hi);
            (Length(propagateKepler(s0, gm, mid).rM) > radiusM ? lo : hi) = mid;
        }
        return hi;
    }
    return -1;
}

json vesselsJson(const World& world) {
    const WorldState& ws = world.state();
    json list = json::array();
    for (OBJHANDLE handle : world.vessels()) {
        const Vessel* v = ws.asVessel(handle);
        // A handle that does not resolve to a vessel is left out of the list.
        if (!v) continue;
        const VesselSummary s = world.summarize(handle);
        list.push_back({{"name", s.name},
                        {"class", s.className},
                        {"body", s.body},
                        {"focus", handle == world.focus()},
                        {"landed", s.landed},
                        {"crashed", s.crashed},
                        {"base", s.base},
                        {"pad", s.pad},
                        {"lng", s.lngDeg},
                        {"lat", s.latDeg},
                        {"alt", s.altM},
                        {"speed", s.speedMps},
                        {"vs", s.verticalSpeedMps},
                        {"hs", s.groundSpeedMps},
                        {"pitch", s.pitchDeg},
                        {"heading", s.headingDeg},
                        {"bank", s.bankDeg},
                        {"mass", s.massKg},
                        {"propellant", s.propellantKg},
                        {"dv_used", s.deltaVUsedMps},
                        {"dv_left", deltaVLeft(*v, s.massKg)},
                        {"main", s.mainLevel},
                        {"hover", s.hoverLevel},
                        {"apoapsis_alt", finiteOr(s.apoapsisAltM, -1)},
                        {"periapsis_alt", s.periapsisAltM},
                        {"navmodes", navModes(*v)}});
    }
    return list;
}

json mapJson(const World& world) {
    const WorldState& ws = world.state();
    const Vessel* focus = ws.asVessel(world.focus());
    // The map is drawn around the reference body of the focus vessel, so without either the whole
    // result is null.
    if (!focus || !focus->ref) return nullptr;
    const Body& body = *focus->ref;
    const double now = world.simTime();

    json bases = json::array();
    for (const Base* b : body.bases) {
        json pads = json::array();
        for (const Pad& p : b->pads) pads.push_back({p.lngRad * kDeg, p.latRad * kDeg});
        bases.push_back({{"name", b->name}, {"lng", b->lngRad * kDeg}, {"lat", b->latRad * kDeg}, {"pads", pads}});
    }

    const StateVector s0{focus->rM, focus->vMps};
    // Axes of the orbital plane: x points from the body's centre to the focus vessel, so the
    // vessel now sits at (distance, 0), and y points the way it moves around the body.
    const VECTOR3 xAxis = Unit(s0.rM);
    VECTOR3 h = Cross(s0.rM, s0.vMps);
    // Length(h) / Length(r) is the sideways speed, so this catches anything not above 1e-9 m/s,
    // NaN included. The substitute axis is y, or x when the radius lies within about 26 degrees of
    // y, so that the cross product cannot vanish.
    if (!(Length(h) > 1e-9 * Length(s0.rM))) {
        // Straight up or down (or at rest): any plane through the radius will do.
        h = Cross(s0.rM, std::fabs(xAxis.y) < 0.9 ? VECTOR3{0, 1, 0} : VECTOR3{1, 0, 0});
    }
    const VECTOR3 yAxis = Unit(Cross(Unit(h), xAxis));
    // The part of r perpendicular to the plane is dropped. The focus vessel's own path loses
    // nothing by this, but vessels on other orbits appear as projections.
    auto plane = [&](const VECTOR3& r) { return json::array({Dot(r, xAxis), Dot(r, yAxis)}); };

    json orbit = json::array();
    json track = json::array();
    json impact = nullptr;
    // On the ground there is no path to follow: orbit stays empty, impact stays null, and track is
    // the single landing point at time 0.
    if (focus->landed) {
        track.push_back({0.0, focus->landLngRad * kDeg, focus->landLatRad * kDeg});
    } else {
        const double span = pathSpan(s0, body.gm);
        const double hit = impactTime(s0.rM, s0.vMps, body.gm, body.radiusM, span);
        const double end = hit >= 0 ? hit : span;
        // Both ends are included, which makes 241 points, the last one at the impact or at the end
        // of the span.
        for (int i = 0; i <= kTrackPoints; ++i) {
            const double t = end * i / kTrackPoints;
            const VECTOR3 r = propagateKepler(s0, body.gm, t).rM;
            orbit.push_back(plane(r));
            double lng = 0, lat = 0, radius = 0;
            // The body turns while the vessel flies, so each point needs the rotation at its own
            // time. Using the rotation at now would shift the ground track in longitude.
            globalToEqu(ws.bodyRotation(&body, now + t), r, lng, lat, radius);
            track.push_back({t, lng * kDeg, lat * kDeg});
        }
        // 0 is a valid hit, a path that starts at or below the surface; only a negative value
        // means no impact.
        if (hit >= 0) {
            double lng = 0, lat = 0, radius = 0;
            globalToEqu(ws.bodyRotation(&body, now + hit), propagateKepler(s0, body.gm, hit).rM, lng, lat, radius);
            impact = {{"t", hit}, {"lng", lng * kDeg}, {"lat", lat * kDeg}};
        }
    }

    json vessels = json::array();
    for (const auto& v : ws.vessels) {
        // Only vessels with the same reference body are shown, since rM is used here as a position
        // relative to that body. The focus vessel is among them, marked by its flag.
        if (v->ref != &body) continue;
        double lng = 0, lat = 0, radius = 0;
        globalToEqu(ws.bodyRotation(&body, now), v->rM, lng, lat, radius);
        json p = plane(v->rM);
        vessels.push_back({{"name", v->name},
                           {"x", p[0]},
                           {"y", p[1]},
                           {"lng", lng * kDeg},
                           {"lat", lat * kDeg},
                           {"focus", v.get() == focus}});
    }
    return {{"body", {{"name", body.name}, {"radius", body.radiusM}}},
            {"bases", bases},
            {"plan", {{"orbit", orbit}, {"vessels", vessels}}},
            {"track", track},
            {"impact", impact}};
}

// Values are identified by position alone, so their order is part of the format: time, altitude,
// vertical speed, ground speed, propellant, delta-v left. Null when there is no focus vessel.
json plotSample(const World& world) {
    const OBJHANDLE focus = world.focus();
    const Vessel* v = world.state().asVessel(focus);
    if (!v) return nullptr;
    const VesselSummary s = world.summarize(focus);
    return json::array(
        {world.simTime(), s.altM, s.verticalSpeedMps, s.groundSpeedMps, s.propellantKg, deltaVLeft(*v, s.massKg)});
}

}  // namespace vantor::serve
