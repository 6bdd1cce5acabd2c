/*
 * Reads one vessel class from a YAML node into a VesselClass and maps thruster group names to
 * numbers. parseVesselClass runs the reader inside yaml::guarded; the reader takes each value
 * through a MapReader with its default and holds physical figures against their PhysicalRange
 * right after reading them. Thrusters and ports come from lists whose errors carry the indexed key
 * path. Directions are stored as unit vectors and thruster groups as a bit mask, the form
 * World::addVessel unpacks.
 */
#include "VesselClass.h"

#include <charconv>
#include <cmath>

#include "PhysicalRanges.h"
#include "Printable.h"
#include "YamlReader.h"

namespace vantor {

// The position in the table is the group number, so the names must stay in the order of the
// THGROUP_ constants. Matching is exact, including case, and an unknown name gives -1.
int thrusterGroupByName(const std::string& name) {
    static const char* names[THGROUP_COUNT] = {"main",  "retro", "hover", "rot+x", "rot-x", "rot+y", "rot-y", "rot+z",
                                               "rot-z", "lin+x", "lin-x", "lin+y", "lin-y", "lin+z", "lin-z"};
    for (int g = 0; g < THGROUP_COUNT; ++g) {
        if (name == names[g]) return g;
    }
    return -1;
}

namespace {

using yaml::MapReader;

void inRange(const MapReader& m, const std::string& key, double value, const PhysicalRange& range) {
    if (!range.contains(value)) m.fail(key, range.describe());
}

// Each component of a vector in the range.
void inRange(const MapReader& m, const std::string& key, const VECTOR3& value, const PhysicalRange& range) {
    for (double x : {value.x, value.y, value.z}) {
        if (!range.contains(x)) m.fail(key, "each component " + range.describe());
    }
}

// A group name, a group number or a list of them.
uint32_t parseGroups(const MapReader& m) {
    const MapReader::Entry* entry = m.find("group");
    // Without the key the mask is 0 and the thruster belongs to no group.
    if (!entry) return 0;
    const std::string key = m.keyPath("group");
    // Turns one item into a mask with a single bit set; itemKey lets an error point at the item
    // inside a list.
    auto one = [&](const YAML::Node& n, const std::string& itemKey) -> uint32_t {
        const std::string name = yaml::readText(m.file(), n, itemKey);
        int g = thrusterGroupByName(name);
        if (g < 0) {
            // A plain number is taken as the group number.
            int k = -1;
            const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), k);
            // The whole text must be a number within the group range. "3" gives bit 3, a mask of
            // 8, while "3x" stops before the end and is refused.
            if (error == std::errc() && end == name.data() + name.size() && k >= 0 && k < THGROUP_COUNT) g = k;
        }
        if (g < 0) yaml::fail(m.file(), n, itemKey, "unknown thruster group \"" + printable(name, 60) + "\"");
        return 1u << g;
    };
    if (!entry->value.IsSequence()) return one(entry->value, key);
    uint32_t mask = 0;
    const auto items = yaml::readList(m.file(), entry->value, key);
    // Joining by OR makes repeated groups harmless. A list of main and hover sets bits 0 and 2,
    // giving 5.
    for (std::size_t i = 0; i < items.size(); ++i) mask |= one(items[i], yaml::indexed(key, i));
    return mask;
}

// Scales a direction to length 1, so inputs need not be normalized. The negated test refuses a NaN
// length along with zero.
VECTOR3 unitOrFail(const MapReader& m, const std::string& key, const VECTOR3& v) {
    double n = Length(v);
    if (!(n > 0)) m.fail(key, "must not be a zero vector");
    return v / n;
}

std::vector<PortSpec> parsePorts(const MapReader& parent, const std::string& key) {
    std::vector<PortSpec> ports;
    const MapReader::Entry* section = parent.section(key);
    // A missing section means no ports, not an error.
    if (!section) return ports;
    const auto items = yaml::readList(parent.file(), section->value, parent.keyPath(key));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MapReader p(parent.file(), items[i], yaml::indexed(parent.keyPath(key), i), {"pos", "dir", "rot"});
        PortSpec s;
        s.posVessel = p.vector3("pos", {0, 0, 0});
        inRange(p, "pos", s.posVessel, ranges::kOffsetM);
        s.dirVessel = unitOrFail(p, "dir", p.vector3("dir", {0, 1, 0}));
        VECTOR3 rot = p.vector3("rot", {0, 0, 1});
        // Keep rot perpendicular to dir.
        rot = rot - s.dirVessel * Dot(rot, s.dirVessel);
        // Fails when rot was parallel to dir, as nothing is left after the projection. With dir
        // (0, 1, 0), a rot of (0, 1, 1) becomes (0, 0, 1); with dir (0, 0, 1) the default rot
        // vanishes, so such a port must give its own.
        s.rotVessel = unitOrFail(p, "rot", rot);
        ports.push_back(s);
    }
    return ports;
}

VesselClass readVesselClass(const std::string& name, const YAML::Node& node, const std::string& file) {
    const std::string path = "classes." + name;
    if (!node.IsMap()) yaml::fail(file, node, path, "a vessel class must be a map");
    const MapReader m(file, node, path,
                      {"mass", "propellant", "pmi", "size", "cog_elev", "isp", "landing_axis", "crash", "camera",
                       "drag_area", "friction", "thrusters", "docks", "attach", "description"});
    VesselClass k;
    k.name = name;
    // Read without a default, unlike the figures that follow.
    k.dryMassKg = m.number("mass");
    inRange(m, "mass", k.dryMassKg, ranges::kDryMassKg);
    k.propellantMaxKg = m.number("propellant", 0);
    inRange(m, "propellant", k.propellantMaxKg, ranges::kPropellantKg);
    k.pmiM2 = m.vector3("pmi", {1, 1, 1});
    inRange(m, "pmi", k.pmiM2, ranges::kPmiM2);
    k.sizeM = m.number("size", 1);
    inRange(m, "size", k.sizeM, ranges::kSizeM);
    k.cogElevM = m.number("cog_elev", 1);
    inRange(m, "cog_elev", k.cogElevM, ranges::kCogElevM);
    // Must be read before the thrusters, which fall back on it when they give no isp of their own.
    k.ispMps = m.number("isp", 3000);
    inRange(m, "isp", k.ispMps, ranges::kIspMps);
    const std::string axis = m.text("landing_axis", "y");
    if (axis != "y" && axis != "z") m.fail("landing_axis", "must be y or z");
    k.landingAxis = axis[0];
    // The defaults 3, 2 and 20 apply only to keys missing inside a crash section. Without the
    // section, the limits keep the values VesselClass starts with.
    if (const auto* section = m.section("crash")) {
        const MapReader crash(file, section->value, m.keyPath("crash"), {"vertical", "horizontal", "tilt"});
        k.crashVerticalMps = crash.number("vertical", 3);
        k.crashHorizontalMps = crash.number("horizontal", 2);
        k.crashTiltDeg = crash.number("tilt", 20);
        inRange(crash, "vertical", k.crashVerticalMps, ranges::kCrashSpeedMps);
        inRange(crash, "horizontal", k.crashHorizontalMps, ranges::kCrashSpeedMps);
        inRange(crash, "tilt", k.crashTiltDeg, ranges::kCrashTiltDeg);
    }
    k.cameraVessel = m.vector3("camera", {0, 0, 0});
    inRange(m, "camera", k.cameraVessel, ranges::kOffsetM);
    k.dragAreaM2 = m.number("drag_area", 0);
    inRange(m, "drag_area", k.dragAreaM2, ranges::kDragAreaM2);
    k.frictionMps2 = m.number("friction", 0.5);
    inRange(m, "friction", k.frictionMps2, ranges::kFrictionMps2);
    // The text is read but not kept in the class.
    m.text("description", "");

    if (const auto* section = m.section("thrusters")) {
        const auto items = yaml::readList(file, section->value, m.keyPath("thrusters"));
        for (std::size_t i = 0; i < items.size(); ++i) {
            const MapReader t(file, items[i], yaml::indexed(m.keyPath("thrusters"), i),
                              {"pos", "dir", "max", "isp", "group"});
            ThrusterSpec s;
            s.posVessel = t.vector3("pos", {0, 0, 0});
            inRange(t, "pos", s.posVessel, ranges::kOffsetM);
            s.dirVessel = unitOrFail(t, "dir", t.vector3("dir", {0, 0, 1}));
            s.maxN = t.number("max");
            inRange(t, "max", s.maxN, ranges::kThrustN);
            s.ispMps = t.number("isp", k.ispMps);
            inRange(t, "isp", s.ispMps, ranges::kIspMps);
            s.groups = parseGroups(t);
            // The order of the list is kept, and World::addVessel numbers the vessel's thrusters
            // by it.
            k.thrusters.push_back(s);
        }
    }
    k.docks = parsePorts(m, "docks");
    if (const auto* section = m.section("attach")) {
        // The two lists stay apart because a vessel hangs from a parent by a to_parent point and
        // carries children on its to_child points.
        const MapReader attach(file, section->value, m.keyPath("attach"), {"to_parent", "to_child"});
        k.attachToParent = parsePorts(attach, "to_parent");
        k.attachToChild = parsePorts(attach, "to_child");
    }
    return k;
}

}  // namespace

VesselClass parseVesselClass(const std::string& name, const YAML::Node& node, const std::string& file) {
    return yaml::guarded(file, [&] { return readVesselClass(name, node, file); });
}

}  // namespace vantor
