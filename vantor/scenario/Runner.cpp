// The host's run loop. Set-up, focus changes and tear-down are the
// Session's (Session.h); each host step of a run:
//
//   script      the actions due at this sim time, in file order
//   host step   Session::step (held buttons, then runHostStep: pre-step,
//               physics, finite-state check, time-step, displays)
//   telemetry, pass watch, progress, until conditions
//
// At the end the records, expectations and saved scenario are taken while
// modules and displays are still there; then the Session tears down.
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
#include "scenario/Session.h"

namespace vantor::scenario {

namespace {

int64_t toNs(double seconds) { return std::llround(seconds * 1e9); }

std::string formatTime(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", seconds);
    return buffer;
}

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

    // What can be checked before the world is built: the output files.
    TelemetryFile telemetry(options.telemetryPath, options.telemetryEverySeconds);
    if (!options.savePath.empty()) checkSaveTarget(options.savePath);

    SessionOptions sessionOptions;
    sessionOptions.displays.framesDir = options.framesDir;
    sessionOptions.displays.frameEvery = options.frameEverySeconds;
    sessionOptions.displays.dumpText = options.dumpText;
    // Pixels only where frames are written: the modules, the report and the
    // expectations see the same text either way, and rasterising each
    // refresh was most of a run's time.
    sessionOptions.displays.draw = !options.framesDir.empty();
    sessionOptions.modulesDir = options.modulesDir;
    sessionOptions.onMessage = options.onMessage;
    Session session(scenario, sessionOptions);
    World& world = session.world();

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
    while (world.simTimeNs() < maxNs) {
        session.runDueActions();
        session.step();
        ++result.steps;
        telemetry.sample(world);
        passes.sample(world);
        goal.sample(world);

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
    if (!options.savePath.empty()) saveScenario(scenario, world, session.nextAction(), options.savePath);
    telemetry.close(options.telemetryPath);
    result.wallTimeS = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    result.report = buildReport(scenario, result, world);
    session.tearDown();

    if (!options.reportPath.empty()) writeReport(result.report, options.reportPath);
    return result;
}

}  // namespace vantor::scenario
