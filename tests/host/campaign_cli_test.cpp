// `vantor campaign` as a user runs it: results do not depend on -j, two
// shards merged equal the whole campaign, and bad input is one line and
// exit status 2.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "scenario_test_support.h"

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

}  // namespace
}  // namespace vantor
