// The host's run loop. Its lifecycle is fixed and written down once, here:
//
//   set-up    world from the scenario (classes, bases, vessels, focus)
//             load modules (dlopen, callbacks by exported name)
//             init          vpcDLLInit / InitModule          every module, scenario order
//             viewport      vpcOpenRenderViewport            every module
//             focus         vpcFocusChanged(focus, null)     every module, when there is a focus vessel
//             displays      status lines, then open each scenario display
//   each host step
//             script        the actions due at this sim time, in file order
//             host step     runHostStep (HostStep.h), which the tests use too:
//               pre-step    vpcPreStep(simt, dt, mjd)        every module
//               physics     World::step, then the finite-state check
//               time-step   vpcTimestep(simt + dt, dt, mjd + dt/86400)  every module
//               displays    DisplaySystem::afterStep (refreshes, frames)
//             telemetry, progress, until conditions
//   tear-down (also when set-up or a step fails)
//             records, expectations and saved scenario are taken first
//             DisplaySystem::closeAll
//             vpcCloseRenderViewport         every module
//             vpcDLLExit / ExitModule        every module, reverse order
//             dlclose                        reverse order
//
// A scripted focus change calls World::setFocus, then vpcFocusChanged(new,
// old) on every module, then re-creates the open displays for the new vessel
// as a cockpit switch does. The first notification at
// start-up passes null as the old focus; with no vessel there is none.
#include "scenario/Runner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "InputError.h"
#include "NavModes.h"
#include "Printable.h"
#include "display/DisplaySystem.h"
#include "scenario/GoalWatch.h"
#include "scenario/HostStep.h"
#include "scenario/ModuleLoader.h"
#include "scenario/PassWatch.h"
#include "scenario/ScriptDispatch.h"

namespace vantor::scenario {

namespace {

constexpr unsigned kViewportWidth = 1280;  // the headless viewport modules are told about
constexpr unsigned kViewportHeight = 800;

int64_t toNs(double seconds) { return std::llround(seconds * 1e9); }

std::string formatTime(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", seconds);
    return buffer;
}

// Keeps World::current() pointing at the world for the life of a run.
class CurrentWorld {
public:
    explicit CurrentWorld(World& world) : previous_(World::current()) { World::setCurrent(&world); }
    ~CurrentWorld() { World::setCurrent(previous_); }
    CurrentWorld(const CurrentWorld&) = delete;
    CurrentWorld& operator=(const CurrentWorld&) = delete;

private:
    World* previous_;
};

// The modules and displays of a run, torn down in the fixed order whether
// the run ends normally or by an exception.
class Session {
public:
    Session(const Scenario& scenario, const std::filesystem::path& dir) {
        try {
            modules_ = std::make_unique<ModuleSet>(scenario.modules, dir);
        } catch (const std::runtime_error& error) {
            throw InputError(scenario.file.string(), scenario.modulesOrigin.line, "modules", error.what());
        }
    }
    ~Session() { tearDown(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void start(OBJHANDLE focus) {
        modules_->initAll();
        initialised_ = true;
        modules_->openViewport(kViewportWidth, kViewportHeight);
        viewportOpen_ = true;
        if (focus) modules_->focusChanged(focus, nullptr);
    }

    ModuleSet& modules() { return *modules_; }

    void tearDown() {
        if (!modules_) return;
        display::DisplaySystem::instance().closeAll();
        if (viewportOpen_) modules_->closeViewport();
        if (initialised_) modules_->exitAll();
        modules_->unloadAll();
        modules_.reset();
    }

private:
    std::unique_ptr<ModuleSet> modules_;
    bool initialised_ = false;
    bool viewportOpen_ = false;
};

class TelemetryFile {
public:
    TelemetryFile(const std::filesystem::path& path, double everyS) : everyNs_(toNs(everyS)) {
        if (path.empty()) return;
        out_.open(path, std::ios::binary | std::ios::trunc);
        if (!out_) throw InputError(path.string(), 0, "--telemetry", "cannot write the file");
        out_ << telemetryHeader();
        open_ = true;
    }

    // Samples at t = 0 and at every multiple of the interval the clock has passed.
    void sample(const World& world) {
        if (!open_ || world.simTimeNs() < nextNs_) return;
        for (OBJHANDLE vessel : world.vessels()) out_ << telemetryRow(world.simTime(), world.summarize(vessel));
        nextNs_ = (world.simTimeNs() / everyNs_ + 1) * everyNs_;
    }

    void close(const std::filesystem::path& path) {
        if (!open_) return;
        out_.close();
        if (!out_) throw InputError(path.string(), 0, "--telemetry", "writing the file failed");
    }

private:
    std::ofstream out_;
    int64_t everyNs_;
    int64_t nextNs_ = 0;
    bool open_ = false;
};

}  // namespace

bool untilHolds(const UntilCondition& u, const World& world) {
    if (world.simTime() < u.afterS) return false;
    if (u.kind == UntilCondition::Kind::AnyCrash) {
        for (const auto& e : world.events())
            if (e.crashed) return true;
        return false;
    }
    if (u.kind == UntilCondition::Kind::MfdShows) return display::DisplaySystem::instance().shows(u.slot, u.text);
    // Checked after every host step: the vessel's interface answers what is
    // asked, where a whole summary (orbit, attitude, horizon) would cost
    // more than the step itself. The figures are the summary's own.
    const VESSEL* vessel = vapiGetVesselInterface(world.findVessel(u.vessel));
    const bool landed = vessel && vessel->GroundContact();
    const double altM = vessel ? vessel->GetAltitude() : 0;
    switch (u.kind) {
        case UntilCondition::Kind::Landed:
            return landed;
        case UntilCondition::Kind::InFlight:
            return !landed;
        case UntilCondition::Kind::AltitudeBelow:
            return altM < u.valueM;
        case UntilCondition::Kind::AltitudeAbove:
            return altM > u.valueM;
        case UntilCondition::Kind::DistanceBelow: {
            const VesselSummary v = world.summarize(world.findVessel(u.vessel));
            const VesselSummary o = world.summarize(world.findVessel(u.other));
            VECTOR3 dr = v.rM - o.rM;
            if (v.body != o.body) vapiGetRelativePos(world.findVessel(u.vessel), world.findVessel(u.other), &dr);
            return Length(dr) < u.valueM;
        }
        case UntilCondition::Kind::AnyCrash:
        case UntilCondition::Kind::MfdShows:
            break;
    }
    return false;
}

namespace {

std::string untilText(const UntilCondition& u) {
    switch (u.kind) {
        case UntilCondition::Kind::Landed:
            return u.vessel + " landed";
        case UntilCondition::Kind::InFlight:
            return u.vessel + " in flight";
        case UntilCondition::Kind::AltitudeBelow:
            return u.vessel + " altitude below";
        case UntilCondition::Kind::AltitudeAbove:
            return u.vessel + " altitude above";
        case UntilCondition::Kind::DistanceBelow:
            return u.vessel + " distance to " + u.other + " below";
        case UntilCondition::Kind::AnyCrash:
            return "crash";
        case UntilCondition::Kind::MfdShows:
            return "display " + u.slotName + " shows \"" + u.text + "\"";
    }
    return "until";
}

class Loop {
public:
    Loop(const Scenario& scenario, const RunOptions& options, World& world, Session& session)
        : s_(scenario), options_(options), world_(world), session_(session) {}

    // Runs the due actions; gives the index of the next one still to come.
    void runDueActions() {
        const ScriptTargets targets{[this](OBJHANDLE to) { changeFocus(to); },
                                    [this](const ScriptAction& a) { return &vesselOf(a); }};
        while (next_ < s_.script.size() && s_.script[next_].atNs <= world_.simTimeNs()) {
            const ScriptAction& a = s_.script[next_++];
            const display::ActionResult result = applyScriptAction(world_, a, targets);
            if (!result.ok)
                message("t=" + formatTime(world_.simTime()) + " s: " + s_.file.string() + ":" +
                        std::to_string(a.origin.line) + ": " + a.describe() + " refused: " + result.message);
        }
    }

    std::size_t nextAction() const { return next_; }

    // Script text and module messages may hold control bytes; they reach
    // the terminal only as printable text.
    void message(const std::string& line) const {
        const std::string text = printable(line);
        if (options_.onMessage)
            options_.onMessage(text);
        else
            std::cerr << text << '\n';
    }

private:
    const Scenario& s_;
    const RunOptions& options_;
    World& world_;
    Session& session_;
    std::size_t next_ = 0;
    std::vector<std::unique_ptr<VESSEL>> interfaces_;

    VESSEL& vesselOf(const ScriptAction& a) {
        // The host's own interface object when it hands one out; else ours.
        OBJHANDLE handle = world_.findVessel(a.vessel);
        if (VESSEL* vessel = vapiGetVesselInterface(handle)) return *vessel;
        interfaces_.push_back(std::make_unique<VESSEL>(handle));
        return *interfaces_.back();
    }

    void changeFocus(OBJHANDLE to) {
        const OBJHANDLE from = world_.focus();
        if (to == from) return;
        world_.setFocus(to);
        session_.modules().focusChanged(to, from);
        display::DisplaySystem::instance().reopenForFocus();
    }
};

Progress progressOf(const World& world, double maxTimeS) {
    Progress p;
    p.simTimeS = world.simTime();
    p.maxTimeS = maxTimeS;
    p.warp = world.timeAcceleration();
    if (OBJHANDLE focus = world.focus()) {
        const VesselSummary v = world.summarize(focus);
        p.hasFocus = true;
        p.focus = v.name;
        p.focusAltM = v.altM;
        p.focusSpeedMps = v.speedMps;
        p.focusLanded = v.landed;
    }
    return p;
}

void writeReport(const nlohmann::json& report, const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw InputError(path.string(), 0, "--report", "cannot write the file");
    out << report.dump(1) << '\n';
    out.close();
    if (!out) throw InputError(path.string(), 0, "--report", "writing the file failed");
}

}  // namespace

RunResult runScenario(const Scenario& scenario, const RunOptions& options) {
    const auto wallStart = std::chrono::steady_clock::now();
    if (!(options.telemetryEverySeconds > 0) || !std::isfinite(options.telemetryEverySeconds))
        throw InputError("--telemetry-every", 0, "", "must be a positive number of seconds");
    if (!(options.frameEverySeconds > 0) || !std::isfinite(options.frameEverySeconds))
        throw InputError("--frame-every", 0, "", "must be a positive number of seconds");

    const double hostSteps = scenario.maxTimeS / scenario.stepS;
    if (hostSteps > kMaxHostSteps && !scenario.allowLong && !options.allowLong) {
        char figures[160];
        std::snprintf(figures, sizeof figures, "max_time %g s / step %g s is %.3g host steps, more than %.0e",
                      scenario.maxTimeS, scenario.stepS, hostSteps, kMaxHostSteps);
        throw InputError(scenario.file.string(), scenario.maxTimeOrigin.line, "run.max_time",
                         std::string(figures) +
                             " (days of wall time); shorten max_time or lengthen step, or allow it "
                             "with run: {allow_long: true} in the file or --allow-long on the command line");
    }

    World world;
    const CurrentWorld current(world);
    setUpWorld(scenario, world);

    auto& displays = display::DisplaySystem::instance();
    displays.reset();
    display::Options displayOptions;
    displayOptions.framesDir = options.framesDir;
    displayOptions.frameEvery = options.frameEverySeconds;
    displayOptions.refreshInterval = scenario.refreshS;
    displayOptions.dumpText = options.dumpText;
    // Pixels only where frames are written: the modules, the report and the
    // expectations see the same text either way, and rasterising each
    // refresh was most of a run's time.
    displayOptions.draw = !options.framesDir.empty();
    displays.configure(displayOptions);

    Session session(scenario, options.modulesDir ? *options.modulesDir : modulesDirectory());
    Loop loop(scenario, options, world, session);
    TelemetryFile telemetry(options.telemetryPath, options.telemetryEverySeconds);

    session.start(world.focus());
    for (const auto& status : scenario.status) displays.setStatusLines(status.slot, status.lines);
    for (const auto& d : scenario.displays) {
        const auto result = displays.open(d.slot, d.mode);
        const auto modes = displays.modeNames();
        if (!result.ok && std::find(modes.begin(), modes.end(), d.mode) == modes.end()) {
            // A mode no loaded module registers is a mistake in the file.
            std::string known;
            for (const auto& m : modes) known += (known.empty() ? "" : ", ") + m;
            throw InputError(
                scenario.file.string(), d.origin.line, d.origin.key,
                "unknown display mode \"" + d.mode + "\" (registered: " + (known.empty() ? "none" : known) + ")");
        }
        if (!result.ok)
            loop.message(scenario.file.string() + ":" + std::to_string(d.origin.line) + ": " + d.origin.key +
                         ": display " + d.mode + " not opened: " + result.message);
    }

    RunResult result;
    result.title = scenario.title;
    result.stopReason = "max_time";
    const int64_t maxNs = toNs(scenario.maxTimeS);
    auto lastProgress = std::chrono::steady_clock::now();
    // When each until condition began to hold without a break (none: it does not hold now).
    std::vector<std::optional<int64_t>> untilSinceNs(scenario.until.size());
    telemetry.sample(world);
    PassWatch passes(scenario);
    passes.sample(world);
    GoalWatch goal(scenario);
    const StepCallbacks callbacks = stepCallbacksOf(session.modules());
    while (world.simTimeNs() < maxNs) {
        loop.runDueActions();
        runHostStep(world, callbacks, displays);
        ++result.steps;
        telemetry.sample(world);
        passes.sample(world);
        goal.sample(world, scenario.goal && untilHolds(*scenario.goal, world));

        if (options.onProgress) {
            const auto now = std::chrono::steady_clock::now();
            if (std::chrono::duration<double>(now - lastProgress).count() >= options.progressEveryWallSeconds) {
                lastProgress = now;
                options.onProgress(progressOf(world, scenario.maxTimeS));
            }
        }
        bool stop = false;
        for (std::size_t i = 0; i < scenario.until.size(); ++i) {
            const UntilCondition& u = scenario.until[i];
            if (!untilHolds(u, world)) {
                untilSinceNs[i].reset();
                continue;
            }
            if (!untilSinceNs[i]) untilSinceNs[i] = world.simTimeNs();
            if (world.simTimeNs() - *untilSinceNs[i] >= toNs(u.forS)) {
                result.stopReason = untilText(u) + (u.forS > 0 ? " for " + formatTime(u.forS) + " s" : "");
                stop = true;
                break;
            }
        }
        if (stop) break;
        if (goal.afterGoalOver(world)) {
            result.stopReason = "goal reached and after_goal flown";
            break;
        }
    }
    if (options.onProgress) options.onProgress(progressOf(world, scenario.maxTimeS));

    // Results are taken while modules and displays are still there.
    result.simTimeS = world.simTime();
    result.events = world.events();
    for (OBJHANDLE vessel : world.vessels()) result.vessels.push_back(world.summarize(vessel));
    result.expectations = evaluateExpectations(scenario, world, &passes, &goal);
    result.goalTimeS = goal.reachedAtS();
    for (const VesselSummary& v : result.vessels)
        result.propellantAfterGoalKg.emplace_back(v.name, goal.propellantAfterGoalKg(world, v.name));
    if (!options.savePath.empty()) saveScenario(scenario, world, loop.nextAction(), options.savePath);
    telemetry.close(options.telemetryPath);
    result.wallTimeS = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    result.report = buildReport(scenario, result, world);
    session.tearDown();

    if (!options.reportPath.empty()) writeReport(result.report, options.reportPath);
    return result;
}

}  // namespace vantor::scenario
