// Reading the data files: the solar system, the built-in bases and the
// built-in vessel classes.
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Catalogue.h"
#include "PhysicalRanges.h"
#include "YamlErrorText.h"
#include "YamlRead.h"

namespace vantor {

using namespace yamlread;

namespace {

YAML::Node loadFile(const std::filesystem::path& path) {
    try {
        return YAML::LoadFile(path.string());
    } catch (const YAML::BadFile&) {
        throw InputError(path.string(), 0, "", "cannot read the file");
    } catch (const YAML::ParserException& e) {
        throw InputError(path.string(), e.mark.line >= 0 ? e.mark.line + 1 : 0, "", yamlErrorText(e));
    }
}

}  // namespace

void loadSolarSystem(WorldState& w, const std::filesystem::path& path) {
    const YAML::Node root = loadFile(path);
    Context c{path.string(), "", 0};
    // A missing key reads as an invalid node, which throws when asked its type.
    if (!root.IsMap() || !root["bodies"].IsDefined() || !root["bodies"].IsSequence())
        fail(c, root, "bodies", "expected a list of bodies");
    for (const auto& node : root["bodies"]) {
        Context bc = c;
        bc.path = "bodies";
        allowKeys(bc, node,
                  {"name", "parent", "gm", "radius", "rotation_period", "obliquity", "theta", "rotation_angle",
                   "atmosphere", "orbit", "pole"});
        auto b = std::make_unique<Body>();
        b->name = text(bc, node, "name", "");
        if (b->name.empty()) fail(bc, node, "name", "missing");
        if (w.body(b->name)) fail(bc, node["name"], "name", "body listed twice");
        bc.path = "bodies." + b->name;
        const std::string parent = text(bc, node, "parent", "");
        if (!parent.empty()) {
            b->parent = w.body(parent);
            if (!b->parent) fail(bc, node["parent"], "parent", "unknown body \"" + parent + "\" (parents come first)");
        } else if (!w.bodies.empty()) {
            fail(bc, node, "parent", "only the first body may have no parent");
        }
        b->gm = requiredNumber(bc, node, "gm");
        if (!ranges::kGm.contains(b->gm)) fail(bc, node["gm"], "gm", ranges::kGm.describe());
        b->massKg = b->gm / kGravitationalConstant;
        b->radiusM = requiredNumber(bc, node, "radius");
        if (!ranges::kBodyRadiusM.contains(b->radiusM)) fail(bc, node["radius"], "radius", ranges::kBodyRadiusM.describe());
        b->rotationPeriodS = number(bc, node, "rotation_period", 0);
        b->obliquityRad = number(bc, node, "obliquity", 0) * kRadPerDeg;
        b->thetaRad = number(bc, node, "theta", 0) * kRadPerDeg;
        b->rotationAngleJ2000Rad = wrapTwoPi(number(bc, node, "rotation_angle", 0) * kRadPerDeg);
        if (const YAML::Node atm = node["atmosphere"]; atm.IsDefined() && !atm.IsNull()) {
            Context ac = bc;
            ac.path = bc.key("atmosphere");
            allowKeys(ac, atm, {"density", "scale_height"});
            b->seaLevelDensity = requiredNumber(ac, atm, "density");
            b->scaleHeightM = requiredNumber(ac, atm, "scale_height");
            if (b->seaLevelDensity < 0 || !(b->scaleHeightM > 0)) fail(ac, atm, "", "density and scale height must be positive");
        }
        if (const YAML::Node orbit = node["orbit"]; orbit.IsDefined() && !orbit.IsNull()) {
            Context oc = bc;
            oc.path = bc.key("orbit");
            allowKeys(oc, orbit, {"frame", "a", "e", "i", "lan", "aop", "mean_anomaly", "epoch"});
            const std::string frame = text(oc, orbit, "frame", "ecliptic");
            if (frame == "ecliptic") {
                b->elementsFrame = ElementsFrame::Ecliptic;
            } else if (frame == "equator") {
                b->elementsFrame = ElementsFrame::ParentEquator;
            } else {
                fail(oc, orbit["frame"], "frame", "must be ecliptic or equator");
            }
            b->aM = requiredNumber(oc, orbit, "a");
            b->e = number(oc, orbit, "e", 0);
            if (!(b->aM > 0) || b->e < 0 || b->e >= 1) fail(oc, orbit, "", "a body's orbit must be a closed ellipse");
            if (!ranges::kBodyOrbitM.contains(b->aM)) fail(oc, orbit["a"], "a", ranges::kBodyOrbitM.describe());
            b->iRad = number(oc, orbit, "i", 0) * kRadPerDeg;
            b->lanRad = number(oc, orbit, "lan", 0) * kRadPerDeg;
            b->aopRad = number(oc, orbit, "aop", 0) * kRadPerDeg;
            b->meanAnomalyRad = number(oc, orbit, "mean_anomaly", 0) * kRadPerDeg;
            b->epochMjd = number(oc, orbit, "epoch", 51544.5);
        } else if (b->parent) {
            fail(bc, node, "orbit", "missing");
        }
        if (b->parent) {
            b->soiRadiusM = b->aM * std::pow(b->gm / b->parent->gm, 0.4);
            b->parent->children.push_back(b.get());
        }
        b->index = static_cast<int>(w.bodies.size());
        w.live.insert(b.get());
        w.bodies.push_back(std::move(b));
    }
    if (w.bodies.empty()) fail(c, root, "bodies", "no bodies");
}

void loadBases(WorldState& w, const std::filesystem::path& path) {
    const YAML::Node root = loadFile(path);
    Context c{path.string(), "", 0};
    if (!root.IsMap() || !root["bases"].IsDefined() || !root["bases"].IsSequence())
        fail(c, root, "bases", "expected a list of bases");
    for (const auto& node : root["bases"]) {
        Context bc = c;
        bc.path = "bases";
        allowKeys(bc, node, {"name", "body", "lng", "lat", "pads"});
        BaseSpec spec;
        spec.name = text(bc, node, "name", "");
        spec.body = text(bc, node, "body", "");
        spec.lngDeg = requiredNumber(bc, node, "lng");
        spec.latDeg = requiredNumber(bc, node, "lat");
        if (const YAML::Node pads = node["pads"]; pads.IsDefined() && !pads.IsNull()) {
            if (!pads.IsSequence()) fail(bc, pads, "pads", "expected a list");
            for (const auto& p : pads) {
                Context pc = bc;
                pc.path = "bases." + spec.name + ".pads";
                allowKeys(pc, p, {"lng", "lat", "radius"});
                spec.pads.push_back({requiredNumber(pc, p, "lng"), requiredNumber(pc, p, "lat"), number(pc, p, "radius", 20)});
            }
        }
        try {
            addBaseTo(w, spec, true);
        } catch (const std::invalid_argument& e) {
            fail(bc, node, "", e.what());
        }
    }
}

void loadClasses(WorldState& w, const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().extension() == ".yaml") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        const YAML::Node node = loadFile(f);
        const std::string name = f.stem().string();
        w.classes[name] = parseVesselClass(name, node, f.string());
    }
}

void addBaseTo(WorldState& w, const BaseSpec& spec, bool builtin) {
    if (spec.name.empty()) throw std::invalid_argument("a base needs a name");
    Body* b = w.body(spec.body);
    if (!b) throw std::invalid_argument("base " + spec.name + ": unknown body \"" + spec.body + "\"");
    auto okAngle = [](double lng, double lat) {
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
        std::string message = "base " + spec.name + " on " + b->name + ": the name is taken by a base on " + base->body->name +
                              " (base names must be unique";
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
        if (!(p.radiusM > 0) || !std::isfinite(p.radiusM)) {
            throw std::invalid_argument("base " + spec.name + ": a pad radius must be positive");
        }
        base->pads.push_back({p.lngDeg * kRadPerDeg, p.latDeg * kRadPerDeg, p.radiusM});
    }
    base->padStatus.assign(base->pads.size(), 0);
    b->bases.push_back(base.get());
    w.live.insert(base.get());
    w.bases.push_back(std::move(base));
}

}  // namespace vantor
