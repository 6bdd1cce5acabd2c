// Running a scenario: the world from the file, the modules, the script, the
// host step loop, then the expectations, the report, telemetry and the saved
// scenario. The `vantor` command is a thin shell around runScenario.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "World.h"
#include "scenario/Scenario.h"

namespace vantor::scenario {

class GoalWatch;
class PassWatch;

// What a progress display shows; sent a few times per second of wall time.
struct Progress {
    double simTimeS = 0;
    double maxTimeS = 0;
    bool hasFocus = false;
    std::string focus;
    double focusAltM = 0;
    double focusSpeedMps = 0;
    bool focusLanded = false;
    double warp = 1;
};

struct RunOptions {
    std::filesystem::path framesDir;  // empty: no frames
    double frameEverySeconds = 1.0;
    bool dumpText = false;
    std::filesystem::path telemetryPath;  // empty: no telemetry
    double telemetryEverySeconds = 1.0;
    std::filesystem::path reportPath;                 // empty: no report file
    std::filesystem::path savePath;                   // empty: nothing saved
    std::optional<std::filesystem::path> modulesDir;  // default modulesDirectory()
    double progressEveryWallSeconds = 0.1;
    std::function<void(const Progress&)> onProgress;
    // Refused script actions and other notes of the run, one line each.
    // Without a handler they go to standard error.
    std::function<void(const std::string&)> onMessage;
    // Runs of more than kMaxHostSteps host steps are refused unless allowed
    // here or by the scenario's run.allow_long.
    bool allowLong = false;
};

struct ExpectationResult {
    std::string text;
    double value = 0;  // NaN when nothing could be measured
    bool passed = false;
};

// The implicit move is noexcept member by member; the exception check follows
// a throw it cannot rule out inside the JSON library's own move.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct RunResult {
    std::string title;
    double simTimeS = 0;
    double wallTimeS = 0;
    int64_t steps = 0;
    std::string stopReason;  // "max_time" or the until condition that held
    std::vector<TouchdownEvent> events;
    std::vector<VesselSummary> vessels;
    std::vector<ExpectationResult> expectations;
    // Sim time run.goal was reached (NaN: not reached, or no goal) and the
    // propellant each vessel spent after it, kg.
    double goalTimeS = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::pair<std::string, double>> propellantAfterGoalKg;
    nlohmann::json report;

    bool allPassed() const;
    // 0 when every expectation holds, 1 when one fails.
    int exitStatus() const { return allPassed() ? 0 : 1; }
};

// Runs a scenario to its end. Throws InputError for a scenario the world
// refuses (unknown class, body, base, pad, module ...) and for output files
// that cannot be written, RunError when a vessel's state turns non-finite.
RunResult runScenario(const Scenario& scenario, const RunOptions& options = {});

// Puts the scenario's classes, bases and vessels into the world and sets the
// focus. Throws InputError naming the scenario line.
void setUpWorld(const Scenario& scenario, World& world);

// The checks of the scenario against the world's present state; pass_over
// checks take their figure from `passes` and propellant_after_goal checks
// from `goal`, which watched the run (without them they are not measured
// and fail).
std::vector<ExpectationResult> evaluateExpectations(const Scenario& scenario, const World& world,
                                                    const PassWatch* passes = nullptr, const GoalWatch* goal = nullptr);

// Whether a run.until (or run.goal) condition holds in the world now (its
// for: is the caller's).
bool untilHolds(const UntilCondition& condition, const World& world);

// Builds the report of a finished run (result fields filled, report empty).
nlohmann::json buildReport(const Scenario& scenario, const RunResult& result, const World& world);

// Writes the world's present state as a scenario that loadScenario reads
// again: vessels at their present state, the script still to come, the run
// time left and each open display's mode and status lines.
void saveScenario(const Scenario& scenario, const World& world, std::size_t nextAction,
                  const std::filesystem::path& file);

// Refuses a save target that could not be written when the run ends: a
// folder that is missing or not writable, or a path that names a folder.
// Checked when a run starts, so that a long flight is not lost at its end.
// Throws InputError.
void checkSaveTarget(const std::filesystem::path& file);

// Telemetry CSV: the header row and one row per vessel.
std::string telemetryHeader();
std::string telemetryRow(double simTimeS, const VesselSummary& vessel);

}  // namespace vantor::scenario
