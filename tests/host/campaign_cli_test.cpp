// `vantor campaign` as a user runs it: results do not depend on -j, two
// shards merged equal the whole campaign, a campaign killed part way goes
// on to the same results, seeds, and bad input is one line and exit
// status 2.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX kill() is declared here, not in <csignal>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "scenario_test_support.h"

extern char** environ;

namespace vantor {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

const std::filesystem::path kExe = std::filesystem::path(VANTOR_TEST_MODULE_DIR) / ".." / "vantor" / "vantor";

std::string quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Ten short coasts; the semi-major axis spans apoapsis altitudes of about
// 60-260 km, so some runs pass the expectation and some fail it.
const char* kCampaign = R"(title: coast campaign
runs: 10
seed: 11
pass_rate: 0.2
parameters:
  - {name: a, path: vessels.0.orbit.a, uniform: [1.7974e6, 1.9974e6]}
  - {name: cls, path: vessels.0.class, choice: [hover-lander, tail-sitter]}
scenario:
  title: coast
  vessels:
    - {name: Probe, class: hover-lander, orbit: {body: Moon, a: 1837400, e: 0, i: 5, lan: 0, aop: 0, ta: 0}}
  run: {max_time: 2}
  expect:
    - {vessel: Probe, orbit: {apoapsis_alt: [50e3, 150e3]}}
)";

class CampaignCli : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kExe)) GTEST_SKIP() << "the vantor command is not built";
        file_ = dir_.write("coast.yaml", kCampaign).string();
    }
    struct Outcome {
        int status = -1;
        std::string out, err;
    };
    Outcome vantor(const std::string& arguments) {
        const auto out = dir_.path() / "stdout";
        const auto err = dir_.path() / "stderr";
        const std::string command = quote(kExe.string()) + " " + arguments + " >" + quote(out.string()) + " 2>" +
                                    quote(err.string()) + " </dev/null";
        const int raw = std::system(command.c_str());
        Outcome o;
        o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        o.out = testing::readFile(out);
        o.err = testing::readFile(err);
        return o;
    }
    std::string out(const std::string& name) const { return quote((dir_.path() / name).string()); }
    std::filesystem::path path(const std::string& name) const { return dir_.path() / name; }

    // Starts vantor with these arguments (no shell) and gives its process id.
    pid_t start(const std::vector<std::string>& arguments) {
        std::vector<std::string> args = {kExe.string()};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = (dir_.path() / "background.log").string();
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Waits until the campaign in `dir` has recorded at least `lines` runs
    // (or 60 s have passed); gives how many it had.
    std::size_t waitForLines(const std::string& dir, std::size_t lines) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::size_t n = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string text = results(dir);
            n = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
            if (n >= lines) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return n;
    }

    // Starts the campaign, kills it with `signal` once it has recorded a
    // few runs, and gives the killed process's wait status.
    int interrupt(const std::vector<std::string>& arguments, const std::string& dir, int signal) {
        const pid_t pid = start(arguments);
        const std::size_t recorded = waitForLines(dir, 3);
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_GE(recorded, 3u) << "the campaign recorded too few runs to be caught part way";
        return status;
    }
    std::string results(const std::string& name) const {
        return testing::readFile(dir_.path() / name / "results.jsonl");
    }
    json summary(const std::string& name) const {
        json s = json::parse(testing::readFile(dir_.path() / name / "summary.json"));
        s.erase("timing");  // wall times differ from run to run
        return s;
    }
    testing::ScratchDir dir_;
    std::string file_;
};

TEST_F(CampaignCli, ResultsAreTheSameWhateverTheJobsAndTwoShardsMergedEqualTheWhole) {
    const auto whole = vantor("campaign " + quote(file_) + " -j 1 --no-plots --out " + out("whole"));
    ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
    EXPECT_THAT(whole.out, HasSubstr("runs passed"));
    ASSERT_EQ(vantor("campaign " + quote(file_) + " -j 2 --no-plots --out " + out("parallel")).status, 0);
    EXPECT_EQ(results("parallel"), results("whole"));

    ASSERT_EQ(vantor("campaign " + quote(file_) + " --shard 1/2 --no-plots --out " + out("s1")).status, 0);
    ASSERT_EQ(vantor("campaign " + quote(file_) + " --shard 2/2 --no-plots --out " + out("s2")).status, 0);
    const auto merged = vantor("campaign merge --no-plots --out " + out("merged") + " " + out("s1") + " " + out("s2"));
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(results("merged"), results("whole"));
    EXPECT_EQ(summary("merged"), summary("whole"));

    // The whole campaign has both outcomes, grouped by kind.
    const json s = summary("whole");
    EXPECT_EQ(s["runs"], 10);
    EXPECT_GT(s["passed"].get<int>(), 0);
    EXPECT_LT(s["passed"].get<int>(), 10);
    ASSERT_FALSE(s["failures"].empty());
    EXPECT_THAT(s["failures"][0]["kind"].get<std::string>(), HasSubstr("expectation failed: Probe"));
    // Measured values are summarised under the expectation's text without its range.
    EXPECT_TRUE(s["percentiles"].contains("expect: Probe apoapsis altitude in [..] m")) << s["percentiles"].dump();
}

TEST_F(CampaignCli, MergingAShardTwiceIsRefused) {
    ASSERT_EQ(vantor("campaign " + quote(file_) + " --shard 1/2 --no-plots --out " + out("s1")).status, 0);
    const auto o = vantor("campaign merge --no-plots --out " + out("m") + " " + out("s1") + " " + out("s1"));
    EXPECT_EQ(o.status, 2);
    EXPECT_THAT(o.err, HasSubstr("is in two shards"));
}

TEST_F(CampaignCli, BadInputIsOneLineAndStatusTwo) {
    const std::string unknown =
        dir_.write("unknown.yaml",
                   std::string(kCampaign).replace(std::string(kCampaign).find("orbit.a,"), 8, "orbit.sma,"))
            .string();
    const std::string zero =
        dir_.write("zero.yaml", std::string(kCampaign).replace(std::string(kCampaign).find("runs: 10"), 8, "runs: 0 "))
            .string();
    const struct {
        std::string arguments;
        const char* words;
    } cases[] = {
        {"campaign " + quote(file_) + " --shard 3/2", "shard 3/2 does not exist"},
        {"campaign " + quote(unknown), "unknown parameter"},
        {"campaign " + quote(zero), "at least 1 run"},
        {"campaign " + quote((dir_.path() / "missing.yaml").string()), "no such file"},
    };
    for (const auto& c : cases) {
        const auto o = vantor(c.arguments);
        EXPECT_EQ(o.status, 2) << c.arguments;
        EXPECT_THAT(o.err, HasSubstr(c.words)) << c.arguments;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
}

// The campaign takes long enough per run (a fine step) to be caught part way.
std::string slowCampaign(const std::string& campaign) {
    std::string text = campaign;
    text.replace(text.find("runs: 10"), 8, "runs: 16");
    text.replace(text.find("  run: {max_time: 2}"), 20, "  step: 0.002\n  run: {max_time: 20}");
    return text;
}

TEST_F(CampaignCli, AKilledCampaignGoesOnToTheResultsOfOneNeverStopped) {
    file_ = dir_.write("slow.yaml", slowCampaign(kCampaign)).string();
    ASSERT_EQ(vantor("campaign " + quote(file_) + " -j 2 --no-plots --out " + out("whole")).status, 0);

    // SIGKILL: no chance to tidy up. The runs in flight leave their run
    // directories part written, and a write cut short leaves a partial line.
    const int status =
        interrupt({"campaign", file_, "-j", "2", "--no-plots", "--out", path("killed")}, "killed", SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const std::string kept = results("killed");
    ASSERT_LT(std::count(kept.begin(), kept.end(), '\n'), 16) << "the campaign ended before it was killed";
    std::ofstream(path("killed") / "results.jsonl", std::ios::app) << R"({"run": 15, "parameters": {"a": 1.8)";

    // Without --resume the directory's results are not overwritten.
    const auto refused = vantor("campaign " + quote(file_) + " --no-plots --out " + out("killed"));
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(refused.err, HasSubstr("--resume"));

    // The directory alone says which campaign it holds.
    const auto resumed = vantor("campaign --no-plots --resume " + out("killed"));
    ASSERT_EQ(resumed.status, 0) << resumed.out << resumed.err;
    EXPECT_THAT(resumed.err, HasSubstr("partial line"));
    EXPECT_EQ(results("killed"), results("whole"));
    EXPECT_EQ(summary("killed"), summary("whole"));
    EXPECT_THAT(testing::readFile(path("killed") / "runner.log"), HasSubstr("resumed: "));
}

TEST_F(CampaignCli, AStoppedShardKeepsItsRunsSaysHowToGoOnAndGoesOn) {
    file_ = dir_.write("slow.yaml", slowCampaign(kCampaign)).string();
    ASSERT_EQ(vantor("campaign " + quote(file_) + " -j 2 --no-plots --out " + out("whole")).status, 0);
    ASSERT_EQ(vantor("campaign " + quote(file_) + " --shard 1/2 --no-plots --out " + out("s1")).status, 0);

    // SIGTERM, as a cluster sends when it cancels or requeues a task: the
    // runner stops its runs and writes the summary of what it has.
    const std::vector<std::string> shard2 = {"campaign", file_,        "--shard",  "2/2",     "-j",
                                             "1",        "--no-plots", "--resume", path("s2")};
    const int status = interrupt(shard2, "s2", SIGTERM);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    const std::string said = testing::readFile(path("background.log"));
    EXPECT_THAT(said, HasSubstr("stopped by SIGTERM"));
    EXPECT_THAT(said, HasSubstr("go on with: vantor campaign --resume " + path("s2").string()));
    const json partial = json::parse(testing::readFile(path("s2") / "summary.json"));
    EXPECT_EQ(partial["runs"].get<int>() + partial["missing"].get<int>(), 8);
    EXPECT_GT(partial["missing"].get<int>(), 0);

    // The same command again, as a requeued task runs it, goes on.
    const pid_t again = start(shard2);
    int againStatus = 0;
    waitpid(again, &againStatus, 0);
    ASSERT_TRUE(WIFEXITED(againStatus) && WEXITSTATUS(againStatus) == 0) << testing::readFile(path("background.log"));
    ASSERT_EQ(vantor("campaign merge --no-plots --out " + out("merged") + " " + out("s1") + " " + out("s2")).status, 0);
    EXPECT_EQ(results("merged"), results("whole"));
    EXPECT_EQ(summary("merged"), summary("whole"));
}

TEST_F(CampaignCli, TheSeedOnTheCommandLineMakesAnotherCampaign) {
    ASSERT_EQ(vantor("campaign " + quote(file_) + " --seed 99 --no-plots --out " + out("a")).status, 0);
    ASSERT_EQ(vantor("campaign " + quote(file_) + " --seed 99 --no-plots --out " + out("b")).status, 0);
    ASSERT_EQ(vantor("campaign " + quote(file_) + " --seed 100 --no-plots --out " + out("c")).status, 0);
    ASSERT_EQ(vantor("campaign " + quote(file_) + " --no-plots --out " + out("file")).status, 0);
    EXPECT_EQ(results("a"), results("b"));
    EXPECT_NE(results("a"), results("c"));
    EXPECT_NE(results("a"), results("file"));
    const json meta = json::parse(testing::readFile(path("a") / "campaign.json"));
    EXPECT_EQ(meta["seed"], 99);
    // The file's own seed given again is the file's campaign.
    ASSERT_EQ(vantor("campaign " + quote(file_) + " --seed 11 --no-plots --out " + out("eleven")).status, 0);
    EXPECT_EQ(results("eleven"), results("file"));

    // Shards of two seeds are two campaigns: neither merged nor resumed as one.
    ASSERT_EQ(vantor("campaign " + quote(file_) + " --seed 99 --shard 1/2 --no-plots --out " + out("s1")).status, 0);
    ASSERT_EQ(vantor("campaign " + quote(file_) + " --seed 100 --shard 2/2 --no-plots --out " + out("s2")).status, 0);
    const auto merged = vantor("campaign merge --no-plots --out " + out("m") + " " + out("s1") + " " + out("s2"));
    EXPECT_EQ(merged.status, 2);
    EXPECT_THAT(merged.err, HasSubstr("shards of two seeds"));
    const auto resumed =
        vantor("campaign " + quote(file_) + " --seed 100 --shard 1/2 --no-plots --resume " + out("s1"));
    EXPECT_EQ(resumed.status, 2);
    EXPECT_THAT(resumed.err, HasSubstr("not seed 100"));
    EXPECT_EQ(vantor("campaign " + quote(file_) + " --seed -3").status, 2);
}

}  // namespace
}  // namespace vantor
