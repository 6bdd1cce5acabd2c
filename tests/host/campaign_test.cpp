// Campaign files: what is refused, how runs draw their values, where the
// values go in the scenario and how shards split the runs.
#include "campaign/Campaign.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "InputError.h"
#include "campaign/CampaignRunner.h"
#include "campaign/ResultsFile.h"
#include "scenario_test_support.h"

namespace vantor::campaign {
namespace {

using ::testing::HasSubstr;

// A scenario that needs no module: a probe coasting in a lunar orbit.
const char* kScenario = R"(  title: coast
  bases:
    - {name: Target, body: Moon, lng: 0, lat: 0, pads: [{lng: 0, lat: 0.001}, {lng: 0, lat: 0}]}
  vessels:
    - {name: Probe, class: hover-lander, orbit: {body: Moon, a: 1837400, e: 0, i: 5, lan: 0, aop: 0, ta: 0}}
  run: {max_time: 1}
  expect:
    - {vessel: Probe, orbit: {apoapsis_alt: [50e3, 150e3]}}
)";

// Both pieces go in as they are, so head and parameters must end in a newline. kScenario is
// already indented by two spaces, which nests it under "scenario:". An empty parameters text
// leaves the key with no value, as the cases about runs and seed do.
std::string campaignText(const std::string& head, const std::string& parameters) {
    return head + "parameters:\n" + parameters + "scenario:\n" + kScenario;
}

Campaign parse(const std::string& text) { return parseCampaign(text, "test.campaign.yaml"); }

// One refused file: name becomes part of the test's name, and words must occur somewhere in the
// error's description.
struct BadCampaign {
    const char* name;
    std::string text;
    const char* words;
};

// Defined before the table below because globals in one source file are initialised in order, and
// the table's entries copy these strings while it is being built.
const std::string kHead = "runs: 10\nseed: 7\n";
const std::string kOneParameter = "  - {name: i, path: vessels.0.orbit.i, uniform: [1, 2]}\n";

// Most entries break one rule and keep the rest of the file plausible, so the expected words point
// at that rule. The last is different: its distribution is well formed, but any value from -2 to
// -1 is an eccentricity the scenario itself refuses, so the fault shows only once a drawn value is
// put into the scenario.
const BadCampaign kBadCampaigns[] = {
    {"UnknownParameter", campaignText(kHead, "  - {name: a, path: vessels.0.orbit.semi_major, uniform: [1, 2]}\n"),
     "unknown parameter: the scenario has no vessels[0].orbit.semi_major"},
    {"IndexBeyondTheList", campaignText(kHead, "  - {name: a, path: vessels.3.orbit.a, uniform: [1, 2]}\n"),
     "no vessels[3]"},
    {"UniformLoAboveHi", campaignText(kHead, "  - {name: a, path: vessels.0.orbit.a, uniform: [2e6, 1.9e6]}\n"),
     "impossible distribution: lo 2000000 is above hi 1900000"},
    {"LogUniformNotPositive", campaignText(kHead, "  - {name: a, path: vessels.0.orbit.a, log_uniform: [0, 2e6]}\n"),
     "log-uniform bounds must be positive"},
    {"NegativeDeviation", campaignText(kHead, "  - {name: a, path: vessels.0.orbit.a, normal: [1.9e6, -5]}\n"),
     "negative standard deviation"},
    {"EmptyChoice", campaignText(kHead, "  - {name: a, path: vessels.0.class, choice: []}\n"), "at least one value"},
    {"TwoDistributions",
     campaignText(kHead, "  - {name: a, path: vessels.0.orbit.a, uniform: [1, 2], normal: [1, 2]}\n"),
     "exactly one distribution"},
    {"BoundFromALaterParameter",
     campaignText(kHead,
                  "  - {name: i, path: vessels.0.orbit.i, uniform: [0, lat]}\n"
                  "  - {name: lat, path: bases.0.lat, uniform: [0, 10]}\n"),
     "\"lat\" is not a parameter defined above"},
    {"ZeroRuns", campaignText("runs: 0\nseed: 7\n", ""), "at least 1 run"},
    {"FractionalRuns", campaignText("runs: 2.5\nseed: 7\n", ""), "whole number"},
    {"NegativeSeed", campaignText("runs: 3\nseed: -1\n", ""), "seed: expected a whole number"},
    {"UnknownKey", "runz: 3\n" + campaignText("seed: 1\n", ""), "runz"},
    {"NoScenario", "runs: 3\nseed: 1\n", "scenario"},
    {"DeclinesNotAList", "declines: Not Enough Propellant\n" + campaignText(kHead, kOneParameter),
     "declines: give a list of texts"},
    {"EmptyDeclineText", "declines: [\"\"]\n" + campaignText(kHead, kOneParameter),
     "each entry is a text the page shows"},
    {"ValueTheScenarioRefuses", campaignText(kHead, "  - {name: e, path: vessels.0.orbit.e, uniform: [-2, -1]}\n"),
     "eccentricity must not be negative"},
};

class BadCampaignFile : public ::testing::TestWithParam<BadCampaign> {};

// Parsing alone must throw. An exception of another type is not caught here and fails the test, so
// faults found by the YAML or scenario code have to arrive as InputError too.
TEST_P(BadCampaignFile, IsRefusedWithOneLineNamingTheFault) {
    try {
        parse(GetParam().text);
        FAIL() << "accepted";
    } catch (const InputError& error) {
        EXPECT_THAT(error.describe(), HasSubstr(GetParam().words));
        EXPECT_EQ(error.describe().find('\n'), std::string::npos);
    }
}

// GoogleTest takes these names as test name suffixes, so each must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Campaign, BadCampaignFile, ::testing::ValuesIn(kBadCampaigns),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CampaignShard, ImpossibleShardsAreRefused) {
    // In turn: index above the count, index zero, count zero, no slash, no numbers, a part too
    // many, a negative index.
    for (const char* text : {"3/2", "0/2", "1/0", "2", "a/b", "1/2/3", "-1/2"})
        EXPECT_THROW(parseShard(text), InputError) << text;
    // Shards count from 1, so an index equal to the count is the last valid one.
    EXPECT_EQ(parseShard("2/2"), std::make_pair(2, 2));
}

// Slices are half open, [first, end). Each must start where the one before ended, beginning at 0
// and finishing at runs, which rules out gaps and overlaps in one pass.
TEST(CampaignShard, SlicesAreDisjointAndCoverEveryRun) {
    for (int64_t runs : {1, 7, 10, 1000}) {
        for (int count : {1, 2, 3, 8}) {
            int64_t next = 0;
            for (int i = 1; i <= count; ++i) {
                const Slice s = shardSlice(runs, i, count);
                EXPECT_EQ(s.first, next);
                // Equality is allowed because there can be more shards than runs: 1 run in 8
                // shards leaves seven slices empty.
                EXPECT_GE(s.end, s.first);
                next = s.end;
            }
            EXPECT_EQ(next, runs);
        }
    }
}

// One value feeds three targets here, the middle one with 0.001 added. The lower bound of i is
// computed from the lat of the same run, so lat has to come first: a lat of -40 gives i between 40
// and 90. Keeping lat within 70 either way holds that bound below 90, so no run has an impossible
// range.
const std::string kDispersed = campaignText("runs: 2000\nseed: 42\n",
                                            "  - {name: body, path: bases.0.body, choice: [Moon, Io]}\n"
                                            "  - {name: lat, paths: [bases.0.lat, {path: bases.0.pads.0.lat, add: "
                                            "0.001}, bases.0.pads.1.lat], uniform: [-70, 70]}\n"
                                            "  - {name: i, path: vessels.0.orbit.i, uniform: [\"abs(lat)\", 90]}\n"
                                            "  - {name: a, path: vessels.0.orbit.a, log_uniform: [1.8e6, 2.2e6]}\n"
                                            "  - {name: ta, path: vessels.0.orbit.ta, normal: {mean: 10, sd: 2}}\n");

// Drawing run 17 again without drawing the runs before it must give the same values; shards and
// resumed campaigns rely on this to agree with a whole one.
TEST(CampaignDraw, EachRunsValuesDependOnlyOnSeedAndIndex) {
    const Campaign c = parse(kDispersed);
    EXPECT_EQ(drawRun(c, 17).values, drawRun(c, 17).values);
    EXPECT_NE(drawRun(c, 17).values, drawRun(c, 18).values);
    Campaign other = c;
    other.seed = 43;
    EXPECT_NE(drawRun(other, 17).values, drawRun(c, 17).values);
}

// The seed is fixed at 42, so the statistics below come out the same every time and cannot fail
// now and then by chance.
TEST(CampaignDraw, ValuesFollowTheirDistributions) {
    const Campaign c = parse(kDispersed);
    double sum = 0, sumSquares = 0;
    std::set<std::string> bodies;
    // Matches the runs in kDispersed, so each index drawn is one the campaign has.
    const int n = 2000;
    for (int run = 0; run < n; ++run) {
        const Draw d = drawRun(c, run);
        // Stops the test at a refused draw, since the values are read straight after.
        ASSERT_TRUE(d.error.empty()) << d.error;
        const double lat = d.values["lat"], i = d.values["i"], a = d.values["a"], ta = d.values["ta"];
        EXPECT_GE(lat, -70);
        EXPECT_LE(lat, 70);
        // Compared with this run's own lat, which shows that the bound is worked out afresh for
        // each run.
        EXPECT_GE(i, std::fabs(lat));
        EXPECT_LE(i, 90);
        EXPECT_GE(a, 1.8e6);
        EXPECT_LE(a, 2.2e6);
        bodies.insert(d.values["body"].get<std::string>());
        sum += ta;
        sumSquares += ta * ta;
    }
    // Equality checks both ways: each choice turns up at least once, and nothing outside the list
    // does.
    EXPECT_EQ(bodies, (std::set<std::string>{"Moon", "Io"}));
    // Mean and deviation of 2000 normal draws: standard errors 0.045 and
    // 0.032; five of them as tolerance.
    const double mean = sum / n;
    EXPECT_NEAR(mean, 10, 0.25);
    // The deviation is the root of the mean square less the squared mean. For the intended
    // distribution that is 104 - 100 = 4, giving 2.
    EXPECT_NEAR(std::sqrt(sumSquares / n - mean * mean), 2, 0.16);
}

TEST(CampaignDraw, ValuesGoToEveryTargetWithTheirOffsets) {
    const Campaign c = parse(kDispersed);
    const Draw d = drawRun(c, 3);
    // Copies of a YAML::Node share one tree, so writing into a plain copy of the campaign's
    // scenario would change the campaign and leak one run's values into the next. The last check
    // of this test catches that: the base's lat must still be 0.
    const YAML::Node doc = runScenario(c, d);
    const double lat = d.values["lat"];
    EXPECT_EQ(doc["bases"][0]["body"].as<std::string>(), d.values["body"].get<std::string>());
    EXPECT_DOUBLE_EQ(doc["bases"][0]["lat"].as<double>(), lat);
    // Scalars in a YAML tree are text, so this near exact comparison also needs the numbers
    // written with enough digits to read back unchanged.
    EXPECT_DOUBLE_EQ(doc["bases"][0]["pads"][0]["lat"].as<double>(), lat + 0.001);
    EXPECT_DOUBLE_EQ(doc["bases"][0]["pads"][1]["lat"].as<double>(), lat);
    EXPECT_DOUBLE_EQ(doc["vessels"][0]["orbit"]["a"].as<double>(), d.values["a"].get<double>());
    // The campaign's own document is left as it was.
    EXPECT_EQ(c.scenario["bases"][0]["lat"].as<double>(), 0);
}

// Fixed bounds in the wrong order are refused when the file is parsed, but a bound taken from
// another parameter is known only per run. Parsing therefore succeeds, and drawRun reports the
// fault in the draw's error instead of throwing.
TEST(CampaignDraw, ABoundThatComesOutImpossibleMarksTheRun) {
    // hi follows lat, which is negative in about half the runs: those runs
    // have lo 0 above hi and are refused, not flown.
    const Campaign c = parse(campaignText(kHead,
                                          "  - {name: lat, path: bases.0.lat, uniform: [-10, 10]}\n"
                                          "  - {name: i, path: vessels.0.orbit.i, uniform: [0, lat]}\n"));
    int refused = 0;
    for (int run = 0; run < 10; ++run) refused += drawRun(c, run).error.empty() ? 0 : 1;
    // Both limits matter: at least one run is refused, and one bad draw does not spoil the others.
    // A lat of -4 gives the range [0, -4] and is refused, while 4 gives [0, 4] and is kept.
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, 10);
}

}  // namespace
}  // namespace vantor::campaign

namespace vantor::campaign {
namespace {

// A failed run whose page ends on a decline text is counted as declined; a
// crash stays a crash whatever the page shows, and a page without the text
// stays a plain failure.
TEST(CampaignResult, ARunEndingOnADeclineTextIsDeclined) {
    struct Case {
        const char* name;
        bool crashed;
        const char* shown;
        const char* status;
        const char* failure;
    };
    // The crash row shows the same decline text as the first, so it passes only if the crash is
    // looked at before the page.
    const Case cases[] = {
        {"declined", false, "Not Enough Propellant", "declined", "declined: Not Enough Propellant"},
        {"crash", true, "Not Enough Propellant", "failed", "crash"},
        {"other page", false, "Braking Phase", "failed", "expectation failed: Eagle landed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In nlohmann/json a braced list of pairs that each start with a string becomes an object,
        // and other lists become arrays. The extra braces around the expectation make a list
        // holding one object.
        nlohmann::json report = {{"passed", false},
                                 {"focus", "Eagle"},
                                 {"expectations", {{{"text", "Eagle landed"}, {"value", 0}, {"passed", false}}}},
                                 {"events", nlohmann::json::array()},
                                 {"displays", {{"left", {{"text", {"VeyraMFD", c.shown}}}}}}};
        if (c.crashed) report["events"].push_back({{"type", "touchdown"}, {"vessel", "Eagle"}, {"crashed", true}});
        // The last argument lists the texts that count as declines; "Braking Phase" is not among
        // them, so the third row falls back to the failed expectation.
        const nlohmann::json line = resultLine(Draw{}, RunExit{1, 0, false}, report, "", {"Not Enough Propellant"});
        EXPECT_EQ(line["status"], c.status);
        EXPECT_EQ(line["failure"], c.failure);
        EXPECT_FALSE(line["passed"].get<bool>());
    }
}

}  // namespace
}  // namespace vantor::campaign

namespace vantor::campaign {
namespace {

// A results file cut in the middle of a line (a crash while writing): the
// partial line is dropped, and the next line appended starts on its own.
TEST(CampaignResultsFile, APartialLastLineIsDroppedAndCutOffBeforeAppending) {
    const testing::ScratchDir dir;
    const auto file = dir.write("results.jsonl",
                                "{\"run\": 4, \"passed\": true}\n{\"run\": 0, \"passed\": false}\n{\"run\": 7, \"pa");
    // Runs 4 and 0 are whole and out of order, while run 7 stops inside a key and has no newline.
    ResultLines lines = readResults(file);
    EXPECT_TRUE(lines.droppedPartialLine);
    ASSERT_EQ(lines.byRun.size(), 2u);
    EXPECT_EQ(lines.ordered()[0]["run"], 0) << "in run order";
    {
        // wholeBytes tells the appender where the whole lines end. Without cutting there, the new
        // result would be joined to the leftover text of run 7 and form a line that is not JSON.
        // The block ends the appender's life before the file is read again.
        ResultsAppender appender(file, lines.wholeBytes);
        appender.append({{"run", 7}, {"passed", true}});
    }
    lines = readResults(file);
    EXPECT_FALSE(lines.droppedPartialLine);
    // Runs 4, 0 and 7: the earlier lines survive the cut, and run 7 counts once.
    ASSERT_EQ(lines.byRun.size(), 3u);
    EXPECT_TRUE(lines.byRun.at(7)["passed"].get<bool>());
    // A missing file reads as no results rather than as an error.
    EXPECT_TRUE(readResults(dir.path() / "missing.jsonl").byRun.empty());
}

// The three texts hold a line that is not JSON, the same run twice, and a result without a run
// number. Each ends in a newline, so none can pass for a write cut short, the one kind of damage
// that is forgiven.
TEST(CampaignResultsFile, ALineInTheMiddleThatIsNotAResultIsAnError) {
    const testing::ScratchDir dir;
    for (const char* text :
         {"{\"run\": 1}\nnot json\n{\"run\": 2}\n", "{\"run\": 1}\n{\"run\": 1}\n", "{\"passed\": true}\n"}) {
        const auto file = dir.write("results.jsonl", text);
        EXPECT_THROW(readResults(file), InputError) << text;
    }
}

}  // namespace
}  // namespace vantor::campaign
