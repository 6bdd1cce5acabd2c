// A scenario as read from its YAML file: what the world holds at the start,
// which modules and displays run, the script of timed actions, when the run
// stops and what must hold at its end.
//
// Every element remembers the line it came from so that an error found later
// (an unknown class once the world is loaded, a refused action at run time)
// still names file, line and key. The original YAML nodes of classes, bases,
// script actions, expectations and the run block are kept so that a saved
// scenario writes them back unchanged.
#pragma once

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "GravityModel.h"
#include "VantorTypes.h"
#include "WorldSetup.h"
#include "scenario/PilotAction.h"

namespace vantor::scenario {

// Where something was written: 1-based line and the key path ("vessels[1].orbit.a").
struct Origin {
    int line = 0;
    std::string key;
};

struct ClassEntry {
    std::string name;
    YAML::Node node;
    Origin origin;
};

// A base placed a ground distance and bearing away from another one (the
// other base's body; resolved when the world is set up, as it needs the
// body's radius).
struct BaseFrom {
    std::string base;
    double distanceM = 0;
    double bearingDeg = 0;  // from north, clockwise
};

struct BaseEntry {
    BaseSpec spec;
    std::optional<BaseFrom> from;
    YAML::Node node;
    Origin origin;
};

struct VesselEntry {
    VesselSpec spec;
    Origin origin;             // the vessel entry
    Origin classOrigin;        // its `class:` key
    Origin placementOrigin;    // its placement key (orbit, state, ...)
    YAML::Node placementNode;  // written back for docked and attached vessels
    std::string placementKey;  // "orbit", "state", "surface", "landed", "docked", "attached"
};

struct DisplayEntry {
    int slot = 0;
    std::string slotName;
    std::string mode;
    Origin origin;
};

struct StatusEntry {
    int slot = 0;
    std::string slotName;
    std::vector<std::string> lines;
};

// One timed action of the script: the pilot's action and when it is due.
struct TimedAction {
    double atS = 0;    // sim time the action is due
    int64_t atNs = 0;  // the same on the host's integer clock
    Origin origin;
    YAML::Node node;
    PilotAction action;
};

// A condition that ends the run early.
struct UntilCondition {
    enum class Kind { Landed, InFlight, AltitudeBelow, AltitudeAbove, DistanceBelow, AnyCrash, MfdShows };
    Kind kind = Kind::Landed;
    std::string vessel;
    std::string other;     // DistanceBelow
    double valueM = 0;     // altitude or distance, m
    int slot = 0;          // MfdShows
    std::string slotName;  // MfdShows
    std::string text;      // MfdShows
    double forS = 0;       // the condition must hold this long, s of sim time
    double afterS = 0;     // the condition counts only from this sim time on, s
    Origin origin;
};

// One checked statement of the `expect:` list. A single list entry may hold
// several (landed, pad and touchdown speed of one vessel); each is its own
// check with its own measured value and verdict.
struct Check {
    enum class Kind {
        Landed,
        Pad,
        MaxTouchdownSpeed,
        MaxTouchdownVertical,
        MaxTouchdownHorizontal,
        NoCrash,
        ApoapsisAlt,
        PeriapsisAlt,
        Inclination,
        DistanceTo,
        RelativeSpeedTo,
        PlaneAngleTo,
        DeltaVBelow,
        MfdShows,
        PassOver,
        DeltaVAbove,
        PropellantAfterGoal
    };
    Kind kind = Kind::Landed;
    std::string vessel;
    std::string other;  // distance_to, relative_speed_to, plane_angle_to
    bool wantLanded = true;
    std::string base;       // pad, pass_over
    int pad = 0;            // from 1
    double lo = 0, hi = 0;  // ranges; `below` and `within M` set hi, `above` sets lo
    int slot = 0;           // mfd shows
    std::string slotName;
    std::string text;  // mfd shows
    Origin origin;

    std::string describe() const;
};

struct ExpectEntry {
    std::vector<Check> checks;
    YAML::Node node;
};

struct Scenario {
    std::filesystem::path file;  // as given; "<demo>" for the built-in one
    std::string title;
    double startMjd = 51544.5;
    double stepS = 0.02;
    GravityModel gravity = GravityModel::TwoBody;
    std::vector<ClassEntry> classes;
    bool builtinBases = true;
    std::vector<BaseEntry> bases;
    std::vector<VesselEntry> vessels;
    std::string focus;  // empty: the first vessel
    Origin focusOrigin;
    std::vector<std::string> modules;
    Origin modulesOrigin;
    std::vector<DisplayEntry> displays;
    std::vector<StatusEntry> status;
    double refreshS = 1.0;
    std::vector<TimedAction> script;    // sorted by time, file order within a time
    std::vector<UntilCondition> until;  // any of them ends the run
    // The run's goal (run.goal): the moment it first holds is when the
    // program under test has done its work; run.after_goal (s, 0: none)
    // ends the run that long after it.
    std::optional<UntilCondition> goal;
    double afterGoalS = 0;
    double maxTimeS = 60.0;
    Origin maxTimeOrigin;
    bool allowLong = false;  // run.allow_long: more than kMaxHostSteps steps
    YAML::Node runNode;
    std::vector<ExpectEntry> expect;
};

// The vessel a docked or attached vessel joins; null for other placements.
inline const std::string* joinTarget(const VesselSpec& spec) {
    if (const auto* d = std::get_if<DockedPlacement>(&spec.placement)) return &d->to;
    if (const auto* a = std::get_if<AttachedPlacement>(&spec.placement)) return &a->to;
    return nullptr;
}

// A run of more host steps than this (max_time / step) takes days of wall
// time and is refused unless asked for (run.allow_long, --allow-long).
inline constexpr double kMaxHostSteps = 1e9;

// Files larger than this are refused before they are parsed.
inline constexpr std::uintmax_t kMaxScenarioBytes = std::uintmax_t{16} * 1024 * 1024;

// Reads and checks a scenario file. Throws InputError naming file, line and key.
Scenario loadScenario(const std::filesystem::path& file);
// The same from text in memory; `name` stands for the file in messages.
Scenario parseScenario(const std::string& text, const std::string& name);

// The built-in demo scenario's text.
const std::string& demoScenarioText();

}  // namespace vantor::scenario
