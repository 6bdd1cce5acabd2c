// Worker processes for the runs of a campaign: spawn, wait, time out,
// collect each report into a result line and record it at once.
#include "campaign/CampaignRunner.h"

#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX kill() is declared here, not in <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include "InputError.h"
#include "campaign/AtomicFile.h"
#include "campaign/CampaignDirectory.h"
#include "campaign/CampaignSummary.h"
#include "campaign/ResultsFile.h"

// Flies the runs of one slice of a campaign as child processes and turns each outcome into a JSON
// result line. runCampaign opens the output directory, which checks it and yields the lines
// recorded earlier, then hands both to a Pool. The pool draws and spawns runs up to the job limit,
// polls the children, and appends a line as each one ends, so the results file and the `recorded`
// map grow together. Once the pool is done, the lines are rewritten in run order and summarized.
// resultLine depends on its arguments alone, so it also serves runs for which no process was
// started.
extern char** environ;

namespace vantor::campaign {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Zero-padded to six digits so that directory names sort in run order: 42 gives "000042". A number
// of seven digits or more is printed whole, not cut.
std::string runName(int64_t run) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%06lld", static_cast<long long>(run));
    return buffer;
}

// Skips empty lines and cuts the one it finds to 500 characters, since the text ends up in the
// result line. A log that is absent or has only empty lines gives "".
std::string firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) return line.substr(0, 500);
    }
    return "";
}

// A refusal names the run's own scenario file first; grouping wants the
// message without it.
std::string withoutFile(const std::string& line) {
    // The first ": " after the file name ends the location, so "runs/000042/scenario.yaml:12: bad
    // value" becomes "bad value"; the colon before 12 has no space after it and is passed over. A
    // line without the file name, or without a ": " after it, comes back whole.
    const std::size_t at = line.find("scenario.yaml");
    if (at == std::string::npos) return line;
    std::size_t rest = line.find(": ", at);
    return rest == std::string::npos ? line : line.substr(rest + 2);
}

// The three names match the signals of stopSignal; another number, which the stopRequested
// callback may return, is written as "signal N".
std::string signalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "signal " + std::to_string(signal);
    }
}

// A run ended by one of these was stopped from outside (Ctrl-C, a cluster
// cancelling or requeuing the job): it has no result and is flown again
// when the campaign goes on.
bool stopSignal(int signal) { return signal == SIGINT || signal == SIGTERM || signal == SIGHUP; }

// A child in flight. The draw is kept because collect needs its run number and values for the
// result line after the child has ended.
struct Running {
    pid_t pid = 0;
    int64_t run = 0;
    Draw draw;
    Clock::time_point started;
};

// Starts `vantor run` on a run's scenario, its output into log.txt. The
// child has its own process group, so a Ctrl-C on the terminal reaches the
// runner alone, which then stops its runs; and it dies with the runner, so
// a killed campaign leaves no run behind that could write into a run
// directory flown again later.
pid_t spawnRun(const std::vector<std::string>& args, const std::string& log) {
    // The argument array is built before fork, because allocating memory in the child is not
    // async-signal-safe. The pointers refer into `args`, which therefore has to outlive the execve
    // call.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));  // NOLINT: execve's signature
    argv.push_back(nullptr);
    // Taken before the fork so that the child can tell whether its parent is still the runner.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // In the child: async-signal-safe calls only until execve.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that ends after prctl. If the runner died between fork
    // and prctl, the child has already been given another parent, and this comparison makes it
    // leave instead of flying on alone.
    if (getppid() != parent) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(out, STDERR_FILENO) < 0)
        _exit(127);
    execve(argv[0], argv.data(), environ);
    // Reached only when execve fails. _exit skips the exit handlers and stream buffers copied from
    // the runner, which would otherwise run or be written twice. The runner sees exit code 127,
    // which resultLine turns into status "error" with failure "error (exit 127)".
    _exit(127);
}

// Holds the children in flight and the counters shown as progress. It keeps references to the
// campaign, options, directory and appender, so these must outlive it. A child leaves running_
// only after it has been waited for.
class Pool {
public:
    Pool(const Campaign& c, const RunnerOptions& o, const CampaignDirectory& dir, ResultsAppender& results)
        : c_(c), o_(o), dir_(dir), results_(results) {}

    // Flies the runs of the slice not yet in `recorded`, adding each line
    // there as it is appended to the results file. Gives the signal that
    // stopped it, or 0.
    int run(const Slice& slice, std::map<int64_t, json>& recorded, Timing& timing) {
        const auto start = Clock::now();
        // Lines of earlier sessions go through the same count as new ones, so passed and declined
        // cover the same runs as `done` in the progress.
        for (const auto& [run, line] : recorded) count(line);
        int64_t next = slice.first;
        int stopped = 0;
        // Set one second back, beyond the 500 ms interval, so the first pass of the loop already
        // reports progress.
        auto lastProgress = Clock::now() - std::chrono::seconds(1);
        while (true) {
            if (!stopped && o_.stopRequested) stopped = o_.stopRequested();
            // Checked before the spawn loop, so nothing new is started once a stop is known,
            // whether it came from the callback or from a child ended by a stop signal in the
            // previous pass.
            if (stopped) break;
            while (next < slice.end && recorded.count(next)) ++next;
            // At least one slot is open even when jobs is 0 or negative; otherwise the loop would
            // wait forever with runs left. A spawn that records its line at once takes no slot, so
            // the loop goes straight on to the next run.
            while (next < slice.end && static_cast<int>(running_.size()) < std::max(1, o_.jobs)) {
                spawn(next++, recorded);
                while (next < slice.end && recorded.count(next)) ++next;
            }
            // Both conditions are needed: the last runs are still in flight after `next` has
            // reached the end of the slice.
            if (next >= slice.end && running_.empty()) break;
            bool reaped = false;
            // k moves on only past a child that is still flying. Erasing an ended one shifts its
            // successor into position k, which is then looked at next.
            for (std::size_t k = 0; k < running_.size();) {
                int status = 0;
                // WNOHANG returns 0 while the child is still running, so one slow run does not
                // keep the others from being collected.
                const pid_t done = waitpid(running_[k].pid, &status, WNOHANG);
                const double age = std::chrono::duration<double>(Clock::now() - running_[k].started).count();
                if (done == 0 && age <= c_.timeoutS) {
                    ++k;
                    continue;
                }
                RunExit exit;
                if (done == 0) {
                    // SIGKILL cannot be caught, so the blocking wait that follows is short. The
                    // status it fills in is not decoded: exit.signal stays 0, and the run is
                    // recorded as a timeout and not as killed by signal 9.
                    kill(running_[k].pid, SIGKILL);
                    waitpid(running_[k].pid, &status, 0);
                    exit.timedOut = true;
                } else if (WIFEXITED(status)) {
                    exit.exitCode = WEXITSTATUS(status);
                } else if (WIFSIGNALED(status)) {
                    exit.signal = WTERMSIG(status);
                }
                timing.runsWallS += age;
                if (stopSignal(exit.signal)) {
                    // No line is recorded, so the run stays missing and is flown again on resume.
                    // The loop still goes through the other children, so those that have already
                    // ended keep their results.
                    stopped = exit.signal;
                } else {
                    record(running_[k].run, collect(running_[k], exit), recorded);
                    ++flownNow_;
                }
                running_.erase(running_.begin() + static_cast<long>(k));
                reaped = true;
            }
            const auto now = Clock::now();
            if (o_.onProgress && (reaped || now - lastProgress > std::chrono::milliseconds(500))) {
                lastProgress = now;
                o_.onProgress(progress(recorded, slice, std::chrono::duration<double>(now - start).count()));
            }
            // Sleeps only when no child ended in this pass; after one has, the loop returns at
            // once to fill the free slot.
            if (!reaped && !running_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // After a normal end running_ is empty and this does nothing; after a stop it ends the
        // children still flying before the wall time is taken.
        stopAll();
        timing.campaignWallS = std::chrono::duration<double>(Clock::now() - start).count();
        return stopped;
    }

    // Covers an exception leaving run, for instance from writing a scenario: the children are
    // ended and waited for, and not left behind.
    ~Pool() { stopAll(); }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

private:
    const Campaign& c_;
    const RunnerOptions& o_;
    const CampaignDirectory& dir_;
    ResultsAppender& results_;
    std::vector<Running> running_;
    int64_t passed_ = 0, declined_ = 0, flownNow_ = 0;

    // Runs in flight when the campaign stops have no result: they are
    // ended and flown again when it goes on.
    void stopAll() {
        // All children are signalled before the first wait, so they end side by side. The waits
        // then reap them, which keeps them from staying as zombies.
        for (const auto& r : running_) kill(r.pid, SIGKILL);
        for (const auto& r : running_) waitpid(r.pid, nullptr, 0);
        running_.clear();
    }

    void count(const json& line) {
        passed_ += line.value("passed", false) ? 1 : 0;
        declined_ += line.value("status", "") == "declined" ? 1 : 0;
    }

    void record(int64_t run, json line, std::map<int64_t, json>& recorded) {
        // The line goes to the file before it enters the counters and the map, so progress does
        // not show a run that was not yet handed to the file. The move comes last because both
        // calls before it still read the line.
        results_.append(line);
        count(line);
        recorded[run] = std::move(line);
    }

    RunnerProgress progress(const std::map<int64_t, json>& recorded, const Slice& slice, double elapsedS) const {
        RunnerProgress p;
        p.done = static_cast<int64_t>(recorded.size());
        p.total = slice.end - slice.first;
        p.passed = passed_;
        p.declined = declined_;
        p.flownNow = flownNow_;
        p.elapsedS = elapsedS;
        return p;
    }

    std::filesystem::path dirOf(int64_t run) const { return dir_.path() / "runs" / runName(run); }

    // Ends in one of two ways: the run joins running_, or, when the draw is impossible or fork
    // fails, its line is recorded here and no child exists. flownNow_ does not count the second
    // kind.
    void spawn(int64_t run, std::map<int64_t, json>& recorded) {
        Running r;
        r.run = run;
        r.draw = drawRun(c_, run);
        if (!r.draw.error.empty()) {
            // An impossible draw is a refused start, flown by nobody.
            RunExit exit;
            // Exit code 2 is what resultLine reads as "refused", so the failure becomes "refused:
            // impossible draw: ..." and is grouped with the starts the program itself refuses.
            exit.exitCode = 2;
            record(run, resultLine(r.draw, exit, nullptr, "impossible draw: " + r.draw.error), recorded);
            return;
        }
        // Whatever a run stopped part way left here is not a result.
        const auto dir = dirOf(run);
        // A report.json left over from an earlier attempt would otherwise be read by collect as
        // the result of this one if the new run ended without writing its own.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        std::filesystem::create_directories(dir);
        YAML::Emitter emitter;
        // Seventeen significant digits are enough to read back the same double, so the child flies
        // exactly the drawn values.
        emitter.SetDoublePrecision(17);
        emitter << runScenario(c_, r.draw);
        writeFileAtomically(dir / "scenario.yaml", std::string(emitter.c_str()) + "\n");

        const std::string exe = o_.vantorExe.string();
        const std::vector<std::string> args = {exe,       "run",      (dir / "scenario.yaml").string(),
                                               "--quiet", "--report", (dir / "report.json").string()};
        // The timeout is measured from here, so it includes the time the process takes to start.
        r.started = Clock::now();
        r.pid = spawnRun(args, (dir / "log.txt").string());
        if (r.pid < 0) {
            RunExit exit;
            exit.exitCode = 127;
            record(run, resultLine(r.draw, exit, nullptr, "cannot start " + exe + ": " + std::strerror(errno)),
                   recorded);
            return;
        }
        running_.push_back(std::move(r));
    }

    // Called once the child has been reaped, so its files no longer change. A report that is
    // absent or not valid JSON, as a killed run may leave it, becomes null, which resultLine
    // treats as an error unless the exit was a timeout or a refusal.
    json collect(const Running& r, const RunExit& exit) {
        const auto dir = dirOf(r.run);
        json report = nullptr;
        std::ifstream in(dir / "report.json");
        if (in) {
            try {
                report = json::parse(in);
            } catch (const json::exception&) {
                report = nullptr;
            }
        }
        return resultLine(r.draw, exit, report, firstLine(dir / "log.txt"), c_.declines);
    }
};

}  // namespace

// The description stored as campaign.json. summarize takes title, fingerprint, seed and required
// pass rate from it, and derives the missing runs from `first` and `end`; mergeShards compares
// seed and fingerprint between shards.
json campaignMeta(const Campaign& c, int shardIndex, int shardCount) {
    json parameters = json::array();
    for (const auto& p : c.parameters) {
        // Indexed by the numeric value of the parameter's kind, so the order here must follow the
        // enum, and a kind added there needs a name here.
        static const char* kinds[] = {"uniform", "log_uniform", "normal", "choice"};
        json paths = json::array();
        for (const auto& t : p.targets) paths.push_back(t.path);
        parameters.push_back({{"name", p.name}, {"kind", kinds[static_cast<int>(p.kind)]}, {"paths", paths}});
    }
    const Slice slice = shardSlice(c.runs, shardIndex, shardCount);
    return {{"title", c.title},
            {"campaign", c.file.string()},
            {"campaign_file", std::filesystem::absolute(c.file).lexically_normal().string()},
            {"scenario", c.scenarioName},
            {"fingerprint", c.fingerprint},
            {"seed", c.seed},
            {"runs", c.runs},
            {"pass_rate", c.passRate},
            {"shard", {shardIndex, shardCount}},
            {"first", slice.first},
            {"end", slice.end},
            {"parameters", parameters}};
}

// Classifies a run in steps: status from exit and report, then figures from the report, then the
// failure text, and last a possible change from "failed" to "declined". The failure text is the
// key by which summarize groups runs, so it should not contain values that differ from run to run.
json resultLine(const Draw& draw, const RunExit& exit, const json& report, const std::string& logLine,
                const std::vector<std::string>& declines) {
    json line;
    line["run"] = draw.run;
    line["parameters"] = draw.values;
    const bool haveReport = report.is_object();
    // Exit code and report must agree: exit 1 with a report that says passed is still "failed",
    // and exit 0 without a report is an "error".
    line["passed"] = exit.exitCode == 0 && !exit.timedOut && haveReport && report.value("passed", false);
    std::string status = "passed";
    // Codes 0 and 1 both count as a flight that came to its end; whether it passed is decided
    // separately.
    const bool exitedNormally = exit.signal == 0 && (exit.exitCode == 0 || exit.exitCode == 1);
    if (exit.timedOut)
        status = "timeout";
    else if (exit.signal == 0 && exit.exitCode == 2)
        status = "refused";
    else if (!exitedNormally || !haveReport)
        status = "error";
    else if (!line["passed"].get<bool>())
        status = "failed";
    line["status"] = status;

    json touchdown = nullptr;
    json expectations = json::array();
    std::string focus;
    if (haveReport) {
        line["stop_reason"] = report.value("stop_reason", "");
        line["sim_time"] = report.value("sim_time", 0.0);
        focus = report.contains("focus") && report["focus"].is_string() ? report["focus"].get<std::string>() : "";
        for (const auto& e : report.value("expectations", json::array()))
            expectations.push_back({{"text", e.value("text", "")},
                                    {"value", e.contains("value") ? e["value"] : json(nullptr)},
                                    {"passed", e.value("passed", false)}});
        // The touchdown that matters: the first crash, else the focus vessel's last touchdown.
        for (const auto& e : report.value("events", json::array())) {
            if (e.value("type", "") != "touchdown") continue;
            // A crash ends the search and counts for any vessel, focus or not. Touchdowns without
            // a crash overwrite each other, which leaves the last one.
            if (e.value("crashed", false)) {
                touchdown = e;
                break;
            }
            if (focus.empty() || e.value("vessel", "") == focus) touchdown = e;
        }
        for (const auto& v : report.value("vessels", json::array())) {
            // Without a focus the first vessel in the report is taken; the break below keeps it to
            // one vessel.
            if (v.value("name", "") != focus && !focus.empty()) continue;
            line["delta_v"] = v.value("delta_v", 0.0);
            line["propellant_used"] = v.value("propellant_used", 0.0);
            line["final"] = {{"landed", v.value("landed", false)},
                             {"body", v.value("body", "")},
                             {"apoapsis_alt", v.contains("apoapsis_alt") ? v["apoapsis_alt"] : json(nullptr)},
                             {"periapsis_alt", v.contains("periapsis_alt") ? v["periapsis_alt"] : json(nullptr)},
                             {"inclination", v.value("inclination", 0.0)}};
            break;
        }
    }
    if (touchdown.is_object()) {
        touchdown.erase("type");
    }
    line["touchdown"] = touchdown;
    line["expectations"] = expectations;

    json failure = nullptr;
    if (status == "timeout")
        failure = "timeout (no result in the run's wall time)";
    else if (status == "error" && exit.exitCode == 3)
        failure = "error: a vessel's state stopped being finite";
    else if (status == "error")
        failure = exit.signal ? "error (signal " + std::to_string(exit.signal) + ")"
                              : "error (exit " + std::to_string(exit.exitCode) + ")";
    else if (status == "refused")
        failure = "refused: " + withoutFile(logLine);
    else if (status == "failed") {
        // A crash takes precedence over failed expectations, so crashed runs form one group
        // whatever else went wrong.
        if (touchdown.is_object() && touchdown.value("crashed", false)) {
            failure = "crash";
        } else {
            for (const auto& e : expectations) {
                if (!e["passed"].get<bool>()) {
                    // Only the first failed expectation names the failure; the line's expectations
                    // array still holds the others.
                    failure = "expectation failed: " + genericText(e["text"].get<std::string>());
                    break;
                }
            }
            if (failure.is_null()) failure = "failed";
        }
    }
    line["failure"] = failure;
    if (status != "passed" && !logLine.empty()) line["message"] = logLine;
    // What the program showed at the end: a declined start says why there.
    if (status == "failed" && haveReport && report.contains("displays")) {
        // The break after the first entry means that only one display's text is kept as the page.
        for (const auto& [slot, display] : report["displays"].items()) {
            line["page"] = display.value("text", json::array());
            break;
        }
    }
    // A crash stays a crash even if the page shows a decline. Otherwise the first page text
    // containing one of the phrases decides, with the phrases tried in their given order. `passed`
    // stays false, so a declined run still lowers the success rate.
    if (status == "failed" && failure != "crash" && line.contains("page") && line["page"].is_array()) {
        for (const auto& text : line["page"]) {
            if (!text.is_string()) continue;
            const std::string shown = text.get<std::string>();
            const auto decline = std::find_if(declines.begin(), declines.end(),
                                              [&](const std::string& d) { return shown.find(d) != std::string::npos; });
            if (decline == declines.end()) continue;
            line["status"] = "declined";
            line["failure"] = "declined: " + *decline;
            break;
        }
    }
    return line;
}

// The directory comes first, because its constructor takes the lock and rejects another campaign
// before anything is flown. A stopped campaign takes the same path to the end as a finished one,
// so it too gets ordered results and a summary.
json runCampaign(const Campaign& c, const RunnerOptions& o, Timing& timing) {
    const json meta = campaignMeta(c, o.shardIndex, o.shardCount);
    const CampaignDirectory dir(o.outDir, meta, o.resume);
    const Slice slice = shardSlice(c.runs, o.shardIndex, o.shardCount);
    std::map<int64_t, json> recorded = dir.recorded().byRun;
    const auto total = slice.end - slice.first;
    const auto before = static_cast<int64_t>(recorded.size());
    if (dir.recorded().droppedPartialLine && o.onMessage)
        o.onMessage("results.jsonl ended in a partial line (a write cut short); its run is flown again");
    dir.log(std::string(o.resume && before > 0 ? "resumed" : "started") + ": " + std::to_string(before) + " of " +
            std::to_string(total) + " runs recorded, " + std::to_string(total - before) + " to fly, -j " +
            std::to_string(o.jobs));
    int stopped = 0;
    {
        // The block destroys the pool and then the appender before writeResultsInOrder rewrites
        // the same results file.
        ResultsAppender results(dir.resultsFile(), dir.recorded().wholeBytes);
        Pool pool(c, o, dir, results);
        stopped = pool.run(slice, recorded, timing);
    }
    std::vector<json> lines;
    lines.reserve(recorded.size());
    // The map is ordered by run number, so the lines come out in run order and not in the order in
    // which the runs happened to end. They are moved out, so `recorded` is not to be read after
    // this.
    for (auto& [run, line] : recorded) lines.push_back(std::move(line));
    writeResultsInOrder(dir.resultsFile(), lines);
    json summary = summarize(meta, lines);
    summary["timing"] = {
        {"jobs", o.jobs}, {"campaign_wall_s", timing.campaignWallS}, {"runs_wall_s", timing.runsWallS}};
    // The key is present only after a stop; summaryText tests for it to name the signal beside the
    // missing runs.
    if (stopped) summary["stopped"] = signalName(stopped);
    writeSummary(o.outDir, summary);
    const auto missing = summary.value("missing", int64_t{0});
    dir.log((stopped ? "stopped by " + signalName(stopped) : std::string("finished")) + ": " +
            std::to_string(lines.size()) + " of " + std::to_string(total) + " runs recorded" +
            (missing > 0 ? ", " + std::to_string(missing) + " missing" : ""));
    return summary;
}

}  // namespace vantor::campaign
