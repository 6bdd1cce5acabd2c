// Running scenarios: expectations, stop conditions, scripted actions, the
// report and telemetry shapes, saving and determinism.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "InputError.h"
#include "scenario_test_support.h"

namespace vantor {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

constexpr double kMoonRadiusM = 1737400;  // must agree with the body table within the tolerances below

// Two vessels in orbit 100 km up, 2 degrees apart on the same circle, and a lander on a pad.
const std::string kWorld = std::string(testing::kTestClass) + R"(bases:
  - {name: Alpha, body: Moon, lng: 20, lat: 1, pads: [{lng: 20, lat: 1}, {lng: 20.01, lat: 1}]}
vessels:
  - {name: Lead, class: test-lander, orbit: {body: Moon, a: 1837400, e: 0, i: 5, ta: 2}}
  - {name: Chase, class: test-lander, orbit: {body: Moon, a: 1837400, e: 0, i: 5, ta: 0}}
  - {name: Rover, class: test-lander, landed: {base: Alpha, pad: 2}}
)";

const std::string kPassing = kWorld + R"(run: {max_time: 2}
expect:
  - {vessel: Rover, landed: true, pad: {base: Alpha, pad: 2}, within: 1}
  - {vessel: Lead, landed: false}
  - {vessel: Lead, orbit: {apoapsis_alt: [99.9e3, 100.1e3], periapsis_alt: [99.9e3, 100.1e3], inclination: [4.99, 5.01]}}
  - {vessel: Lead, distance_to: Chase, within: [64000, 64300]}
  - {vessel: Lead, relative_speed_to: Chase, below: 60}
  - {vessel: Lead, plane_angle_to: Chase, below: 0.01}
  - {vessel: Lead, delta_v: {below: 0.001}}
  - {no_crash: true}
)";

TEST(ScenarioRun, ExpectationsThatHoldPass) {
    const auto result = testing::runText(kPassing);
    for (const auto& e : result.expectations) EXPECT_TRUE(e.passed) << e.text << " measured " << e.value;
    EXPECT_EQ(result.exitStatus(), 0);
    ASSERT_EQ(result.expectations.size(), 11u);
    // Same circle, 2 degrees apart: chord 2 a sin(1 deg); 1 m covers rounding of the elements.
    EXPECT_NEAR(result.expectations[6].value, 2 * 1837400 * std::sin(M_PI / 180), 1.0);
    // Rover stands on pad 2: surface coordinates agree to the millimetre.
    EXPECT_NEAR(result.expectations[0].value, 1, 1e-9);
    EXPECT_NEAR(result.expectations[1].value, 0, 1e-3);
}

TEST(ScenarioRun, ExpectationsThatFailReportTheirMeasuredValue) {
    const auto result = testing::runText(kWorld + R"(run: {max_time: 1}
expect:
  - {vessel: Rover, landed: false}
  - {vessel: Rover, pad: {base: Alpha, pad: 1}, within: 10}
  - {vessel: Lead, orbit: {apoapsis_alt: [0, 50e3]}}
  - {vessel: Lead, distance_to: Chase, within: 100}
  - {mfd: left, shows: "Landing Phase"}
  - {vessel: Lead, delta_v: {above: 0.001}}
)");
    ASSERT_EQ(result.expectations.size(), 6u);
    for (const auto& e : result.expectations) EXPECT_FALSE(e.passed) << e.text;
    EXPECT_EQ(result.exitStatus(), 1);
    // Pads 1 and 2 are 0.01 deg of longitude apart at latitude 1: R * 0.01 deg * cos 1 deg; 0.5 m for the body radius
    // figure.
    EXPECT_NEAR(result.expectations[1].value, kMoonRadiusM * 0.01 * M_PI / 180 * std::cos(M_PI / 180), 0.5);
    EXPECT_NEAR(result.expectations[2].value, 100e3, 100);  // 100 m: the body table's radius may differ slightly
    EXPECT_EQ(result.expectations[4].value, 0);
    EXPECT_EQ(result.expectations[5].value, 0);  // coasting: no delta-v used
}

// A touchdown speed limit holds for every touchdown there was: a vessel
// that never touched down keeps each form of it, with nothing measured.
TEST(ScenarioRun, TouchdownSpeedLimitsHoldWithoutATouchdown) {
    const auto result = testing::runText(kWorld + R"(run: {max_time: 1}
expect:
  - {vessel: Lead, max_touchdown_speed: 2}
  - {vessel: Lead, max_touchdown_speed: {vertical: 1.5, horizontal: 0.5}}
)");
    ASSERT_EQ(result.expectations.size(), 3u);
    for (const auto& e : result.expectations) {
        EXPECT_TRUE(e.passed) << e.text;
        EXPECT_TRUE(std::isnan(e.value)) << e.text << ": no touchdown, nothing measured";
    }
    EXPECT_EQ(result.exitStatus(), 0);
}

// An equatorial orbit placed to pass over On (on the equator) 5 degrees on:
// its ground track stays on the equator, so it passes On at the height of
// the track's sampling error and Off, 1 degree north, at exactly R * 1 deg.
// Samples lie about 33 m apart (0.02 s at 1.63 km/s): a figure within 1 m
// shows the closest point is found between samples, not at one.
TEST(ScenarioRun, PassOverMeasuresTheClosestPointOfTheGroundTrack) {
    const auto result = testing::runText(std::string(testing::kTestClass) + R"(bases:
  - {name: On, body: Moon, lng: 40, lat: 0, pads: [{lng: 40, lat: 0}]}
  - {name: Off, body: Moon, lng: 41, lat: 1, pads: [{lng: 41, lat: 1}]}
  - {name: Behind, body: Moon, lng: 30, lat: 0, pads: [{lng: 30, lat: 0}]}
vessels:
  - {name: Low, class: test-lander, over_base: {base: On, alt: 100e3, i: 0, lead: 5}}
run: {max_time: 250}
expect:
  - {vessel: Low, pass_over: On, within: 1}
  - {vessel: Low, pass_over: Off, within: 30400}
  - {vessel: Low, pass_over: Behind, within: 1000}
)");
    ASSERT_EQ(result.expectations.size(), 3u);
    EXPECT_TRUE(result.expectations[0].passed) << result.expectations[0].value;
    EXPECT_LT(result.expectations[0].value, 1.0);
    EXPECT_NEAR(result.expectations[1].value, kMoonRadiusM * M_PI / 180, 1.0);
    EXPECT_EQ(result.expectations[1].text, "Low passed within 30400 m of Off");
    // Behind is never flown over in the run: the closest is where the run started.
    EXPECT_FALSE(result.expectations[2].passed);
    EXPECT_GT(result.expectations[2].value, 100e3);
}

// Bases placed from another one: 10 degrees of arc east along the equator,
// and north from there; each gets a pad at its centre. Landers stand at the
// places worked out by hand; 0.01 m is rounding of the trigonometry.
TEST(ScenarioRun, BasePlacedFromAnotherLiesAtTheGivenDistanceAndBearing) {
    const double tenDegreesM = kMoonRadiusM * M_PI / 18;
    const auto result = testing::runText(std::string(testing::kTestClass) + R"(bases:
  - {name: Home, body: Moon, lng: 0, lat: 0, pads: [{lng: 0, lat: 0}]}
  - {name: East, from: {base: Home, distance: )" +
                                         std::to_string(tenDegreesM) + R"(, bearing: 90}}
  - {name: North, from: {base: East, distance: )" +
                                         std::to_string(tenDegreesM) + R"(, bearing: 0}}
vessels:
  - {name: A, class: test-lander, landed: {body: Moon, lng: 10, lat: 0}}
  - {name: B, class: test-lander, landed: {body: Moon, lng: 10, lat: 10}}
run: {max_time: 1}
expect:
  - {vessel: A, landed: true, pad: {base: East, pad: 1}, within: 0.01}
  - {vessel: B, landed: true, pad: {base: North, pad: 1}, within: 0.01}
)");
    for (const auto& e : result.expectations) EXPECT_TRUE(e.passed) << e.text << " measured " << e.value;
}

TEST(ScenarioRun, UntilEndsTheRunAndStopReasonSaysWhich) {
    // A vessel let go 5 m above the surface lands in about 2.5 s on the Moon.
    const auto result = testing::runText(std::string(testing::kTestClass) + R"(vessels:
  - {name: Drop, class: test-lander, surface: {body: Moon, lng: 0, lat: 0, alt: 5}}
run: {until: {vessel: Drop, landed: true}, max_time: 100}
expect:
  - {vessel: Drop, landed: true}
)");
    EXPECT_EQ(result.stopReason, "Drop landed");
    EXPECT_LT(result.simTimeS, 10);
    ASSERT_FALSE(result.events.empty());
    EXPECT_EQ(result.events[0].vessel, "Drop");
    EXPECT_EQ(result.exitStatus(), 0);
}

// The drop measured apart: it falls straight down, touching down at about
// sqrt(2 g h) vertically (5 m less the gear height 1.5 m on the Moon: some
// 3.4 m/s) and with no horizontal speed. The limits are checked on their own.
TEST(ScenarioRun, TouchdownSpeedLimitsVerticalAndHorizontalApart) {
    const auto result = testing::runText(std::string(testing::kTestClass) + R"(vessels:
  - {name: Drop, class: test-lander, surface: {body: Moon, lng: 0, lat: 0, alt: 5}}
run: {until: {vessel: Drop, landed: true}, max_time: 100}
expect:
  - {vessel: Drop, max_touchdown_speed: {vertical: 1.5, horizontal: 0.5}}
  - {vessel: Drop, max_touchdown_speed: {horizontal: 0.5}}
)");
    ASSERT_EQ(result.expectations.size(), 3u);
    EXPECT_EQ(result.expectations[0].text, "Drop touchdown vertical speed at most 1.5 m/s");
    EXPECT_FALSE(result.expectations[0].passed);
    EXPECT_GT(result.expectations[0].value, 1.5);
    EXPECT_EQ(result.expectations[1].text, "Drop touchdown horizontal speed at most 0.5 m/s");
    EXPECT_TRUE(result.expectations[1].passed);
    EXPECT_LT(result.expectations[1].value, 0.01);  // the surface turns under the drop by a hair at most
    EXPECT_TRUE(result.expectations[2].passed);
}

TEST(ScenarioRun, UntilWithForWaitsUntilTheConditionHasHeldThatLong) {
    // The same drop, held 5 s on the ground: the run stops 5 s after the touchdown (one 0.02 s step of slack).
    const auto result = testing::runText(std::string(testing::kTestClass) + R"(vessels:
  - {name: Drop, class: test-lander, surface: {body: Moon, lng: 0, lat: 0, alt: 5}}
run: {until: {vessel: Drop, landed: true, for: 5}, max_time: 100}
)");
    EXPECT_EQ(result.stopReason, "Drop landed for 5.000 s");
    ASSERT_FALSE(result.events.empty());
    EXPECT_NEAR(result.simTimeS, result.events[0].t + 5, 0.021);
}

TEST(ScenarioRun, ScriptedThrottleLiftsALandedVessel) {
    const auto result = testing::runText(std::string(testing::kTestClass) + R"(vessels:
  - {name: Hop, class: test-lander, landed: {body: Moon, lng: 0, lat: 0}}
script:
  - {at: 1, vessel: Hop, throttle: {group: hover, level: 1}}
run: {until: {vessel: Hop, altitude_above: 10}, max_time: 60}
)");
    EXPECT_EQ(result.stopReason, "Hop altitude above");
    EXPECT_GT(result.simTimeS, 1);
    EXPECT_GT(result.vessels[0].propellantUsedKg, 0);
}

TEST(ScenarioRun, RefusedActionIsReportedAndTheRunGoesOn) {
    std::vector<std::string> messages;
    scenario::RunOptions options;
    options.onMessage = [&](const std::string& line) { messages.push_back(line); };
    const auto result =
        testing::runText("script:\n  - {at: 1, input: \"Alpha\"}\nrun: {max_time: 2}\n", options, "refuse.yaml");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], HasSubstr("t=1.000 s"));
    EXPECT_THAT(messages[0], HasSubstr("refuse.yaml:2"));
    EXPECT_THAT(messages[0], ::testing::Not(HasSubstr("\n")));
    EXPECT_NEAR(result.simTimeS, 2, 1e-9);
}

TEST(ScenarioRun, ReportHasTheFixedShape) {
    const auto result = testing::runText(kPassing);
    const json& r = result.report;
    for (const char* key : {"scenario", "sim_time", "wall_time", "steps", "events", "vessels", "displays",
                            "debug_string", "expectations"})
        EXPECT_TRUE(r.contains(key)) << key;
    EXPECT_EQ(r["steps"].get<int64_t>(), result.steps);
    EXPECT_EQ(r["steps"].get<int64_t>(), 100);  // 2 s at 0.02 s
    ASSERT_EQ(r["vessels"].size(), 3u);
    for (const char* key : {"name", "body", "landed", "base", "pad", "lng", "lat", "r", "v", "apoapsis_alt",
                            "periapsis_alt", "inclination", "mass", "propellant_used", "delta_v"})
        EXPECT_TRUE(r["vessels"][0].contains(key)) << key;
    EXPECT_EQ(r["vessels"][2]["name"], "Rover");
    EXPECT_EQ(r["vessels"][2]["base"], "Alpha");
    EXPECT_EQ(r["vessels"][2]["pad"], 2);
    EXPECT_EQ(r["vessels"][0]["r"].size(), 3u);
    ASSERT_EQ(r["expectations"].size(), 11u);
    for (const char* key : {"text", "value", "passed"}) EXPECT_TRUE(r["expectations"][0].contains(key)) << key;
}

TEST(ScenarioRun, TouchdownEventsAppearInTheReport) {
    const auto result = testing::runText(std::string(testing::kTestClass) + R"(vessels:
  - {name: Drop, class: test-lander, surface: {body: Moon, lng: 0, lat: 0, alt: 5}}
run: {until: {vessel: Drop, landed: true}, max_time: 100}
)");
    ASSERT_EQ(result.report["events"].size(), 1u);
    const json& e = result.report["events"][0];
    for (const char* key : {"type", "t", "vessel", "body", "lng", "lat", "base", "pad", "pad_distance",
                            "vertical_speed", "horizontal_speed", "tilt", "crashed"})
        EXPECT_TRUE(e.contains(key)) << key;
    EXPECT_EQ(e["type"], "touchdown");
    EXPECT_EQ(e["body"], "Moon");
}

// The goal is reached at the touchdown of a 5 m drop; a hover burn 20 s
// after it spends propellant after the goal, and the run ends after_goal
// seconds past it.
TEST(ScenarioRun, PropellantAfterTheGoalIsMeasuredFromTheGoal) {
    const std::string drop = std::string(testing::kTestClass) + R"(vessels:
  - {name: Drop, class: test-lander, surface: {body: Moon, lng: 0, lat: 0, alt: 5}}
script:
  - {at: 30, vessel: Drop, throttle: {group: hover, level: 0.01}}
  - {at: 31, vessel: Drop, throttle: {group: hover, level: 0}}
)";
    const auto quiet =
        testing::runText(drop + R"(run: {goal: {vessel: Drop, landed: true}, after_goal: 10, max_time: 100}
expect:
  - {vessel: Drop, propellant_after_goal: {below: 0.001}}
)");
    ASSERT_EQ(quiet.expectations.size(), 1u);
    EXPECT_TRUE(quiet.expectations[0].passed) << quiet.expectations[0].text;
    EXPECT_EQ(quiet.expectations[0].value, 0);
    // A 5 m drop at lunar gravity lasts about 2.5 s; the run ends 10 s after it.
    EXPECT_NEAR(quiet.report["goal_time"].get<double>(), 2.5, 0.5);
    EXPECT_NEAR(quiet.simTimeS, quiet.report["goal_time"].get<double>() + 10, 0.03);
    EXPECT_EQ(quiet.stopReason, "goal reached and after_goal flown");

    const auto spending = testing::runText(drop + R"(run: {goal: {vessel: Drop, landed: true}, max_time: 40}
expect:
  - {vessel: Drop, propellant_after_goal: {below: 0.001}}
)");
    ASSERT_EQ(spending.expectations.size(), 1u);
    EXPECT_FALSE(spending.expectations[0].passed);
    // 1 % of 20 kN at 3000 m/s for one second: 0.067 kg; 10 % for the
    // step in which the throttle action lands.
    EXPECT_NEAR(spending.expectations[0].value, 200.0 / 3000.0, 0.0067);
    EXPECT_NEAR(spending.report["vessels"][0]["propellant_after_goal"].get<double>(), spending.expectations[0].value,
                1e-12);

    const auto never = testing::runText(std::string(testing::kTestClass) + R"(vessels:
  - {name: Lead, class: test-lander, orbit: {body: Moon, a: 1837400}}
run: {goal: {vessel: Lead, landed: true}, max_time: 2}
expect:
  - {vessel: Lead, propellant_after_goal: {below: 5}}
)");
    EXPECT_TRUE(std::isnan(never.expectations[0].value)) << "a goal never reached measures nothing";
    EXPECT_FALSE(never.expectations[0].passed);
    EXPECT_TRUE(never.report["goal_time"].is_null());
}

TEST(ScenarioRun, TelemetryHasTheFixedColumnsAndOneRowPerVesselPerSample) {
    testing::ScratchDir dir;
    scenario::RunOptions options;
    options.telemetryPath = dir.path() / "t.csv";
    options.telemetryEverySeconds = 0.5;
    testing::runText(kWorld + "run: {max_time: 2}\n", options);
    std::istringstream csv(testing::readFile(options.telemetryPath));
    std::string line;
    std::getline(csv, line);
    EXPECT_EQ(line,
              "t,vessel,body,lng_deg,lat_deg,alt_m,speed_m_s,vertical_speed_m_s,ground_speed_m_s,pitch_deg,"
              "heading_deg,bank_deg,mass_kg,propellant_kg,main_level,hover_level,landed,camera_x,camera_y,"
              "camera_z,dyn_pressure_pa");
    std::vector<std::string> rows;
    while (std::getline(csv, line)) rows.push_back(line);
    ASSERT_EQ(rows.size(), 5u * 3u);  // t = 0, 0.5, 1, 1.5, 2 for three vessels
    EXPECT_THAT(rows[0], ::testing::StartsWith("0,Lead,Moon,"));
    EXPECT_THAT(rows[14], ::testing::StartsWith("2,Rover,Moon,"));
    EXPECT_EQ(std::count(rows[14].begin(), rows[14].end(), ','), 20);
    EXPECT_THAT(rows[14], HasSubstr(",1,"));  // Rover landed
}

TEST(ScenarioRun, TelemetryUnderWarpSamplesOncePerLongStep) {
    testing::ScratchDir dir;
    scenario::RunOptions options;
    options.telemetryPath = dir.path() / "t.csv";
    testing::runText(std::string(testing::kTestClass) +
                         "vessels:\n  - {name: A, class: test-lander, orbit: {body: Moon, a: 1837400}}\n"
                         "script:\n  - {at: 0, warp: 100}\nrun: {max_time: 20}\n",
                     options);
    std::istringstream csv(testing::readFile(options.telemetryPath));
    std::string line;
    int rows = -1;  // header
    while (std::getline(csv, line)) ++rows;
    EXPECT_EQ(rows, 11);  // t = 0 and after each of the ten 2 s steps
}

TEST(ScenarioRun, TwoRunsGiveTheSameReport) {
    const std::string text = std::string(testing::kTestClass) + R"(vessels:
  - {name: A, class: test-lander, surface: {body: Moon, lng: 0, lat: 0, alt: 50}}
  - {name: B, class: test-lander, orbit: {body: Moon, a: 1900000, e: 0.02, i: 30}}
script:
  - {at: 0, vessel: A, throttle: {group: hover, level: 0.2}}
  - {at: 3, vessel: A, rot: [0.1, -0.2, 0.3]}
  - {at: 5, focus: B}
  - {at: 6, warp: 10}
run: {max_time: 60}
)";
    auto first = testing::runText(text).report;
    auto second = testing::runText(text).report;
    first.erase("wall_time");
    second.erase("wall_time");
    EXPECT_EQ(first.dump(), second.dump());
}

TEST(ScenarioRun, SavedScenarioLoadsAndContinuesWhereTheRunStopped) {
    testing::ScratchDir dir;
    scenario::RunOptions options;
    options.savePath = dir.path() / "saved.yaml";
    const auto result = testing::runText(kWorld + "script:\n  - {at: 30, warp: 2}\nrun: {max_time: 10}\n", options);
    const auto saved = scenario::loadScenario(options.savePath);
    ASSERT_EQ(saved.vessels.size(), 3u);
    const auto& lead = std::get<StatePlacement>(saved.vessels[0].spec.placement);
    // Written with 17 digits: the state reads back exactly.
    EXPECT_EQ(lead.rM, result.vessels[0].rM);
    EXPECT_EQ(lead.vMps, result.vessels[0].vMps);
    EXPECT_TRUE(std::holds_alternative<LandedAtPoint>(saved.vessels[2].spec.placement));
    EXPECT_NEAR(saved.startMjd, 51544.5 + 10.0 / 86400, 1e-9);
    ASSERT_EQ(saved.script.size(), 1u);
    EXPECT_DOUBLE_EQ(saved.script[0].atS, 20);
    EXPECT_NO_THROW(testing::runText(testing::readFile(options.savePath), {}, "saved.yaml"));
}

// A save that could not be written is refused before the run, not after it.
TEST(ScenarioRun, UnwritableSaveIsRefusedBeforeTheRun) {
    scenario::RunOptions options;
    options.savePath = "/nonexistent-dir/saved.yaml";
    int progress = 0;
    options.progressEveryWallSeconds = 0;
    options.onProgress = [&](const scenario::Progress&) { ++progress; };
    EXPECT_THROW(testing::runText("run: {max_time: 1}\n", options), InputError);
    EXPECT_EQ(progress, 0);
}

TEST(ScenarioRun, UnwritableReportIsAnInputError) {
    scenario::RunOptions options;
    options.reportPath = "/nonexistent-dir/report.json";
    EXPECT_THROW(testing::runText("run: {max_time: 0.1}\n", options), InputError);
}

}  // namespace
}  // namespace vantor
