// Reading the data files: the solar system, the built-in bases and the
// built-in vessel classes.
#include "Catalogue.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PhysicalRanges.h"
#include "Printable.h"
#include "YamlReader.h"

namespace vantor {

using yaml::MapReader;

namespace {

YAML::Node loadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    // A file that cannot be opened ends here, before the parser sees any text.
    if (!in || in.bad()) throw InputError(path.string(), 0, "", "cannot read the file");
    return yaml::parseDocument(text.str(), path.string());
}

// The file's top-level map, which holds one list under `key`.
std::vector<YAML::Node> topList(const YAML::Node& root, const std::string& file, const char* key,
                                const std::string& what) {
    // The order of the tests matters: the key is looked up only in a map, and its kind is asked
    // only when it exists.
    if (!root.IsMap() || !root[key].IsDefined() || !root[key].IsSequence())
        yaml::fail(file, root, key, "expected a list of " + what);
    const MapReader top(file, root, "", {key});
    return yaml::readList(file, top.need(key).value, key);
}

// Shared by the two readers that readBodies makes for one entry, so that both accept the same
// keys.
const std::initializer_list<const char*> kBodyKeys = {
    "name",           "parent",     "gm",    "radius", "rotation_period", "obliquity", "theta",
    "rotation_angle", "atmosphere", "orbit", "pole",   "oblateness"};

// One pass in file order. A body joins the world only after its whole entry has passed, but bodies
// read before a failing entry stay in the world.
void readBodies(WorldState& w, const YAML::Node& root, const std::string& file) {
    const std::vector<YAML::Node> items = topList(root, file, "bodies", "bodies");
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MapReader entry(file, items[i], yaml::indexed("bodies", i), kBodyKeys);
        auto b = std::make_unique<Body>();
        b->name = entry.text("name");
        if (b->name.empty()) entry.fail("name", "name is empty");
        // The entry itself is not in the world yet, so a hit is an earlier body.
        if (w.body(b->name)) entry.fail("name", "body listed twice");
        // Further messages name the body: "bodies.Moon.gm".
        const MapReader m(file, items[i], "bodies." + printable(b->name, 60), kBodyKeys);
        const std::string parent = m.text("parent", "");
        if (!parent.empty()) {
            // Only bodies already read can be found, so an entry naming itself or a later one
            // fails, and the parent links cannot form a loop.
            b->parent = w.body(parent);
            if (!b->parent) m.fail("parent", "unknown body \"" + printable(parent, 60) + "\" (parents come first)");
        } else if (!w.bodies.empty()) {
            // Together with the lookup above, this leaves the tree a single root, the first body.
            m.fail("parent", "only the first body may have no parent");
        }
        b->gm = m.number("gm");
        if (!ranges::kGm.contains(b->gm)) m.fail("gm", ranges::kGm.describe());
        // A gm of 3.986e14 gives about 5.97e24 kg.
        b->massKg = b->gm / kGravitationalConstant;
        b->radiusM = m.number("radius");
        if (!ranges::kBodyRadiusM.contains(b->radiusM)) m.fail("radius", ranges::kBodyRadiusM.describe());
        // Without a period the value is 0, which rotationAngle and spinGlobal take as a body that
        // does not turn.
        b->rotationPeriodS = m.number("rotation_period", 0);
        b->obliquityRad = m.number("obliquity", 0) * kRadPerDeg;
        b->thetaRad = m.number("theta", 0) * kRadPerDeg;
        b->rotationAngleJ2000Rad = wrapTwoPi(m.number("rotation_angle", 0) * kRadPerDeg);
        // Without this section density and scale height stay 0, and hasAtmosphere() is false.
        if (const auto* section = m.section("atmosphere")) {
            const MapReader atm(file, section->value, m.keyPath("atmosphere"), {"density", "scale_height"});
            b->seaLevelDensity = atm.number("density");
            b->scaleHeightM = atm.number("scale_height");
            // A density of 0 passes and means no atmosphere. The negated test on the scale height
            // also refuses NaN, which compares false with everything.
            if (b->seaLevelDensity < 0 || !(b->scaleHeightM > 0))
                yaml::fail(file, atm.node(), atm.path(), "density and scale height must be positive");
        }
        if (const auto* section = m.section("oblateness")) {
            const MapReader obl(file, section->value, m.keyPath("oblateness"), {"j2", "radius"});
            b->j2 = obl.number("j2");
            b->j2RadiusM = obl.number("radius");
            // Tested ahead of the range, so that a wrong sign gets its own explanation.
            if (b->j2 < 0) obl.fail("j2", "J2 must not be negative (a body flattened at its poles has J2 > 0)");
            if (!ranges::kJ2.contains(b->j2)) obl.fail("j2", ranges::kJ2.describe());
            if (!ranges::kBodyRadiusM.contains(b->j2RadiusM)) obl.fail("radius", ranges::kBodyRadiusM.describe());
        }
        if (const auto* section = m.section("orbit")) {
            const MapReader orbit(file, section->value, m.keyPath("orbit"),
                                  {"frame", "a", "e", "i", "lan", "aop", "mean_anomaly", "epoch"});
            const std::string frame = orbit.text("frame", "ecliptic");
            if (frame == "ecliptic") {
                b->elementsFrame = ElementsFrame::Ecliptic;
            } else if (frame == "equator") {
                b->elementsFrame = ElementsFrame::ParentEquator;
            } else {
                orbit.fail("frame", "must be ecliptic or equator");
            }
            b->aM = orbit.number("a");
            b->e = orbit.number("e", 0);
            // stateAboutParent takes the mean motion from a cubed and advances a mean anomaly,
            // which needs a > 0 and e below 1. A circle, e = 0, is allowed.
            if (!(b->aM > 0) || b->e < 0 || b->e >= 1)
                yaml::fail(file, orbit.node(), orbit.path(), "a body's orbit must be a closed ellipse");
            if (!ranges::kBodyOrbitM.contains(b->aM)) orbit.fail("a", ranges::kBodyOrbitM.describe());
            b->iRad = orbit.number("i", 0) * kRadPerDeg;
            b->lanRad = orbit.number("lan", 0) * kRadPerDeg;
            b->aopRad = orbit.number("aop", 0) * kRadPerDeg;
            b->meanAnomalyRad = orbit.number("mean_anomaly", 0) * kRadPerDeg;
            b->epochMjd = orbit.number("epoch", 51544.5);
        } else if (b->parent) {
            m.fail("orbit", "missing");
        }
        if (b->parent) {
            // Sphere of influence, a (m/M)^0.4: a gm ratio of 1e-5 gives 0.01, so 1e7 m for an
            // orbit of 1e9 m. The parent's gm has already passed its range check. The root keeps
            // the huge default, so no vessel leaves it.
            b->soiRadiusM = b->aM * std::pow(b->gm / b->parent->gm, 0.4);
            b->parent->children.push_back(b.get());
        }
        // The index is the body's place in w.bodies, so it is taken before the push. The raw
        // pointers are handed out before the move empties b, and they stay valid when the vector
        // grows, because the body itself does not move.
        b->index = static_cast<int>(w.bodies.size());
        w.live.insert(b.get());
        w.bodies.push_back(std::move(b));
    }
    // An empty list is still a list and gets through topList; it is refused here.
    if (w.bodies.empty()) yaml::fail(file, root, "bodies", "no bodies");
}

void readBases(WorldState& w, const YAML::Node& root, const std::string& file) {
    const std::vector<YAML::Node> items = topList(root, file, "bases", "bases");
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MapReader m(file, items[i], yaml::indexed("bases", i), {"name", "body", "lng", "lat", "pads"});
        BaseSpec spec;
        // A missing name or body becomes an empty string, which addBaseTo then judges with its own
        // messages.
        spec.name = m.text("name", "");
        spec.body = m.text("body", "");
        spec.lngDeg = m.number("lng");
        spec.latDeg = m.number("lat");
        if (const auto* section = m.section("pads")) {
            const auto pads = yaml::readList(file, section->value, m.keyPath("pads"));
            for (std::size_t p = 0; p < pads.size(); ++p) {
                const MapReader pad(file, pads[p], yaml::indexed(m.keyPath("pads"), p), {"lng", "lat", "radius"});
                // Angles stay in degrees here; addBaseTo checks them and converts to radians.
                spec.pads.push_back({pad.number("lng"), pad.number("lat"), pad.number("radius", 20)});
            }
        }
        try {
            addBaseTo(w, spec, true);
        } catch (const std::invalid_argument& e) {
            // addBaseTo knows nothing of files, so its plain message is given the file and the
            // entry it belongs to.
            yaml::fail(file, items[i], m.path(), e.what());
        }
    }
}

}  // namespace

void loadSolarSystem(WorldState& w, const std::filesystem::path& path) {
    const std::string file = path.string();
    // Read and parsed before the world is touched: a file that fails here leaves it unchanged.
    const YAML::Node root = loadFile(path);
    yaml::guarded(file, [&] { readBodies(w, root, file); });
}

// The solar system must be loaded first, since each base is attached to a body found by name.
void loadBases(WorldState& w, const std::filesystem::path& path) {
    const std::string file = path.string();
    const YAML::Node root = loadFile(path);
    yaml::guarded(file, [&] { readBases(w, root, file); });
}

void loadClasses(WorldState& w, const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty listing instead of an
    // exception, and no classes are loaded.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        // The match is exact, so names ending in .yml or .YAML are passed over; subfolders are not
        // searched.
        if (entry.path().extension() == ".yaml") files.push_back(entry.path());
    }
    // Directory order is unspecified. Sorting makes the load order, and with it the first error
    // reported, the same on each run.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        const YAML::Node node = loadFile(f);
        const std::string name = f.stem().string();
        // The class is named after its file, so Probe.yaml gives "Probe". A class already stored
        // under that name is replaced, but only once the new one has parsed.
        w.classes[name] = parseVesselClass(name, node, f.string());
    }
}

// The checks come first and the base is built aside, so a refused base leaves the world unchanged.
void addBaseTo(WorldState& w, const BaseSpec& spec, bool builtin) {
    if (spec.name.empty()) throw std::invalid_argument("a base needs a name");
    Body* b = w.body(spec.body);
    if (!b) throw std::invalid_argument("base " + spec.name + ": unknown body \"" + spec.body + "\"");
    auto okAngle = [](double lng, double lat) {
        // Longitudes may follow either convention, 350 or -10 for the same meridian, and are
        // stored as given, without wrapping.
        return std::isfinite(lng) && std::isfinite(lat) && lat >= -90 && lat <= 90 && lng >= -360 && lng <= 360;
    };
    if (!okAngle(spec.lngDeg, spec.latDeg)) {
        throw std::invalid_argument("base " + spec.name + ": longitude or latitude out of range");
    }
    // Scenarios, expectations and touchdown reports name a base without its
    // body, so a name must stand for one base in the whole world.
    for (const auto& base : w.bases) {
        if (base->name != spec.name) continue;
        if (base->body == b) throw std::invalid_argument("base " + spec.name + " is defined twice on " + b->name);
        std::string message = "base " + spec.name + " on " + b->name + ": the name is taken by a base on " +
                              base->body->name + " (base names must be unique";
        // The hint appears only where it helps: a base that is not built in collides with one that
        // is.
        if (base->builtin && !builtin) message += "; builtin_bases: false leaves the built-in ones out";
        throw std::invalid_argument(message + ")");
    }
    auto base = std::make_unique<Base>();
    base->name = spec.name;
    base->body = b;
    base->lngRad = spec.lngDeg * kRadPerDeg;
    base->latRad = spec.latDeg * kRadPerDeg;
    base->builtin = builtin;
    for (const auto& p : spec.pads) {
        if (!okAngle(p.lngDeg, p.latDeg)) {
            throw std::invalid_argument("base " + spec.name + ": pad longitude or latitude out of range");
        }
        // The first test refuses zero, negative and NaN radii, the second an infinite one.
        if (!(p.radiusM > 0) || !std::isfinite(p.radiusM)) {
            throw std::invalid_argument("base " + spec.name + ": a pad radius must be positive");
        }
        base->pads.push_back({p.lngDeg * kRadPerDeg, p.latDeg * kRadPerDeg, p.radiusM});
    }
    // Runs parallel to pads, one entry for each index, with all pads free at the start.
    base->padStatus.assign(base->pads.size(), 0);
    // The world owns the base; the body and the live set hold plain pointers, taken before the
    // move leaves the local pointer null.
    b->bases.push_back(base.get());
    w.live.insert(base.get());
    w.bases.push_back(std::move(base));
}

}  // namespace vantor
