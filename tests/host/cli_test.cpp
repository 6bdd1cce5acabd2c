// The `vantor` command as a user runs it: exit status, the one-line error,
// `list --json`, report and telemetry files, quiet output, saving.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "scenario_test_support.h"

namespace vantor {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// The path goes from the VANTOR_TEST_MODULE_DIR macro up one folder and into vantor/. If the
// command is not there, SetUp skips the tests instead of failing them, so a moved output folder
// shows up as skipped tests.
const std::filesystem::path kExe = std::filesystem::path(VANTOR_TEST_MODULE_DIR) / ".." / "vantor" / "vantor";

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Wraps text in single quotes for the shell. A quote cannot be escaped inside single quotes, so
// each one closes the string, adds \' and opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kExe)) GTEST_SKIP() << "the vantor command is not built";
    }
    // Runs the command through the shell and collects what it left behind. The arguments go in as
    // shell text, so one string can carry several words, and callers must quote() each path
    // themselves. The next call overwrites both output files, which is why their text is copied
    // into the Outcome here.
    Outcome vantor(const std::string& arguments) {
        const auto out = dir_.path() / "stdout";
        const auto err = dir_.path() / "stderr";
        // Output goes to files, so the command has no terminal on stdout; the progress bar test
        // depends on that. With /dev/null as input, a read gets end of file instead of waiting.
        const std::string command = quote(kExe.string()) + " " + arguments + " >" + quote(out.string()) + " 2>" +
                                    quote(err.string()) + " </dev/null";
        const int raw = std::system(command.c_str());
        Outcome o;
        // system() returns a wait status, not the exit code: on Linux an exit with 2 comes back as
        // 512, and WEXITSTATUS takes the 2 out. If the shell died by a signal or system() failed,
        // status is -1, which no test expects.
        o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        o.out = testing::readFile(out);
        o.err = testing::readFile(err);
        return o;
    }
    std::string write(const std::string& name, const std::string& text) { return dir_.write(name, text).string(); }
    testing::ScratchDir dir_;
};

struct BadInput {
    const char* name;
    // A std::string and not a char pointer, because the Binary case starts with a zero byte. Its
    // explicit length of 10 is 3 control bytes plus 7 letters; as a C string it would be empty.
    std::string text;
    const char* words;
};

const BadInput kBadInputs[] = {
    {"MisspeltKey", "title: x\nvesels: []\n", "bad.yaml:2: vesels: unknown key"},
    {"UnknownClass", "vessels:\n  - {name: A, class: nope, orbit: {body: Moon, a: 1900000}}\n",
     "bad.yaml:2: vessels[0].class: unknown vessel class"},
    {"Binary", std::string("\x00\x01\x02garbage", 10), "bad.yaml:1: not a text file"},
    {"Empty", "", "bad.yaml: file is empty"},
    {"Truncated", "vessels:\n  - {name: A, class: hover-lander, orbit: {body: Moon,", "bad.yaml:2: not valid YAML"},
};

TEST_F(Cli, BadScenarioGivesOneLineAndStatusTwo) {
    for (const auto& c : kBadInputs) {
        SCOPED_TRACE(c.name);
        const auto o = vantor("run " + quote(write("bad.yaml", c.text)) + " --quiet");
        EXPECT_EQ(o.status, 2);
        EXPECT_THAT(o.err, HasSubstr(c.words));
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
}

TEST_F(Cli, MissingFileAndBadArgumentsGiveStatusTwo) {
    EXPECT_EQ(vantor("run /nonexistent/x.yaml").status, 2);
    EXPECT_EQ(vantor("run").status, 2);
    const auto unknown = vantor("frobnicate --quiet");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_THAT(unknown.err, HasSubstr("unknown command \"frobnicate\"; the commands are run, demo, serve, list"));
    EXPECT_EQ(std::count(unknown.err.begin(), unknown.err.end(), '\n'), 1) << unknown.err;
    EXPECT_EQ(vantor("run " + quote(write("ok.yaml", "run: {max_time: 1}\n")) + " --telemetry-every -1").status, 2);
    EXPECT_EQ(vantor("--help").status, 0);
}

TEST_F(Cli, ListJsonNamesBodiesBasesClassesAndModules) {
    const auto o = vantor("list --json");
    ASSERT_EQ(o.status, 0) << o.err;
    const json list = json::parse(o.out);
    // An empty array has to stop the test before [0] is read below: on a const value nlohmann's
    // operator[] does not allow an index out of range.
    ASSERT_FALSE(list["bodies"].empty());
    for (const char* key : {"name", "parent", "mass", "gm", "radius", "rotation_period", "obliquity", "theta",
                            "rotation_angle", "atmosphere"})
        EXPECT_TRUE(list["bodies"][0].contains(key)) << key;
    ASSERT_FALSE(list["bases"].empty());
    for (const char* key : {"name", "body", "lng", "lat", "pads"}) EXPECT_TRUE(list["bases"][0].contains(key)) << key;
    // A class's figures as data/vessels gives them, with its ports.
    json lander, glider;
    for (const auto& k : list["classes"]) {
        if (k["name"] == "hover-lander") lander = k;
        if (k["name"] == "glider") glider = k;
    }
    // Either variable stays null when its class was not in the list; stopping here prints the
    // classes that were.
    ASSERT_TRUE(lander.is_object() && glider.is_object()) << list["classes"].dump();
    EXPECT_EQ(lander["mass"], 6000);
    EXPECT_EQ(lander["full_mass"], 17000);
    EXPECT_EQ(lander["thrust"]["main"], 60000);
    EXPECT_EQ(lander["thrust"]["hover"], 4 * 20750);
    // Full over empty mass is 17000 / 6000 = 17 / 6, whose logarithm is about 1.0415; times 4400
    // that gives about 4582 m/s.
    EXPECT_NEAR(lander["delta_v"].get<double>(), 4400 * std::log(17.0 / 6.0), 1e-6);  // the rocket equation
    EXPECT_EQ(lander["docks"].size(), 1u);
    EXPECT_EQ(lander["attach"]["to_parent"].size(), 1u);
    EXPECT_EQ(lander["attach"]["to_child"].size(), 1u);
    EXPECT_EQ(glider["docks"].size(), 0u);
    EXPECT_EQ(glider["attach"]["to_child"].size(), 0u);
    const auto plain = vantor("list");
    EXPECT_THAT(plain.out, ::testing::ContainsRegex("\n  hover-lander +6000 +11000 .* y +1 1/1\n"));
    if (std::filesystem::exists(std::filesystem::path(VANTOR_TEST_MODULE_DIR) / "ConformanceProbe.so")) {
        EXPECT_THAT(list["modules"].get<std::vector<std::string>>(), ::testing::Contains("ConformanceProbe"));
    }
}

// Ends with a newline so that tests can append further top-level keys such as expect. The orbit is
// about 100 km above the Moon's mean radius of 1737.4 km, so the vessel does not land within 5 s.
const std::string kCoast = R"(vessels:
  - {name: A, class: hover-lander, orbit: {body: Moon, a: 1837400}}
run: {max_time: 5}
)";

TEST_F(Cli, QuietRunWritesReportAndTelemetryAndPrintsNothing) {
    const auto report = dir_.path() / "r.json";
    const auto csv = dir_.path() / "t.csv";
    const auto o =
        vantor("run " + quote(write("ok.yaml", kCoast + "expect:\n  - {no_crash: true}\n")) + " --quiet --report " +
               quote(report.string()) + " --telemetry " + quote(csv.string()) + " --telemetry-every 2.5");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    const json r = json::parse(testing::readFile(report));
    // kCoast sets no step, so this pins the default: 5 s in 250 steps is 0.02 s each.
    EXPECT_EQ(r["steps"], 250);
    EXPECT_EQ(r["expectations"][0]["passed"], true);
    const std::string rows = testing::readFile(csv);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 4);  // header, t = 0, 2.5, 5
}

TEST_F(Cli, FailedExpectationGivesStatusOneAndSaysWhich) {
    // An orbiting vessel has not landed, so the expectation is bound to fail. Status 1 keeps a run
    // that worked but missed an expectation apart from bad input, which gives 2.
    const auto o =
        vantor("run " + quote(write("fail.yaml", kCoast + "expect:\n  - {vessel: A, landed: true}\n")) + " --quiet");
    EXPECT_EQ(o.status, 1);
    // Quiet: the failed expectation and the tally, nothing else.
    EXPECT_EQ(o.out, "  FAIL  A landed  (measured 0)\n  0 of 1 expectations hold\n");
}

TEST_F(Cli, SummaryWithoutProgressBarWhenNotATerminal) {
    const auto o = vantor("run " + quote(write("ok.yaml", kCoast)));
    EXPECT_EQ(o.status, 0);
    EXPECT_THAT(o.out, HasSubstr("stopped (max_time)"));
    EXPECT_THAT(o.out, ::testing::Not(HasSubstr("\r")));
}

TEST_F(Cli, SavedScenarioRunsAgain) {
    const auto saved = dir_.path() / "saved.yaml";
    ASSERT_EQ(vantor("run " + quote(write("ok.yaml", kCoast)) + " --quiet --save " + quote(saved.string())).status, 0);
    const auto o = vantor("run " + quote(saved.string()) + " --quiet");
    EXPECT_EQ(o.status, 0) << o.err;
}

TEST_F(Cli, NonFiniteStateGivesStatusThreeAndSavesNothing) {
    // Drag far too stiff for the step: the velocity overflows within seconds.
    const std::string stiff = R"(classes:
  sail: {mass: 0.001, drag_area: 1e6}
vessels:
  - {name: Sail, class: sail, surface: {body: Earth, lng: 0, lat: 0, alt: 5000}}
run: {max_time: 60}
)";
    const auto saved = dir_.path() / "saved.yaml";
    const auto o = vantor("run " + quote(write("stiff.yaml", stiff)) + " --quiet --save " + quote(saved.string()));
    // A status of its own, apart from 1 for a missed expectation and 2 for refused input.
    EXPECT_EQ(o.status, 3);
    EXPECT_THAT(o.err, HasSubstr("Sail: "));
    EXPECT_THAT(o.err, HasSubstr("no longer a finite number"));
    EXPECT_FALSE(std::filesystem::exists(saved));
}

TEST_F(Cli, AllowLongLetsAVeryLongRunStart) {
    // 1e8 s in steps of 0.0001 s is 1e12 steps, which is refused unless allowed. The until
    // condition already holds for an orbiting vessel, so the permitted run ends at once.
    const std::string longRun = R"(step: 0.0001
vessels:
  - {name: A, class: hover-lander, orbit: {body: Moon, a: 1837400}}
run: {max_time: 1e8, until: {vessel: A, altitude_above: 0}}
)";
    const auto file = quote(write("long.yaml", longRun));
    const auto refused = vantor("run " + file + " --quiet");
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(refused.err, HasSubstr("long.yaml:4: run.max_time: "));
    EXPECT_THAT(refused.err, HasSubstr("--allow-long"));
    EXPECT_EQ(vantor("run " + file + " --quiet --allow-long").status, 0);
}

TEST_F(Cli, DemoLandsOnItsPad) {
    const auto o = vantor("demo --quiet --frames ''");
    // Both streams are printed because failed expectations go to stdout and errors to stderr.
    EXPECT_EQ(o.status, 0) << o.out << o.err;
}

}  // namespace
}  // namespace vantor
