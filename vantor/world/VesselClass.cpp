#include "VesselClass.h"

#include <cmath>

#include "PhysicalRanges.h"
#include "YamlRead.h"

namespace vantor {

using namespace yamlread;

int thrusterGroupByName(const std::string& name) {
    static const char* names[THGROUP_COUNT] = {"main",  "retro", "hover", "rot+x", "rot-x", "rot+y", "rot-y", "rot+z",
                                               "rot-z", "lin+x", "lin-x", "lin+y", "lin-y", "lin+z", "lin-z"};
    for (int g = 0; g < THGROUP_COUNT; ++g) {
        if (name == names[g]) return g;
    }
    return -1;
}

namespace {

void inRange(const Context& c, const YAML::Node& map, const std::string& key, double value, const PhysicalRange& range) {
    if (!range.contains(value)) fail(c, map[key].IsDefined() ? map[key] : map, key, range.describe());
}

// Each component of a vector in the range.
void inRange(const Context& c, const YAML::Node& map, const std::string& key, const VECTOR3& value,
             const PhysicalRange& range) {
    for (double x : {value.x, value.y, value.z}) {
        if (!range.contains(x)) fail(c, map[key].IsDefined() ? map[key] : map, key, "each component " + range.describe());
    }
}

uint32_t parseGroups(const Context& c, const YAML::Node& node) {
    auto one = [&](const YAML::Node& n) -> uint32_t {
        if (!n.IsScalar()) fail(c, n, "group", "expected a group name");
        int g = thrusterGroupByName(n.Scalar());
        if (g < 0) {
            // A plain number is taken as the group number.
            try {
                int k = n.as<int>();
                if (k >= 0 && k < THGROUP_COUNT) g = k;
            } catch (const YAML::Exception&) {
            }
        }
        if (g < 0) fail(c, n, "group", "unknown thruster group \"" + n.Scalar() + "\"");
        return 1u << g;
    };
    if (!node.IsDefined() || node.IsNull()) return 0;
    if (node.IsSequence()) {
        uint32_t mask = 0;
        for (const auto& n : node) mask |= one(n);
        return mask;
    }
    return one(node);
}

VECTOR3 unitOrFail(const Context& c, const YAML::Node& node, const std::string& key, const VECTOR3& v) {
    double n = Length(v);
    if (!(n > 0)) fail(c, node, key, "must not be a zero vector");
    return v / n;
}

std::vector<PortSpec> parsePorts(const Context& c, const YAML::Node& list, const std::string& key) {
    std::vector<PortSpec> ports;
    if (!list.IsDefined() || list.IsNull()) return ports;
    if (!list.IsSequence()) fail(c, list, key, "expected a list");
    for (const auto& p : list) {
        Context pc = c;
        pc.path = c.key(key);
        allowKeys(pc, p, {"pos", "dir", "rot"});
        PortSpec s;
        s.posVessel = vector(pc, p, "pos", {0, 0, 0});
        inRange(pc, p, "pos", s.posVessel, ranges::kOffsetM);
        s.dirVessel = unitOrFail(pc, p["dir"], "dir", vector(pc, p, "dir", {0, 1, 0}));
        VECTOR3 rot = vector(pc, p, "rot", {0, 0, 1});
        // Keep rot perpendicular to dir.
        rot = rot - s.dirVessel * Dot(rot, s.dirVessel);
        s.rotVessel = unitOrFail(pc, p["rot"], "rot", rot);
        ports.push_back(s);
    }
    return ports;
}

}  // namespace

VesselClass parseVesselClass(const std::string& name, const YAML::Node& node, const std::string& file) {
    Context c{file, "classes." + name, lineOf(node)};
    if (!node.IsMap()) fail(c, node, "", "a vessel class must be a map");
    allowKeys(c, node,
              {"mass", "propellant", "pmi", "size", "cog_elev", "isp", "landing_axis", "crash", "camera", "drag_area",
               "friction", "thrusters", "docks", "attach", "description"});
    VesselClass k;
    k.name = name;
    k.dryMassKg = requiredNumber(c, node, "mass");
    inRange(c, node, "mass", k.dryMassKg, ranges::kDryMassKg);
    k.propellantMaxKg = number(c, node, "propellant", 0);
    inRange(c, node, "propellant", k.propellantMaxKg, ranges::kPropellantKg);
    k.pmiM2 = vector(c, node, "pmi", {1, 1, 1});
    inRange(c, node, "pmi", k.pmiM2, ranges::kPmiM2);
    k.sizeM = number(c, node, "size", 1);
    inRange(c, node, "size", k.sizeM, ranges::kSizeM);
    k.cogElevM = number(c, node, "cog_elev", 1);
    inRange(c, node, "cog_elev", k.cogElevM, ranges::kCogElevM);
    k.ispMps = number(c, node, "isp", 3000);
    inRange(c, node, "isp", k.ispMps, ranges::kIspMps);
    const std::string axis = text(c, node, "landing_axis", "y");
    if (axis != "y" && axis != "z") fail(c, node["landing_axis"], "landing_axis", "must be y or z");
    k.landingAxis = axis[0];
    if (const YAML::Node crash = node["crash"]; crash.IsDefined() && !crash.IsNull()) {
        Context cc = c;
        cc.path = c.key("crash");
        allowKeys(cc, crash, {"vertical", "horizontal", "tilt"});
        k.crashVerticalMps = number(cc, crash, "vertical", 3);
        k.crashHorizontalMps = number(cc, crash, "horizontal", 2);
        k.crashTiltDeg = number(cc, crash, "tilt", 20);
        inRange(cc, crash, "vertical", k.crashVerticalMps, ranges::kCrashSpeedMps);
        inRange(cc, crash, "horizontal", k.crashHorizontalMps, ranges::kCrashSpeedMps);
        inRange(cc, crash, "tilt", k.crashTiltDeg, ranges::kCrashTiltDeg);
    }
    k.cameraVessel = vector(c, node, "camera", {0, 0, 0});
    inRange(c, node, "camera", k.cameraVessel, ranges::kOffsetM);
    k.dragAreaM2 = number(c, node, "drag_area", 0);
    inRange(c, node, "drag_area", k.dragAreaM2, ranges::kDragAreaM2);
    k.frictionMps2 = number(c, node, "friction", 0.5);
    inRange(c, node, "friction", k.frictionMps2, ranges::kFrictionMps2);

    if (const YAML::Node list = node["thrusters"]; list.IsDefined() && !list.IsNull()) {
        if (!list.IsSequence()) fail(c, list, "thrusters", "expected a list");
        Context tc = c;
        tc.path = c.key("thrusters");
        for (const auto& t : list) {
            allowKeys(tc, t, {"pos", "dir", "max", "isp", "group"});
            ThrusterSpec s;
            s.posVessel = vector(tc, t, "pos", {0, 0, 0});
            inRange(tc, t, "pos", s.posVessel, ranges::kOffsetM);
            s.dirVessel = unitOrFail(tc, t["dir"], "dir", vector(tc, t, "dir", {0, 0, 1}));
            s.maxN = requiredNumber(tc, t, "max");
            inRange(tc, t, "max", s.maxN, ranges::kThrustN);
            s.ispMps = number(tc, t, "isp", k.ispMps);
            inRange(tc, t, "isp", s.ispMps, ranges::kIspMps);
            s.groups = parseGroups(tc, t["group"]);
            k.thrusters.push_back(s);
        }
    }
    k.docks = parsePorts(c, node["docks"], "docks");
    if (const YAML::Node attach = node["attach"]; attach.IsDefined() && !attach.IsNull()) {
        Context ac = c;
        ac.path = c.key("attach");
        allowKeys(ac, attach, {"to_parent", "to_child"});
        k.attachToParent = parsePorts(ac, attach["to_parent"], "to_parent");
        k.attachToChild = parsePorts(ac, attach["to_child"], "to_child");
    }
    return k;
}

}  // namespace vantor
