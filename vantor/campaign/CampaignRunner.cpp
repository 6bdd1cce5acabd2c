// Worker processes for the runs of a campaign: spawn, wait, time out,
// collect each report into a result line.
#include "campaign/CampaignRunner.h"

#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX kill() is declared here, not in <csignal>
#include <spawn.h>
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
#include "campaign/CampaignSummary.h"

extern char** environ;

namespace vantor::campaign {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

std::string runName(int64_t run) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%06lld", static_cast<long long>(run));
    return buffer;
}

void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw InputError(file.string(), 0, "", "cannot write the file");
}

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
    const std::size_t at = line.find("scenario.yaml");
    if (at == std::string::npos) return line;
    std::size_t rest = line.find(": ", at);
    return rest == std::string::npos ? line : line.substr(rest + 2);
}

struct Running {
    pid_t pid = 0;
    int64_t run = 0;
    Draw draw;
    Clock::time_point started;
};

class Pool {
public:
    Pool(const Campaign& c, const RunnerOptions& o) : c_(c), o_(o) {}

    std::vector<json> run(const Slice& slice, Timing& timing) {
        const auto start = Clock::now();
        std::map<int64_t, json> lines;
        int64_t next = slice.first, passed = 0;
        auto lastProgress = Clock::now() - std::chrono::seconds(1);
        while (next < slice.end || !running_.empty()) {
            while (next < slice.end && static_cast<int>(running_.size()) < std::max(1, o_.jobs)) spawn(next++, lines);
            bool reaped = false;
            for (std::size_t k = 0; k < running_.size();) {
                int status = 0;
                const pid_t done = waitpid(running_[k].pid, &status, WNOHANG);
                const double age = std::chrono::duration<double>(Clock::now() - running_[k].started).count();
                if (done == 0 && age <= c_.timeoutS) {
                    ++k;
                    continue;
                }
                RunExit exit;
                if (done == 0) {
                    kill(running_[k].pid, SIGKILL);
                    waitpid(running_[k].pid, &status, 0);
                    exit.timedOut = true;
                } else if (WIFEXITED(status)) {
                    exit.exitCode = WEXITSTATUS(status);
                } else if (WIFSIGNALED(status)) {
                    exit.signal = WTERMSIG(status);
                }
                timing.runsWallS += age;
                const json line = collect(running_[k], exit);
                passed += line.value("passed", false) ? 1 : 0;
                lines[running_[k].run] = line;
                running_.erase(running_.begin() + static_cast<long>(k));
                reaped = true;
            }
            const auto now = Clock::now();
            if (o_.onProgress && (reaped || now - lastProgress > std::chrono::milliseconds(500))) {
                lastProgress = now;
                o_.onProgress({static_cast<int64_t>(lines.size()), slice.end - slice.first, passed,
                               std::chrono::duration<double>(now - start).count()});
            }
            if (!reaped && !running_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        timing.campaignWallS = std::chrono::duration<double>(Clock::now() - start).count();
        std::vector<json> ordered;
        ordered.reserve(lines.size());
        for (auto& [run, line] : lines) ordered.push_back(std::move(line));
        return ordered;
    }

    ~Pool() {
        for (const auto& r : running_) {
            kill(r.pid, SIGKILL);
            waitpid(r.pid, nullptr, 0);
        }
    }

private:
    const Campaign& c_;
    const RunnerOptions& o_;
    std::vector<Running> running_;

    std::filesystem::path dirOf(int64_t run) const { return o_.outDir / "runs" / runName(run); }

    void spawn(int64_t run, std::map<int64_t, json>& lines) {
        Running r;
        r.run = run;
        r.draw = drawRun(c_, run);
        const auto dir = dirOf(run);
        std::filesystem::create_directories(dir);
        if (!r.draw.error.empty()) {
            // An impossible draw is a refused start, flown by nobody.
            RunExit exit;
            exit.exitCode = 2;
            lines[run] = resultLine(r.draw, exit, nullptr, "impossible draw: " + r.draw.error);
            return;
        }
        YAML::Emitter emitter;
        emitter.SetDoublePrecision(17);
        emitter << runScenario(c_, r.draw);
        writeFile(dir / "scenario.yaml", std::string(emitter.c_str()) + "\n");
        std::error_code ignored;
        std::filesystem::remove(dir / "report.json", ignored);

        const std::string exe = o_.vantorExe.string();
        const std::string scenario = (dir / "scenario.yaml").string();
        const std::string report = (dir / "report.json").string();
        const std::string log = (dir / "log.txt").string();
        std::vector<std::string> args = {exe, "run", scenario, "--quiet", "--report", report};
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        r.started = Clock::now();
        const int error = posix_spawn(&r.pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            RunExit exit;
            exit.exitCode = 127;
            lines[run] = resultLine(r.draw, exit, nullptr, "cannot start " + exe + ": " + std::strerror(error));
            return;
        }
        running_.push_back(std::move(r));
    }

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

json campaignMeta(const Campaign& c, int shardIndex, int shardCount) {
    json parameters = json::array();
    for (const auto& p : c.parameters) {
        static const char* kinds[] = {"uniform", "log_uniform", "normal", "choice"};
        parameters.push_back({{"name", p.name}, {"kind", kinds[static_cast<int>(p.kind)]}});
    }
    const Slice slice = shardSlice(c.runs, shardIndex, shardCount);
    return {{"title", c.title},
            {"campaign", c.file.string()},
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

json resultLine(const Draw& draw, const RunExit& exit, const json& report, const std::string& logLine,
                const std::vector<std::string>& declines) {
    json line;
    line["run"] = draw.run;
    line["parameters"] = draw.values;
    const bool haveReport = report.is_object();
    line["passed"] = exit.exitCode == 0 && !exit.timedOut && haveReport && report.value("passed", false);
    std::string status = "passed";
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
            if (e.value("crashed", false)) {
                touchdown = e;
                break;
            }
            if (focus.empty() || e.value("vessel", "") == focus) touchdown = e;
        }
        for (const auto& v : report.value("vessels", json::array())) {
            if (v.value("name", "") != focus && !focus.empty()) continue;
            line["delta_v"] = v.value("delta_v", 0.0);
            line["propellant_used"] = v.value("propellant_used", 0.0);
            line["propellant_after_goal"] =
                v.contains("propellant_after_goal") ? v["propellant_after_goal"] : json(nullptr);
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
        if (touchdown.is_object() && touchdown.value("crashed", false)) {
            failure = "crash";
        } else {
            for (const auto& e : expectations) {
                if (!e["passed"].get<bool>()) {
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
        for (const auto& [slot, display] : report["displays"].items()) {
            line["page"] = display.value("text", json::array());
            break;
        }
    }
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

json runCampaign(const Campaign& c, const RunnerOptions& o, Timing& timing) {
    std::error_code error;
    std::filesystem::create_directories(o.outDir / "runs", error);
    if (error) throw InputError(o.outDir.string(), 0, "--out", "cannot create the directory: " + error.message());
    const json meta = campaignMeta(c, o.shardIndex, o.shardCount);
    writeFile(o.outDir / "campaign.json", meta.dump(1) + "\n");
    const Slice slice = shardSlice(c.runs, o.shardIndex, o.shardCount);
    Pool pool(c, o);
    const std::vector<json> lines = pool.run(slice, timing);
    writeResults(o.outDir, lines);
    json summary = summarize(meta, lines);
    summary["timing"] = {
        {"jobs", o.jobs}, {"campaign_wall_s", timing.campaignWallS}, {"runs_wall_s", timing.runsWallS}};
    writeSummary(o.outDir, summary);
    return summary;
}

}  // namespace vantor::campaign
