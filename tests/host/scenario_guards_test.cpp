// What a run does with input that would waste or lose work: a run of days
// of wall time, a state turned non-finite, script text holding control
// bytes, a save the loader would refuse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "InputError.h"
#include "RunError.h"
#include "WorldState.h"
#include "scenario_test_support.h"

namespace vantor {
namespace {

using ::testing::HasSubstr;

// --- long runs ---------------------------------------------------------------

const std::string kOrbiter = std::string(testing::kTestClass) + R"(vessels:
  - {name: A, class: test-lander, orbit: {body: Moon, a: 1837400}}
step: 0.0001
)";

TEST(LongRun, MoreThanABillionStepsIsRefusedAndSaysHowToAllowIt) {
    try {
        testing::runText(kOrbiter + "run: {max_time: 1e8}\n", {}, "long.yaml");
        FAIL() << "accepted";
    } catch (const InputError& error) {
        EXPECT_EQ(error.key(), "run.max_time");
        EXPECT_EQ(error.line(), 16);
        EXPECT_THAT(error.describe(), HasSubstr("1e+12 host steps, more than 1e+09"));
        EXPECT_THAT(error.describe(), HasSubstr("allow_long: true"));
        EXPECT_THAT(error.describe(), HasSubstr("--allow-long"));
    }
}

TEST(LongRun, AskedForExplicitlyItRuns) {
    // The until condition ends both runs after the first step.
    const std::string until = "  until: {vessel: A, altitude_above: 0}\n";
    auto inFile = testing::runText(kOrbiter + "run:\n  max_time: 1e8\n  allow_long: true\n" + until);
    EXPECT_EQ(inFile.steps, 1);
    scenario::RunOptions options;
    options.allowLong = true;
    auto onCommandLine = testing::runText(kOrbiter + "run:\n  max_time: 1e8\n" + until, options);
    EXPECT_EQ(onCommandLine.steps, 1);
}

// --- non-finite state ----------------------------------------------------------

// Within every range, yet the drag of a feather-light vessel with a huge drag
// area is far too stiff for 0.02 s steps: the velocity oscillates and grows
// until it overflows.
const std::string kStiffDrag = R"(classes:
  sail: {mass: 0.001, pmi: [1, 1, 1], drag_area: 1e6}
vessels:
  - {name: Sail, class: sail, surface: {body: Earth, lng: 0, lat: 0, alt: 5000}}
run: {max_time: 60}
)";

TEST(NonFiniteState, StopsTheRunWithAnErrorNamingTheVessel) {
    testing::ScratchDir dir;
    scenario::RunOptions options;
    options.savePath = dir.path() / "saved.yaml";
    try {
        testing::runText(kStiffDrag, options);
        FAIL() << "the run ended as if it had worked";
    } catch (const RunError& error) {
        EXPECT_THAT(error.what(), HasSubstr("Sail: "));
        EXPECT_THAT(error.what(), HasSubstr("no longer a finite number"));
    }
    EXPECT_FALSE(std::filesystem::exists(options.savePath));
}

// --- printable messages -------------------------------------------------------

TEST(RefusedAction, ControlBytesOfTheScriptReachTheMessageAsPrintableText) {
    std::vector<std::string> messages;
    scenario::RunOptions options;
    options.onMessage = [&](const std::string& line) { messages.push_back(line); };
    testing::runText(
        "script:\n"
        "  - {at: 0, input: \"A\\e[2J\\aB\\nC\\r\\x7f\\u0085\"}\n"
        "  - {at: 0, command: \"\\e]0;title\\a\"}\n"
        "run: {max_time: 0.1}\n",
        options);
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& m : messages) {
        for (char c : m) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << m;
        EXPECT_EQ(m.find("\xc2\x85"), std::string::npos) << m;
    }
    EXPECT_THAT(messages[0], HasSubstr("A?[2J?B?C???"));
    EXPECT_THAT(messages[1], HasSubstr("?]0;title?"));
}

// --- saving --------------------------------------------------------------------

class Save : public ::testing::Test {
protected:
    void SetUp() override {
        target = dir.write("saved.yaml", "title: the user's earlier file\n");
        before = testing::readFile(target);
        World::setCurrent(&world);
        scenario::setUpWorld(s, world);
    }
    void TearDown() override { World::setCurrent(nullptr); }
    // Saving must fail with a message about --save.
    void expectRefused(const std::string& words) {
        try {
            scenario::saveScenario(s, world, 0, target);
            FAIL() << "saved";
        } catch (const InputError& error) {
            EXPECT_EQ(error.key(), "--save");
            EXPECT_THAT(error.describe(), HasSubstr(words));
            EXPECT_THAT(error.describe(), HasSubstr("nothing written"));
        }
    }
    // The target is untouched and nothing else is left beside it.
    void expectNothingWritten() {
        EXPECT_EQ(testing::readFile(target), before);
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
        EXPECT_EQ(files, 1u);
    }
    testing::ScratchDir dir;
    std::filesystem::path target;
    std::string before;
    scenario::Scenario s = scenario::parseScenario(kOrbiter, "orbit.yaml");
    World world;
};

TEST_F(Save, LargerThanTheLoaderTakesIsRefused) {
    s.title = std::string(17u << 20, 'x');
    expectRefused("more than the 16 MiB");
    expectNothingWritten();
}

TEST_F(Save, NonFiniteStateIsRefused) {
    world.state().vessel("A")->vMps.x = std::numeric_limits<double>::quiet_NaN();
    expectRefused("would not load again");
    expectRefused("vessels[0].state.v[0]: ");
    expectNothingWritten();
}

TEST_F(Save, ASavedFileReplacesTheOldOneWhole) {
    scenario::RunOptions options;
    options.savePath = target;
    testing::runText(kOrbiter + "run: {max_time: 0.001}\n", options);
    EXPECT_NO_THROW(scenario::loadScenario(target));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace vantor
