// A program that has reached its goal leaves the vessel quiet: every flight
// check of a program (tests/flight, those with a run.goal) flown 10,000 s
// past its goal spends at most 5 kg of propellant in that time, and its
// expectations still hold then.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ScenarioFlight.h"

namespace {

constexpr double kAfterGoalS = 10000;

// The flight checks whose run has a goal, by name.
std::vector<std::string> FlightsWithGoal() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VANTOR_TEST_DATA_DIR) + "/flight")) {
        const std::string name = entry.path().stem().string();
        if (name.rfind("veyra_", 0) != 0) continue;
        if (vantor::scenario::loadScenario(entry.path()).goal) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class AfterGoal : public ::testing::TestWithParam<std::string> {};

TEST_P(AfterGoal, VesselStaysQuiet) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer build flies these scenarios to their own end as flight checks";
#endif
    ScenarioFlight flight(GetParam(), kAfterGoalS);
    flight.FlyToEnd();
    ASSERT_TRUE(flight.GoalReached()) << GetParam();
    // The scenario's propellant_after_goal check (below 5 kg) now measures
    // the 10,000 s after the goal; every other expectation must hold too.
    flight.ExpectAllHold(GetParam() + " 10,000 s after its goal");
}

INSTANTIATE_TEST_SUITE_P(FlightChecks, AfterGoal, ::testing::ValuesIn(FlightsWithGoal()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param.substr(6); });

}  // namespace
