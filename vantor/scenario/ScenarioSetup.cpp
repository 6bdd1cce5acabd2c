// Putting a scenario into the world: names of classes, bodies, bases and pads
// are checked here, where the world's catalogue is known.
#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "Geometry.h"
#include "InputError.h"
#include "scenario/Runner.h"

namespace vantor::scenario {

namespace {

// Copy of the world's bodies and bases taken at construction. Bases added to the world later don't
// show up here, so setUpWorld builds a second one once its bases are in.
struct Catalogue {
    std::map<std::string, BodyInfo> bodies;
    std::vector<BaseInfo> bases;

    explicit Catalogue(const World& world) : bases(world.bases()) {
        for (auto& body : world.bodies()) bodies.emplace(body.name, body);
    }
    // Returns null for an unknown name. Otherwise the pointer leads into this catalogue's own
    // vector, so it must not outlive the catalogue.
    const BaseInfo* base(const std::string& name) const {
        const auto it = std::find_if(bases.begin(), bases.end(), [&](const auto& b) { return b.name == name; });
        return it == bases.end() ? nullptr : &*it;
    }
};

std::string fileOf(const Scenario& s) { return s.file.string(); }

void requireBody(const Scenario& s, const Catalogue& catalogue, const std::string& body, const Origin& origin) {
    if (!catalogue.bodies.count(body))
        throw InputError(fileOf(s), origin.line, origin.key + ".body", "unknown body \"" + body + "\"");
}

// Pads count from 1, so a base with three accepts 1 to 3 and refuses -1 and 4. Pad 0 passes only
// where zeroAllowed is set, as it is for vessel placements but not for expectations. The two keys
// let the error point at either the base or the pad entry.
void requirePad(const Scenario& s, const Catalogue& catalogue, const std::string& base, int pad, bool zeroAllowed,
                const Origin& origin, const std::string& baseKey, const std::string& padKey) {
    const BaseInfo* info = catalogue.base(base);
    if (!info) throw InputError(fileOf(s), origin.line, baseKey, "unknown base \"" + base + "\"");
    if ((pad == 0 && !zeroAllowed) || pad < 0 || pad > static_cast<int>(info->pads.size()))
        throw InputError(fileOf(s), origin.line, padKey,
                         "base " + base + " has no pad " + std::to_string(pad) + " (it has " +
                             std::to_string(info->pads.size()) + ", counted from 1)");
}

// Checks a vessel's placement against the catalogue: bodies, bases and pads
// exist and an orbit or a state lies outside the body.
void checkPlacement(const Scenario& s, const Catalogue& catalogue, const VesselEntry& v) {
    const Origin& o = v.placementOrigin;
    const std::string file = fileOf(s);
    if (const auto* p = std::get_if<OrbitPlacement>(&v.spec.placement)) {
        requireBody(s, catalogue, p->body, o);
        const double radiusM = catalogue.bodies.at(p->body).radiusM;
        // An altitude, when given, takes the place of the semi-major axis: body radius plus
        // altitude. With a radius of 600000 m, an altitude of 100000 m and e = 0.1, the periapsis
        // is 700000 * 0.9 = 630000 m and passes; e = 0.2 gives 560000 m and is refused. A
        // periapsis exactly at the radius is refused too.
        const double periapsisM = (p->altM ? radiusM + *p->altM : p->aM) * (1 - p->e);
        if (periapsisM <= radiusM)
            throw InputError(file, o.line, o.key,
                             "orbit passes inside " + p->body + " (periapsis radius " +
                                 std::to_string(std::lround(periapsisM)) + " m, body radius " +
                                 std::to_string(std::lround(radiusM)) + " m)");
    } else if (const auto* p = std::get_if<StatePlacement>(&v.spec.placement)) {
        requireBody(s, catalogue, p->body, o);
        if (Length(p->rM) <= catalogue.bodies.at(p->body).radiusM)
            throw InputError(file, o.line, o.key + ".r", "position lies inside " + p->body);
    } else if (const auto* p = std::get_if<SurfacePlacement>(&v.spec.placement)) {
        requireBody(s, catalogue, p->body, o);
    } else if (const auto* p = std::get_if<LandedAtPoint>(&v.spec.placement)) {
        requireBody(s, catalogue, p->body, o);
    } else if (const auto* p = std::get_if<LandedAtBase>(&v.spec.placement)) {
        requirePad(s, catalogue, p->base, p->pad, true, o, o.key + ".base", o.key + ".pad");
    } else if (const auto* p = std::get_if<OverBasePlacement>(&v.spec.placement)) {
        requirePad(s, catalogue, p->base, p->pad, true, o, o.key + ".base", o.key + ".pad");
    }
}

// Vessels in the order they can be added: one that joins another (docked,
// attached) after the one it joins, file order otherwise. The parser has
// refused unknown names and loops.
std::vector<std::size_t> additionOrder(const Scenario& s) {
    // Used to follow a join by name to a position in s.vessels; at() throws if the name is absent.
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < s.vessels.size(); ++i) index.emplace(s.vessels[i].spec.name, i);
    // Number of joins between a vessel and one that joins nothing; -1 means not worked out yet.
    std::vector<int> depth(s.vessels.size(), -1);
    for (std::size_t start = 0; start < s.vessels.size(); ++start) {
        std::vector<std::size_t> path;
        std::size_t i = start;
        // Walks along the joins until it meets a vessel whose depth is known, gathering the
        // unresolved ones in path. If A joins B and B joins C, the walk from A visits A, B and C,
        // sets C to 0, and the step below gives B 1 and A 2.
        while (depth[i] < 0) {
            path.push_back(i);
            const std::string* target = joinTarget(s.vessels[i].spec);
            if (!target) {
                depth[i] = 0;
                // This vessel has no target, and the loop below dereferences the target of
                // whatever is left in path.
                path.pop_back();
                break;
            }
            i = index.at(*target);
            // A path longer than the number of vessels must have visited one twice; without this
            // check a loop would never end.
            if (path.size() > s.vessels.size()) throw std::logic_error("loop of joined vessels");
        }
        // Runs backwards because each depth is one more than that of the next vessel along, which
        // must be set first.
        std::for_each(path.rbegin(), path.rend(), [&](std::size_t j) {
            const std::size_t next = index.at(*joinTarget(s.vessels[j].spec));
            depth[j] = depth[next] + 1;
        });
    }
    std::vector<std::size_t> order(s.vessels.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorting by depth puts each target before the vessels that join it; stability keeps file
    // order among equal depths.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return depth[a] < depth[b]; });
    return order;
}

// A base placed from another: the point at the given ground distance and
// bearing on the other base's body (great circle on the sphere), with one
// pad at its centre unless the file lists pads.
BaseSpec placedFrom(const Scenario& s, const World& world, const BaseEntry& b) {
    // Read from the world on each call, not from the caller's catalogue, so that a base can be
    // placed from one added by an earlier entry.
    const auto bases = world.bases();
    const auto from = std::find_if(bases.begin(), bases.end(), [&](const auto& o) { return o.name == b.from->base; });
    if (from == bases.end())
        throw InputError(fileOf(s), b.origin.line, b.origin.key + ".from.base",
                         "unknown base \"" + b.from->base + "\"");
    const auto bodies = world.bodies();
    const auto body = std::find_if(bodies.begin(), bodies.end(), [&](const auto& o) { return o.name == from->body; });
    // The radius is a divisor below; the negated test also refuses NaN.
    if (body == bodies.end() || !(body->radiusM > 0))
        throw InputError(fileOf(s), b.origin.line, b.origin.key + ".from.base",
                         "base \"" + from->name + "\" lies on no body with a radius");
    // Ground distance as an angle at the body's centre: 10000 m on a radius of 600000 m is about
    // 0.0167 rad, or 0.95 degrees.
    const double angle = b.from->distanceM / body->radiusM;
    const double bearing = b.from->bearingDeg * kRadPerDeg;
    const double lat1 = from->latDeg * kRadPerDeg, lng1 = from->lngDeg * kRadPerDeg;
    const double sinLat = std::sin(lat1) * std::cos(angle) + std::cos(lat1) * std::sin(angle) * std::cos(bearing);
    // Rounding can push the sine just past 1, where asin would return NaN.
    const double lat2 = std::asin(std::clamp(sinLat, -1.0, 1.0));
    // Bearings run clockwise from north: from the equator, 90 degrees leaves the latitude at 0 and
    // adds the whole angle to the longitude.
    const double lng2 = lng1 + std::atan2(std::sin(bearing) * std::sin(angle) * std::cos(lat1),
                                          std::cos(angle) - std::sin(lat1) * sinLat);
    BaseSpec spec = b.spec;
    spec.body = from->body;
    spec.latDeg = lat2 * kDegPerRad;
    // Brings the longitude back to -180 to 180 degrees, so 190 becomes -170.
    spec.lngDeg = std::remainder(lng2, kTwoPi) * kDegPerRad;
    if (spec.pads.empty()) {
        PadSpec pad;
        pad.latDeg = spec.latDeg;
        pad.lngDeg = spec.lngDeg;
        spec.pads.push_back(pad);
    }
    return spec;
}

}  // namespace

// The order of steps matters: classes and bases go in before the vessels that name them, and the
// focus is set last because it looks up an added vessel. Errors are thrown as they are met, and
// whatever was already added to the world is not taken out again.
void setUpWorld(const Scenario& s, World& world) {
    const std::string file = fileOf(s);
    world.setStart(s.startMjd, s.stepS);
    world.setGravity(s.gravity);
    for (const auto& c : s.classes) world.addClass(c.name, c.node, file);
    // Comes before any lookup of bases, so a scenario that turns the built-in ones off can't refer
    // to them.
    if (!s.builtinBases) world.dropBuiltinBases();
    {
        // Serves only to check body names; its list of bases goes stale as the loop adds more.
        const Catalogue catalogue(world);
        for (const auto& b : s.bases) {
            const BaseSpec spec = b.from ? placedFrom(s, world, b) : b.spec;
            requireBody(s, catalogue, spec.body, b.origin);
            // The world's own refusal carries no file position, so it is rethrown with the line
            // and key of the entry.
            try {
                world.addBase(spec);
            } catch (const std::invalid_argument& error) {
                throw InputError(file, b.origin.line, b.origin.key, error.what());
            }
        }
    }
    const Catalogue catalogue(world);
    // Every vessel is checked before the first is added.
    for (const auto& v : s.vessels) {
        if (!world.hasClass(v.spec.className))
            throw InputError(file, v.classOrigin.line, v.classOrigin.key,
                             "unknown vessel class \"" + v.spec.className + "\"");
        checkPlacement(s, catalogue, v);
    }
    for (std::size_t i : additionOrder(s)) {
        try {
            world.addVessel(s.vessels[i].spec);
        } catch (const std::invalid_argument& error) {
            const auto& o = s.vessels[i].placementOrigin;
            throw InputError(file, o.line, o.key, error.what());
        }
    }
    // Pads named by expectations must exist.
    for (const auto& entry : s.expect)
        for (const auto& c : entry.checks)
            if (c.kind == Check::Kind::Pad)
                requirePad(s, catalogue, c.base, c.pad, false, c.origin, c.origin.key + ".pad.base",
                           c.origin.key + ".pad.pad");

    // Without a named focus the first vessel in the file gets it, which need not be the first one
    // added. With no vessels the focus is left alone.
    if (!s.vessels.empty()) {
        const std::string& focus = s.focus.empty() ? s.vessels.front().spec.name : s.focus;
        world.setFocus(world.findVessel(focus));
    }
}

}  // namespace vantor::scenario
