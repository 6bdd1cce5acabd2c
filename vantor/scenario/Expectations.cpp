// Measuring the scenario's expectations at the end of a run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "display/DisplaySystem.h"
#include "scenario/GoalWatch.h"
#include "scenario/PassWatch.h"
#include "scenario/Runner.h"

namespace vantor::scenario {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Stands for "not measured" in a result's value; the checks below test for it with isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// %g keeps six significant digits, so 1234567 reads 1.23457e+06. Only the description is rounded;
// the checks compare the full values.
std::string number(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

std::string range(double lo, double hi, const char* unit) {
    return "in [" + number(lo) + ", " + number(hi) + "] " + unit;
}

// Great-circle distance on a sphere of radius radiusM between two surface points.
double surfaceDistanceM(double radiusM, double lng1Deg, double lat1Deg, double lng2Deg, double lat2Deg) {
    // The haversine formula, which stays accurate for points close together: 0.0017 degrees of
    // latitude on a sphere of radius 1737400 m come to about 51.5 m. Longitudes need no wrapping,
    // because the squared sine repeats every 360 degrees: 179.9 and -179.9 count as 0.2 degrees
    // apart.
    const double rad = kPi / 180;
    const double dLat = (lat2Deg - lat1Deg) * rad;
    const double dLng = (lng2Deg - lng1Deg) * rad;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1Deg * rad) * std::cos(lat2Deg * rad) * std::sin(dLng / 2) * std::sin(dLng / 2);
    // Rounding can push the root just above 1 for opposite points, where asin would return NaN.
    return 2 * radiusM * std::asin(std::min(1.0, std::sqrt(h)));
}

// Position and velocity of `a` relative to `b`.
std::pair<VECTOR3, VECTOR3> relativeState(const World& world, const VesselSummary& a, const VesselSummary& b) {
    // At the same body the summary vectors are subtracted directly; otherwise the simulator is
    // asked for the relative state. The callers use only the lengths, so the direction of the
    // difference does not matter to them.
    if (a.body == b.body) return {a.rM - b.rM, a.vMps - b.vMps};
    VECTOR3 r{}, v{};
    vapiGetRelativePos(world.findVessel(a.name), world.findVessel(b.name), &r);
    vapiGetRelativeVel(world.findVessel(a.name), world.findVessel(b.name), &v);
    return {r, v};
}

// Both ends count as inside. NaN fails both comparisons, so an unmeasured value is never within a
// range.
bool within(double value, double lo, double hi) { return value >= lo && value <= hi; }

}  // namespace

// The wording follows the comparisons in evaluateExpectations: "at most", "within" and the
// bracketed ranges include the limit, while "below" and "above" exclude it. Change the two
// together.
std::string Check::describe() const {
    switch (kind) {
        case Kind::Landed:
            return vessel + (wantLanded ? " landed" : " in flight");
        case Kind::Pad:
            return vessel + " landed within " + number(hi) + " m of " + base + " pad " + std::to_string(pad);
        case Kind::MaxTouchdownSpeed:
            return vessel + " touchdown speed at most " + number(hi) + " m/s";
        case Kind::MaxTouchdownVertical:
            return vessel + " touchdown vertical speed at most " + number(hi) + " m/s";
        case Kind::MaxTouchdownHorizontal:
            return vessel + " touchdown horizontal speed at most " + number(hi) + " m/s";
        case Kind::NoCrash:
            return "no crash";
        case Kind::ApoapsisAlt:
            return vessel + " apoapsis altitude " + range(lo, hi, "m");
        case Kind::PeriapsisAlt:
            return vessel + " periapsis altitude " + range(lo, hi, "m");
        case Kind::Inclination:
            return vessel + " inclination " + range(lo, hi, "deg");
        case Kind::DistanceTo:
            return vessel + " distance to " + other + " " + range(lo, hi, "m");
        case Kind::RelativeSpeedTo:
            return vessel + " speed relative to " + other + " below " + number(hi) + " m/s";
        case Kind::PlaneAngleTo:
            return vessel + " plane angle to " + other + " below " + number(hi) + " deg";
        case Kind::DeltaVBelow:
            return vessel + " delta-v used below " + number(hi) + " m/s";
        case Kind::DeltaVAbove:
            return vessel + " delta-v used above " + number(lo) + " m/s";
        case Kind::MfdShows:
            return "display " + slotName + " shows \"" + text + "\"";
        case Kind::PassOver:
            return vessel + " passed within " + number(hi) + " m of " + base;
        case Kind::PropellantAfterGoal:
            return vessel + " propellant spent after the goal below " + number(hi) + " kg";
    }
    // Reached only by a kind that has no case above.
    return "check";
}

// Gives one result per check, in the order of the scenario. Both watches may be null; the checks
// that need them then fail as not measured.
std::vector<ExpectationResult> evaluateExpectations(const Scenario& scenario, const World& world,
                                                    const PassWatch* passes, const GoalWatch* goal) {
    std::vector<ExpectationResult> results;
    const auto& events = world.events();
    const auto bases = world.bases();
    const auto bodies = world.bodies();
    auto summary = [&](const std::string& name) { return world.summarize(world.findVessel(name)); };

    for (const auto& entry : scenario.expect) {
        for (const auto& c : entry.checks) {
            // Starts as not measured and failed, so a case that cannot be evaluated only has to
            // break out of the switch; its result is still added to the list.
            ExpectationResult r{c.describe(), kNaN, false};
            switch (c.kind) {
                case Check::Kind::Landed: {
                    const bool landed = summary(c.vessel).landed;
                    // The value tells what was found, not whether it was wanted: a vessel expected
                    // in flight that has landed shows 1 and fails.
                    r.value = landed ? 1 : 0;
                    r.passed = landed == c.wantLanded;
                    break;
                }
                case Check::Kind::Pad: {
                    const VesselSummary v = summary(c.vessel);
                    const auto base =
                        std::find_if(bases.begin(), bases.end(), [&](const auto& b) { return b.name == c.base; });
                    // The body is looked up through the base, so the base is tested first; without
                    // one, no body matches.
                    const auto body = std::find_if(bodies.begin(), bodies.end(), [&](const auto& b) {
                        return base != bases.end() && b.name == base->body;
                    });
                    // The order matters: the base must be known to exist before its pads are read.
                    // Pad numbers start at 1, so a three-pad base accepts 1 to 3. A vessel at
                    // another body gets no distance, since its coordinates do not refer to this
                    // base's body.
                    if (base == bases.end() || body == bodies.end() || c.pad < 1 ||
                        c.pad > static_cast<int>(base->pads.size()) || v.body != base->body)
                        break;
                    const PadSpec& pad = base->pads[static_cast<std::size_t>(c.pad - 1)];
                    // The distance is reported even for a vessel still in flight, measured from
                    // the point below it, but the check passes only once it has landed.
                    r.value = surfaceDistanceM(body->radiusM, v.lngDeg, v.latDeg, pad.lngDeg, pad.latDeg);
                    r.passed = v.landed && r.value <= c.hi;
                    break;
                }
                case Check::Kind::MaxTouchdownSpeed: {
                    // The largest touchdown speed (vertical and horizontal together) of the vessel.
                    // Every touchdown must keep the limit, so a vessel that never touched down
                    // keeps it too (nothing measured); `landed: true` asks for a landing.
                    for (const auto& e : events) {
                        if (e.vessel != c.vessel) continue;
                        // Combined for each event before the maximum is taken, so the two parts
                        // come from the same touchdown: 1.2 m/s down and 0.9 m/s sideways give 1.5
                        // m/s.
                        const double speed = std::hypot(e.verticalSpeedMps, e.horizontalSpeedMps);
                        // The first touchdown replaces the NaN, and later ones can only raise the
                        // value.
                        r.value = std::isnan(r.value) ? speed : std::max(r.value, speed);
                    }
                    r.passed = std::isnan(r.value) || r.value <= c.hi;
                    break;
                }
                case Check::Kind::MaxTouchdownVertical:
                case Check::Kind::MaxTouchdownHorizontal: {
                    // The largest vertical or horizontal touchdown speed of the vessel.
                    const bool vertical = c.kind == Check::Kind::MaxTouchdownVertical;
                    for (const auto& e : events) {
                        if (e.vessel != c.vessel) continue;
                        // Compares magnitudes, so the sign of a speed cannot hide a hard
                        // touchdown.
                        const double speed = std::fabs(vertical ? e.verticalSpeedMps : e.horizontalSpeedMps);
                        r.value = std::isnan(r.value) ? speed : std::max(r.value, speed);
                    }
                    r.passed = std::isnan(r.value) || r.value <= c.hi;  // as above: no touchdown keeps it
                    break;
                }
                case Check::Kind::NoCrash: {
                    // Counts crash events, so a vessel with two of them counts twice.
                    r.value = static_cast<double>(
                        std::count_if(events.begin(), events.end(), [](const auto& e) { return e.crashed; }));
                    for (OBJHANDLE v : world.vessels()) {
                        const VesselSummary s = world.summarize(v);
                        const bool counted = std::any_of(events.begin(), events.end(), [&](const auto& e) {
                            return e.crashed && e.vessel == s.name;
                        });
                        // Adds vessels that are marked as crashed but have no crash event; those
                        // with one are already counted. Two events for one vessel and a second
                        // vessel crashed without an event give 3.
                        if (s.crashed && !counted) r.value += 1;
                    }
                    r.passed = r.value == 0;
                    break;
                }
                case Check::Kind::ApoapsisAlt:
                case Check::Kind::PeriapsisAlt:
                case Check::Kind::Inclination: {
                    const VesselSummary v = summary(c.vessel);
                    r.value = c.kind == Check::Kind::ApoapsisAlt    ? v.apoapsisAltM
                              : c.kind == Check::Kind::PeriapsisAlt ? v.periapsisAltM
                                                                    : v.inclinationDeg;
                    r.passed = within(r.value, c.lo, c.hi);
                    break;
                }
                case Check::Kind::DistanceTo:
                case Check::Kind::RelativeSpeedTo: {
                    // Distance and speed come from one call but are judged differently: the
                    // distance by a range that includes its ends, the speed by a limit it must
                    // stay under.
                    const auto [dr, dv] = relativeState(world, summary(c.vessel), summary(c.other));
                    r.value = c.kind == Check::Kind::DistanceTo ? Length(dr) : Length(dv);
                    r.passed = c.kind == Check::Kind::DistanceTo ? within(r.value, c.lo, c.hi) : r.value < c.hi;
                    break;
                }
                case Check::Kind::PlaneAngleTo: {
                    const VesselSummary a = summary(c.vessel);
                    const VesselSummary b = summary(c.other);
                    // Position cross velocity is perpendicular to the orbital plane, so the angle
                    // between these two vectors is the angle between the planes. Its direction
                    // follows the motion: two orbits in one plane flown in opposite senses are 180
                    // degrees apart, not 0.
                    const VECTOR3 ha = Cross(a.rM, a.vMps);
                    const VECTOR3 hb = Cross(b.rM, b.vMps);
                    // A vector of length zero defines no plane and would make the division below 0
                    // / 0, so the check ends as not measured and failed.
                    if (Length(ha) == 0 || Length(hb) == 0) break;
                    // Rounding can carry the cosine of nearly parallel vectors slightly past 1,
                    // where acos returns NaN.
                    const double cosine = std::clamp(Dot(ha, hb) / (Length(ha) * Length(hb)), -1.0, 1.0);
                    r.value = std::acos(cosine) * 180 / kPi;
                    r.passed = r.value < c.hi;
                    break;
                }
                case Check::Kind::DeltaVBelow:
                case Check::Kind::DeltaVAbove: {
                    r.value = summary(c.vessel).deltaVUsedMps;
                    // Each kind uses one limit only: hi for below, lo for above.
                    r.passed = c.kind == Check::Kind::DeltaVBelow ? r.value < c.hi : r.value > c.lo;
                    break;
                }
                case Check::Kind::MfdShows: {
                    r.value = display::DisplaySystem::instance().shows(c.slot, c.text) ? 1 : 0;
                    r.passed = r.value == 1;
                    break;
                }
                case Check::Kind::PassOver: {
                    // Measured along the run; without a watch it is not measured.
                    if (passes != nullptr) r.value = passes->closestM(c.vessel, c.base);
                    // Unlike the touchdown limits, a missing measurement fails here, because the
                    // check asks for a pass that took place.
                    r.passed = !std::isnan(r.value) && r.value <= c.hi;
                    break;
                }
                case Check::Kind::PropellantAfterGoal: {
                    // Not measured (and failed) when the goal was never reached.
                    if (goal != nullptr) r.value = goal->propellantAfterGoalKg(world, c.vessel);
                    r.passed = !std::isnan(r.value) && r.value < c.hi;
                    break;
                }
            }
            results.push_back(std::move(r));
        }
    }
    return results;
}

}  // namespace vantor::scenario
