// `vantor list`: the catalogue as JSON, and the plain listing printed from it.
#include "ListCommand.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "Printable.h"
#include "scenario/ModuleLoader.h"

namespace vantor::cli {

namespace {

using nlohmann::json;

constexpr double kPi = 3.14159265358979323846;
// Degrees in one radian: the world keeps body angles in radians, the catalogue gives degrees.
constexpr double kDeg = 180 / kPi;
// Thruster groups of the engines, as numbered in the data files.
constexpr int kMainGroup = 0, kRetroGroup = 1, kHoverGroup = 2;

json vectorJson(const VECTOR3& v) { return json::array({v.x, v.y, v.z}); }

// Keeps the order of the ports, as their place in the array is the index, from 0, that the listing
// speaks of.
json portsJson(const std::vector<PortSpec>& ports) {
    json out = json::array();
    for (const auto& p : ports)
        out.push_back(
            {{"pos", vectorJson(p.posVessel)}, {"dir", vectorJson(p.dirVessel)}, {"rot", vectorJson(p.rotVessel)}});
    return out;
}

// A thruster's groups are a bit mask, bit n for group n, so one in several groups counts in full
// for each: a mask of 5 (bits 0 and 2) adds its thrust to both main and hover.
double groupThrustN(const VesselClass& k, int group) {
    double sum = 0;
    for (const auto& t : k.thrusters)
        if (t.groups & (1u << group)) sum += t.maxN;
    return sum;
}

// Builds one entry of "classes", which printCatalogue reads back by the same keys. ispMps is an
// exhaust velocity in m/s, so no gravity factor enters delta_v: 1000 kg dry, 1000 kg of propellant
// and 3000 m/s give 3000 * ln 2, about 2079 m/s. The dry mass must be above zero, as it divides
// here.
json classJson(const VesselClass& k) {
    const double fullKg = k.dryMassKg + k.propellantMaxKg;
    return {
        {"name", k.name},
        {"mass", k.dryMassKg},
        {"propellant", k.propellantMaxKg},
        {"full_mass", fullKg},
        // What a full tank gives at the class's exhaust velocity (the rocket equation).
        {"delta_v", k.ispMps * std::log(fullKg / k.dryMassKg)},
        {"isp", k.ispMps},
        {"thrust",
         {{"main", groupThrustN(k, kMainGroup)},
          {"retro", groupThrustN(k, kRetroGroup)},
          {"hover", groupThrustN(k, kHoverGroup)}}},
        {"size", k.sizeM},
        {"cog_elev", k.cogElevM},
        {"pmi", vectorJson(k.pmiM2)},
        {"landing_axis", std::string(1, k.landingAxis)},
        {"crash", {{"vertical", k.crashVerticalMps}, {"horizontal", k.crashHorizontalMps}, {"tilt", k.crashTiltDeg}}},
        {"drag_area", k.dragAreaM2},
        {"friction", k.frictionMps2},
        {"camera", vectorJson(k.cameraVessel)},
        {"docks", portsJson(k.docks)},
        {"attach", {{"to_parent", portsJson(k.attachToParent)}, {"to_child", portsJson(k.attachToChild)}}}};
}

// Names come from data files: printed with control characters made visible.
std::string text(const json& value) { return printable(value.get<std::string>()); }

}  // namespace

// Collects the world's bodies, bases and classes and the modules found in the directory into one
// object, with angles in degrees. The plain listing is printed from it, so a key or type changed
// here must be changed in printCatalogue as well.
json catalogueJson(const World& world, const std::filesystem::path& modulesDir) {
    json bodies = json::array();
    for (const auto& b : world.bodies()) {
        // A body without a parent gets null, not an empty string, and the listing shows it as "-".
        bodies.push_back({{"name", b.name},
                          {"parent", b.parent.empty() ? json(nullptr) : json(b.parent)},
                          {"mass", b.massKg},
                          {"gm", b.gm},
                          {"radius", b.radiusM},
                          {"rotation_period", b.rotationPeriodS},
                          {"obliquity", b.obliquityRad * kDeg},
                          {"theta", b.thetaRad * kDeg},
                          {"rotation_angle", b.rotationAngleAtJ2000Rad * kDeg},
                          {"atmosphere", b.atmosphere}});
    }
    json bases = json::array();
    for (const auto& b : world.bases()) {
        json pads = json::array();
        for (const auto& p : b.pads) pads.push_back({{"lng", p.lngDeg}, {"lat", p.latDeg}, {"radius", p.radiusM}});
        bases.push_back({{"name", b.name}, {"body", b.body}, {"lng", b.lngDeg}, {"lat", b.latDeg}, {"pads", pads}});
    }
    json classes = json::array();
    for (const auto& k : world.classes()) classes.push_back(classJson(k));
    return {{"bodies", bodies},
            {"bases", bases},
            {"classes", classes},
            {"modules", scenario::findModules(modulesDir)},
            {"modules_dir", modulesDir.string()}};
}

// Reads the entries without checking for them: operator[] on a const object requires that the key
// exists, and get throws when the type does not fit. The catalogue must therefore have the shape
// that catalogueJson gives it.
void printCatalogue(const json& catalogue) {
    std::printf("Bodies (rotation angle at MJD 51544.5):\n");
    std::printf("  %-10s %-8s %12s %12s %14s %9s %9s %9s  %s\n", "name", "parent", "mass kg", "radius m",
                "rot. period s", "obl. deg", "theta deg", "angle deg", "atmosphere");
    for (const auto& b : catalogue["bodies"]) {
        // The widths repeat those of the heading; a longer name is not cut but pushes its row to
        // the right. The strings behind c_str() are temporaries that last until the printf call is
        // complete.
        std::printf("  %-10s %-8s %12.5g %12.6g %14.6g %9.3f %9.3f %9.3f  %s\n", text(b["name"]).c_str(),
                    b["parent"].is_null() ? "-" : text(b["parent"]).c_str(), b["mass"].get<double>(),
                    b["radius"].get<double>(), b["rotation_period"].get<double>(), b["obliquity"].get<double>(),
                    b["theta"].get<double>(), b["rotation_angle"].get<double>(),
                    b["atmosphere"].get<bool>() ? "yes" : "no");
    }
    std::printf("Bases:\n");
    for (const auto& b : catalogue["bases"]) {
        // A negative longitude or latitude keeps its minus sign before E or N.
        std::printf("  %s (%s) %.4f E %.4f N, %zu pads\n", text(b["name"]).c_str(), text(b["body"]).c_str(),
                    b["lng"].get<double>(), b["lat"].get<double>(), b["pads"].size());
        // Pads are numbered from 1 here, unlike docking ports and attachment points.
        int index = 1;
        for (const auto& p : b["pads"])
            std::printf("    pad %d: %.5f E %.5f N\n", index++, p["lng"].get<double>(), p["lat"].get<double>());
    }
    std::printf(
        "Vessel classes (delta-v of a full tank at the class's exhaust velocity; thrust of each engine\n"
        "group; the landing axis points down when landed; docking ports and attachment points count\n"
        "from 0):\n");
    std::printf("  %-14s %7s %7s %6s %8s %7s %8s %8s %8s %4s %5s %s\n", "name", "dry kg", "tank kg", "size m",
                "exh. m/s", "dv m/s", "main kN", "retro kN", "hover kN", "axis", "docks", "attach parent/child");
    for (const auto& k : catalogue["classes"]) {
        const auto& thrust = k["thrust"];
        // Thrust is kept in newtons and divided by 1000 for the kN columns; the last three figures
        // count docks and the attachment points to a parent and to a child.
        std::printf("  %-14s %7.0f %7.0f %6.3g %8.0f %7.0f %8.4g %8.4g %8.4g %4s %5zu %zu/%zu\n",
                    text(k["name"]).c_str(), k["mass"].get<double>(), k["propellant"].get<double>(),
                    k["size"].get<double>(), k["isp"].get<double>(), k["delta_v"].get<double>(),
                    thrust["main"].get<double>() / 1000, thrust["retro"].get<double>() / 1000,
                    thrust["hover"].get<double>() / 1000, text(k["landing_axis"]).c_str(), k["docks"].size(),
                    k["attach"]["to_parent"].size(), k["attach"]["to_child"].size());
    }
    std::printf("Modules in %s:\n", text(catalogue["modules_dir"]).c_str());
    for (const auto& m : catalogue["modules"]) std::printf("  %s\n", text(m).c_str());
}

}  // namespace vantor::cli
