// The campaign command: reads the campaign (or the campaign directory to go
// on with), runs its slice on worker processes with a progress line on a
// terminal, prints the summary and, once the campaign is complete, draws
// the plots and report.html with the plotting script.
#include "CampaignCommand.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>
#include <tuple>

#include "InputError.h"
#include "World.h"
#include "campaign/Campaign.h"
#include "campaign/CampaignDirectory.h"
#include "campaign/CampaignRunner.h"
#include "campaign/CampaignSummary.h"
#include "campaign/StopSignals.h"

// POSIX leaves declaring this to the program; drawPlots passes it on so the plotting script
// inherits the environment.
extern char** environ;

namespace vantor::cli {

namespace {

using nlohmann::json;

// Rounds to whole seconds first, then picks the units: 125.4 becomes "2m05s", 3725 becomes "1h02m"
// with its seconds dropped, and 3599.6 rounds up to 3600 and so reads "1h00m".
std::string duration(double seconds) {
    const long s = std::lround(seconds);
    char buffer[32];
    if (s >= 3600)
        std::snprintf(buffer, sizeof buffer, "%ldh%02ldm", s / 3600, s / 60 % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%ldm%02lds", s / 60, s % 60);
    return buffer;
}

// Set as the runner's onProgress. Failed runs are what remains of done after passed and declined.
// The time left scales this session's pace: 40 runs flown in 120 s with 60 to go give 120 / 40 *
// 60 = 180 s, shown as "about 3m00s left".
void drawProgress(const campaign::RunnerProgress& p) {
    constexpr int kWidth = 30;
    const double fraction = p.total > 0 ? static_cast<double>(p.done) / static_cast<double>(p.total) : 1.0;
    const int filled = static_cast<int>(fraction * kWidth);
    const int64_t failed = p.done - p.passed - p.declined;
    std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kWidth - filled), '.') + "] " + std::to_string(p.done) +
                       "/" + std::to_string(p.total) + " runs: " + std::to_string(p.passed) + " passed, " +
                       std::to_string(failed) + " failed";
    if (p.declined > 0) line += ", " + std::to_string(p.declined) + " declined";
    line += "; " + duration(p.elapsedS);
    // The time left from this session's pace: runs recorded before it took none of its time.
    if (p.flownNow > 0 && p.done < p.total)
        line += ", about " +
                duration(p.elapsedS / static_cast<double>(p.flownNow) * static_cast<double>(p.total - p.done)) +
                " left";
    // The carriage return moves back but erases nothing, so a line shorter than the one before is
    // padded to cover its leftovers.
    if (line.size() < 100) line += std::string(100 - line.size(), ' ');
    std::cout << line << std::flush;
}

// A directory as a shell word, for the resume command printed to copy.
std::string shellWord(const std::string& text) {
    // Plain paths pass unquoted; an empty text needs quotes, or it would vanish from the command.
    if (!text.empty() &&
        text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+") ==
            std::string::npos)
        return text;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The plotting script beside the data directory (source tree or install):
// scripts/campaign-plots, or $VANTOR_PLOT_SCRIPT.
std::filesystem::path plotScript() {
    if (const char* env = std::getenv("VANTOR_PLOT_SCRIPT"); env && *env) return env;
    return dataDirectory().parent_path() / "scripts" / "campaign-plots";
}

// Runs the plotting script on the output directory; a missing plotter is a
// note, not a failure of the campaign.
void drawPlots(const std::filesystem::path& outDir) {
    const std::filesystem::path script = plotScript();
    std::error_code error;
    if (!std::filesystem::is_regular_file(script, error)) {
        std::cerr << "plots skipped: no plotting script at " << script.string() << "\n";
        return;
    }
    // The system's interpreter, where the Debian matplotlib is, before any other on the PATH.
    std::string python = "python3";
    if (const char* env = std::getenv("VANTOR_PYTHON"); env && *env)
        python = env;
    else if (std::filesystem::exists("/usr/bin/python3", error))
        python = "/usr/bin/python3";
    // The argument array wants writable char pointers, so the strings are local copies that must
    // outlive the spawn call.
    std::string scriptText = script.string(), dir = outDir.string();
    char* argv[] = {python.data(), scriptText.data(), dir.data(), nullptr};
    const std::string log = (outDir / "plots.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order added: standard output goes to the emptied log
    // first, then standard error is made a copy of it, so both land in one file.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    // Gives an error number rather than setting errno; a name without a slash, such as the
    // fallback python3, is looked up on the PATH.
    const int spawned = posix_spawnp(&pid, python.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The tests go in this order because pid is meaningful only after a successful spawn and
    // status only after a successful wait. A script ended by a signal counts as failed too.
    if (spawned != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "plots skipped: the plotting script failed (see " << log << ")\n";
        return;
    }
    std::cout << "report in " << (outDir / "report.html").string() << "\n";
}

// Ends both a run and a merge. A stop by signal comes before the pass rate, so an interrupted
// campaign gives 130 for SIGINT (128 + 2) or 143 for SIGTERM (128 + 15) however its runs went.
// Without a stop, missing runs do not change the status by themselves: the success rate in the
// summary decides.
int finish(const json& summary, const std::filesystem::path& outDir, bool plots) {
    std::cout << campaign::summaryText(summary);
    std::cout << "results in " << (outDir / "results.jsonl").string() << "\n";
    const auto missing = summary.value("missing", int64_t{0});
    if (missing > 0) {
        // The summary's runs leave out the missing ones: 63 recorded and 37 missing read as "37 of
        // 100 runs missing".
        const auto total = summary.value("runs", int64_t{0}) + missing;
        std::cout << (summary.contains("stopped") ? "stopped by " + summary.value("stopped", "") : "incomplete") << ": "
                  << missing << " of " << total << " runs missing; go on with: vantor campaign --resume "
                  << shellWord(outDir.string()) << "\n";
    } else if (plots) {
        drawPlots(outDir);
    }
    if (summary.contains("stopped")) {
        const std::string name = summary.value("stopped", "");
        return 128 + (name == "SIGINT" ? SIGINT : name == "SIGHUP" ? SIGHUP : SIGTERM);
    }
    return summary.value("success_rate", 0.0) >= summary.value("pass_rate_required", 1.0) ? 0 : 1;
}

// What a campaign directory says it holds, for going on with it: the
// campaign file, runs, seed, shard and pass rate recorded there. Options
// given again must agree (the fingerprint check in the runner sees to it).
struct Recorded {
    std::string file;
    long long runs = 0;
    // Kept as digits so that it goes through parseSeed like the option; empty when none is
    // recorded.
    std::string seed;
    std::string shard;
    double passRate = -1;
};

Recorded recordedIn(const std::string& dir) {
    Recorded r;
    const json meta = campaign::readCampaignMeta(dir);
    if (meta.is_null()) return r;
    r.file = meta.value("campaign_file", "");
    r.runs = meta.value("runs", 0LL);
    if (meta.contains("seed") && meta["seed"].is_number_unsigned()) r.seed = meta["seed"].dump();
    // An array [2, 5] becomes "2/5", the form that --shard takes, so both go through parseShard.
    if (meta.contains("shard") && meta["shard"].is_array() && meta["shard"].size() == 2)
        r.shard = meta["shard"][0].dump() + "/" + meta["shard"][1].dump();
    r.passRate = meta.value("pass_rate", -1.0);
    return r;
}

}  // namespace

// The parser keeps references to the fields of args and writes them while parsing, so args must
// still exist when app is parsed.
CLI::App* addCampaignCommand(CLI::App& app, CampaignArguments& args, CLI::App*& merge) {
    auto* command =
        app.add_subcommand("campaign", "run a dispersion campaign: many runs of a scenario with varied parameters");
    command->add_option("FILE", args.file, "campaign file (YAML)");
    command->add_option("-j,--jobs", args.jobs, "runs in parallel (default: all cores)")->check(CLI::Range(1, 4096));
    command->add_option("--runs", args.runs, "fly this many runs instead of the file's number")
        ->check(CLI::Range(1LL, static_cast<long long>(campaign::kMaxRuns)));
    command
        ->add_option("--pass-rate", args.passRate, "fraction of runs that must pass for exit 0 (default: the file's)")
        ->check(CLI::Range(0.0, 1.0));
    command->add_option("--shard", args.shard, "run only slice i of n (i = 1 ... n)");
    command->add_option("--seed", args.seed, "draw the runs with this seed instead of the file's (0 ... 2^64-1)");
    command->add_option("--out", args.out, "output directory (default: FILE's name with .campaign)");
    command->add_option("--resume", args.resume,
                        "go on with the campaign in this directory: fly only the runs it has not recorded "
                        "(starts it there when it holds none)");
    command->add_flag("--no-plots", args.noPlots, "do not draw plots");
    command->add_flag("--quiet", args.quiet, "no progress bar");
    merge = command->add_subcommand("merge", "join the results of shards");
    merge->add_option("DIRS", args.mergeDirs, "shard output directories")->required();
    merge->add_option("--out", args.mergeOut, "output directory of the joined campaign")->required();
    // Shares its field with the campaign's own --no-plots, so either place turns plots off.
    merge->add_flag("--no-plots", args.noPlots, "do not draw plots");
    return command;
}

// Runs, seed and pass rate are settled in the same order: the option given, then what the resumed
// directory records, then the campaign file. The shard has no place in the file, so without an
// option or a record the runner's default slice stays.
int runCampaignCommand(const CampaignArguments& args, bool merging) {
    if (merging) {
        std::vector<std::filesystem::path> dirs(args.mergeDirs.begin(), args.mergeDirs.end());
        const json summary = campaign::mergeShards(args.mergeOut, dirs);
        return finish(summary, args.mergeOut, !args.noPlots);
    }
    const bool resume = !args.resume.empty();
    // Compared as written, without touching the disk: "a" and "./a" count as different and are
    // refused.
    if (resume && !args.out.empty() && std::filesystem::path(args.out) != std::filesystem::path(args.resume))
        throw InputError("campaign", 0, "", "--resume names the output directory: leave --out out");
    const Recorded recorded = resume ? recordedIn(args.resume) : Recorded{};
    const std::string file = !args.file.empty() ? args.file : recorded.file;
    if (file.empty())
        throw InputError("campaign", 0, "",
                         resume ? args.resume + " holds no campaign yet: name the campaign file"
                                : "name a campaign file (or use: vantor campaign merge)");
    campaign::RunnerOptions options;
    options.resume = resume;
    const std::string shard = !args.shard.empty() ? args.shard : recorded.shard;
    if (!shard.empty()) std::tie(options.shardIndex, options.shardCount) = campaign::parseShard(shard);
    campaign::Campaign c = campaign::loadCampaign(file);
    const long long runs = args.runs > 0 ? args.runs : recorded.runs > 0 ? recorded.runs : c.runs;
    const std::string seedText = !args.seed.empty() ? args.seed : recorded.seed;
    uint64_t seed = c.seed;
    if (!seedText.empty()) {
        const auto parsed = campaign::parseSeed(seedText);
        if (!parsed)
            throw InputError("--seed", 0, "", "expected a whole number 0 ... 2^64-1, found \"" + seedText + "\"");
        seed = *parsed;
    }
    // Another number of runs or another seed is another campaign: its
    // shards are never merged with this one's.
    campaign::setRunsAndSeed(c, runs, seed);
    if (args.passRate >= 0)
        c.passRate = args.passRate;
    else if (recorded.passRate >= 0)
        c.passRate = recorded.passRate;
    // hardware_concurrency may give 0 when it cannot tell, hence at least one job.
    options.jobs = args.jobs > 0 ? args.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::string out = resume ? args.resume : args.out;
    if (out.empty()) {
        out = std::filesystem::path(file).stem().string() + ".campaign";
        if (options.shardCount > 1)
            out += "/shard-" + std::to_string(options.shardIndex) + "-of-" + std::to_string(options.shardCount);
    }
    options.outDir = out;
    std::error_code error;
    // The link names the binary now running, so the runner is given this same program whatever the
    // PATH or argv[0] says.
    options.vantorExe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) throw InputError("campaign", 0, "", "cannot find the vantor binary to run: " + error.message());
    const bool bar = !args.quiet && isatty(STDOUT_FILENO);
    if (bar) options.onProgress = drawProgress;
    options.onMessage = [](const std::string& line) { std::cerr << line << "\n"; };
    // Not read by name: its constructor installs the handlers and its destructor restores the old
    // ones at return, so it must exist before runCampaign and stays in force through finish().
    const campaign::StopSignals signals;
    options.stopRequested = [] { return campaign::StopSignals::requested(); };
    campaign::Timing timing;
    const json summary = campaign::runCampaign(c, options, timing);
    if (bar) std::cout << "\r" << std::string(100, ' ') << "\r";
    return finish(summary, options.outDir, !args.noPlots);
}

}  // namespace vantor::cli
