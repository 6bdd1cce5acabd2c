// The JSON report of a run and the telemetry CSV rows.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "NavModes.h"
#include "display/DisplaySystem.h"
#include "scenario/Runner.h"

namespace vantor::scenario {

namespace {

using nlohmann::json;

// Non-finite figures (the apoapsis of an open orbit, a value nothing could
// measure) are written as null.
json numberOrNull(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }
// The components are not passed through numberOrNull; the JSON library itself writes a non-finite
// number as null when the report is dumped.
json vector(const VECTOR3& v) { return json::array({v.x, v.y, v.z}); }
json textOrNull(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

// Names of the navigation modes a vessel has on.
json navmodesOf(const World& world, const std::string& vessel) {
    // Starts as an empty array, so a name the world does not know gives [] just as a vessel with
    // no mode on does, never null.
    json modes = json::array();
    if (const Vessel* v = world.state().vessel(vessel))
        for (int mode = NAVMODE_KILLROT; mode <= NAVMODE_HOLDALT; ++mode)
            if (navmodeActive(*v, mode)) modes.push_back(navmodeName(mode));
    return modes;
}

// Shortest text that reads back to the same double: rows are exact and repeatable.
std::string csvNumber(double value) {
    // An empty field keeps its commas, so the later columns of the row stay in place.
    if (!std::isfinite(value)) return "";
    char buffer[40];
    // to_chars ignores the locale, so the decimal sign cannot turn into a comma and split the
    // field. It writes no terminating zero, hence the string is built from the two pointers. The
    // shortest form of a double needs at most 24 characters, which fits the buffer.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

// Quotes a field only when a comma, quote or line break would upset the row, and doubles the
// quotes inside it: 5" pad becomes "5"" pad", while Eagle stays bare.
std::string csvText(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

// True for an empty list as well, so a scenario without expectations passes and exitStatus gives
// 0.
bool RunResult::allPassed() const {
    return std::all_of(expectations.begin(), expectations.end(), [](const auto& e) { return e.passed; });
}

// Reads the world and the display records live, beside the figures already in the result, so it
// must run before the session is torn down. Everything it takes from the result, wall time and
// goal time included, has to be filled in first.
json buildReport(const Scenario& scenario, const RunResult& result, const World& world) {
    json report;
    report["scenario"] = result.title;
    report["file"] = scenario.file.string();
    report["sim_time"] = result.simTimeS;
    report["wall_time"] = result.wallTimeS;
    report["steps"] = result.steps;
    report["stop_reason"] = result.stopReason;
    report["goal_time"] = numberOrNull(result.goalTimeS);
    const OBJHANDLE focus = world.focus();
    report["focus"] = focus ? json(world.summarize(focus).name) : json(nullptr);

    // Declared as an array so that a run without touchdowns reports [] and not null, which a
    // default json would give.
    json events = json::array();
    for (const auto& e : result.events) {
        events.push_back({{"type", "touchdown"},
                          {"t", e.t},
                          {"vessel", e.vessel},
                          {"body", e.body},
                          {"lng", e.lngDeg},
                          {"lat", e.latDeg},
                          {"base", textOrNull(e.base)},
                          {"pad", e.pad > 0 ? json(e.pad) : json(nullptr)},
                          {"pad_distance", numberOrNull(e.padDistanceM)},
                          {"vertical_speed", e.verticalSpeedMps},
                          {"horizontal_speed", e.horizontalSpeedMps},
                          {"tilt", e.tiltDeg},
                          {"crashed", e.crashed}});
    }
    report["events"] = events;

    json vessels = json::array();
    // Looks the vessel up by name in the pairs the run collected. A missing name and a non-finite
    // figure both end as null.
    auto afterGoal = [&](const std::string& name) {
        for (const auto& [vessel, kg] : result.propellantAfterGoalKg)
            if (vessel == name) return numberOrNull(kg);
        return json(nullptr);
    };
    for (const auto& v : result.vessels) {
        vessels.push_back({{"name", v.name},
                           {"class", v.className},
                           {"body", v.body},
                           {"landed", v.landed},
                           {"base", textOrNull(v.base)},
                           {"pad", v.pad > 0 ? json(v.pad) : json(nullptr)},
                           {"lng", v.lngDeg},
                           {"lat", v.latDeg},
                           {"alt", v.altM},
                           {"r", vector(v.rM)},
                           {"v", vector(v.vMps)},
                           {"apoapsis_alt", numberOrNull(v.apoapsisAltM)},
                           {"periapsis_alt", numberOrNull(v.periapsisAltM)},
                           {"inclination", v.inclinationDeg},
                           {"mass", v.massKg},
                           {"propellant", v.propellantKg},
                           {"propellant_used", v.propellantUsedKg},
                           {"propellant_after_goal", afterGoal(v.name)},
                           {"delta_v", v.deltaVUsedMps},
                           {"crashed", v.crashed},
                           {"navmodes", navmodesOf(world, v.name)}});
    }
    report["vessels"] = vessels;

    // Keyed by slot name, so a second record with the same name would replace the first; with no
    // records it stays {}.
    json displays = json::object();
    for (const auto& record : display::DisplaySystem::instance().records()) {
        // Both arrays are filled from the same items in the same order: text[i] is the string of
        // items[i], which adds its position.
        json text = json::array();
        json items = json::array();
        for (const auto& item : record.items) {
            text.push_back(item.text);
            items.push_back({{"x", item.x}, {"y", item.y}, {"text", item.text}});
        }
        displays[record.slotName] = {{"mode", record.mode}, {"text", text}, {"items", items}};
    }
    report["displays"] = displays;
    report["debug_string"] = display::DisplaySystem::instance().debugString();

    json expectations = json::array();
    for (const auto& e : result.expectations)
        expectations.push_back({{"text", e.text}, {"value", numberOrNull(e.value)}, {"passed", e.passed}});
    report["expectations"] = expectations;
    report["passed"] = result.allPassed();
    return report;
}

// The 21 columns here must match the order in which telemetryRow adds its fields; nothing checks
// the two against each other.
std::string telemetryHeader() {
    return "t,vessel,body,lng_deg,lat_deg,alt_m,speed_m_s,vertical_speed_m_s,ground_speed_m_s,pitch_deg,heading_deg,"
           "bank_deg,mass_kg,propellant_kg,main_level,hover_level,landed,camera_x,camera_y,camera_z,dyn_pressure_pa\n";
}

// Builds one line in header order: time, two names, thirteen figures, the landed flag, then four
// more figures.
std::string telemetryRow(double simTimeS, const VesselSummary& v) {
    std::string row = csvNumber(simTimeS);
    // Puts the comma before each field, so the time stands first without one and the row ends
    // without a trailing comma.
    auto add = [&](const std::string& field) {
        row += ',';
        row += field;
    };
    add(csvText(v.name));
    add(csvText(v.body));
    for (double value : {v.lngDeg, v.latDeg, v.altM, v.speedMps, v.verticalSpeedMps, v.groundSpeedMps, v.pitchDeg,
                         v.headingDeg, v.bankDeg, v.massKg, v.propellantKg, v.mainLevel, v.hoverLevel})
        add(csvNumber(value));
    add(v.landed ? "1" : "0");
    for (double value : {v.cameraOffsetM.x, v.cameraOffsetM.y, v.cameraOffsetM.z, v.dynPressurePa})
        add(csvNumber(value));
    row += '\n';
    return row;
}

}  // namespace vantor::scenario
