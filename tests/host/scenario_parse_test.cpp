// A scenario with every key reads into the model as written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "display/DisplaySystem.h"
#include "scenario_test_support.h"

namespace vantor {
namespace {

using scenario::Check;
using scenario::PilotAction;

// The fields sit at column zero because YAML reads the indentation of the raw string, and
// kTestClass ends in a newline, so title starts a new top-level key. kTestClass is a pointer set
// to a literal at compile time, so it already holds its text when this namespace-scope string is
// built.
const std::string kFull = std::string(testing::kTestClass) + R"(title: Every key
start: {mjd: 51545.25}
step: 0.05
builtin_bases: false
bases:
  - {name: Alpha, body: Moon, lng: 23.47, lat: 0.67,
     pads: [{lng: 23.4702, lat: 0.6701}, {lng: 23.4708, lat: 0.6701, radius: 30}]}
vessels:
  - {name: Eagle, class: test-lander, propellant: 0.5,
     orbit: {body: Moon, a: 1837400, e: 0.01, i: 5, lan: 10, aop: 20, ta: 40}}
  - {name: Hawk, class: test-lander, landed: {base: Alpha, pad: 1, heading: 90}}
  - {name: Kite, class: test-lander, state: {body: Moon, r: [1900000, 0, 0], v: [0, 0, 1600]},
     attitude: {pitch: 10, heading: 20, bank: -5}}
  - {name: Dove, class: test-lander, surface: {body: Moon, lng: 1, lat: 2, alt: 300, heading: 45}}
  - {name: Crow, class: test-lander, landed: {body: Moon, lng: 3, lat: 4}}
  - {name: Tug, class: test-lander, docked: {to: Kite, port: 0, their_port: 1}}
  - {name: Pod, class: test-lander, attached: {to: Kite, point: 2}}
focus: Eagle
modules: [VeyraMFD, KXMFD]
displays: {left: VeyraMFD, right: KXMFD}
status: {left: ["Target Alpha", "Data 1 2 3"]}
refresh: 0.5
script:
  - {at: 3, mfd: left, button: 2}
  - {at: 2, mfd: left, keys: [208, 205]}
  - {at: 4, input: "Alpha"}
  - {at: 5, focus: Hawk}
  - {at: 6, warp: 100}
  - {at: 7, command: Quavix}
  - {at: 8, dialog: {click: 1063}}
  - {at: 8, dialog: {type: 1001, text: "0.5"}}
  - {at: 9, view: external}
  - {at: 10, vessel: Hawk, throttle: {group: hover, level: 0.5}}
  - {at: 10, vessel: Hawk, throttle: {group: 13, level: 1}}
  - {at: 11, vessel: Hawk, rot: [0.2, 0, 0]}
  - {at: 12, vessel: Hawk, lin: [0, -1, 0]}
run: {until: [{vessel: Eagle, landed: true}, {crash: true}], max_time: 20000}
expect:
  - {vessel: Eagle, landed: true, pad: {base: Alpha, pad: 2}, within: 10, max_touchdown_speed: 1.5}
  - {vessel: Kite, orbit: {apoapsis_alt: [95e3, 105e3], inclination: [0, 10]}}
  - {vessel: Eagle, distance_to: Kite, within: [40, 120]}
  - {vessel: Eagle, relative_speed_to: Kite, below: 1}
  - {vessel: Eagle, plane_angle_to: Kite, below: 0.5}
  - {vessel: Eagle, delta_v: {below: 2000}}
  - {mfd: left, shows: "Landing Phase"}
  - {no_crash: true}
)";

// Sizes are asserted rather than expected, since the indexing after them would run past the end of
// a vector that came out short.
TEST(ScenarioParse, ReadsEveryKey) {
    // The scenario comes from the string; full.yaml only labels the text and need not exist on
    // disk.
    const auto s = scenario::parseScenario(kFull, "full.yaml");
    EXPECT_EQ(s.title, "Every key");
    // The scalars differ from the defaults, so a key that was skipped shows up: 51545.25 against
    // 51544.5 here, a step of 0.05 against 0.02, a max_time of 20000 against 60.
    EXPECT_DOUBLE_EQ(s.startMjd, 51545.25);
    EXPECT_DOUBLE_EQ(s.stepS, 0.05);
    ASSERT_EQ(s.classes.size(), 1u);
    EXPECT_EQ(s.classes[0].name, "test-lander");
    EXPECT_FALSE(s.builtinBases);
    ASSERT_EQ(s.bases.size(), 1u);
    ASSERT_EQ(s.bases[0].spec.pads.size(), 2u);
    // The first pad gives no radius, so this is the default of 20; the second overrides it with
    // 30.
    EXPECT_DOUBLE_EQ(s.bases[0].spec.pads[0].radiusM, 20);
    EXPECT_DOUBLE_EQ(s.bases[0].spec.pads[1].radiusM, 30);

    ASSERT_EQ(s.vessels.size(), 7u);
    // The placement is a variant, and std::get throws if it holds another alternative. Each
    // std::get below therefore also checks that the vessel's key (orbit, landed, state and so on)
    // chose the right type.
    const auto& orbit = std::get<OrbitPlacement>(s.vessels[0].spec.placement);
    EXPECT_EQ(orbit.body, "Moon");
    EXPECT_DOUBLE_EQ(orbit.aM, 1837400);
    EXPECT_DOUBLE_EQ(orbit.taDeg, 40);
    EXPECT_DOUBLE_EQ(s.vessels[0].spec.propellantFraction, 0.5);
    // Pad numbers count from 1 and are stored as written, not turned into an index.
    EXPECT_EQ(std::get<LandedAtBase>(s.vessels[1].spec.placement).pad, 1);
    EXPECT_DOUBLE_EQ(std::get<StatePlacement>(s.vessels[2].spec.placement).vMps.z, 1600);
    ASSERT_TRUE(s.vessels[2].spec.attitude.has_value());
    EXPECT_DOUBLE_EQ(s.vessels[2].spec.attitude->bankDeg, -5);
    EXPECT_DOUBLE_EQ(std::get<SurfacePlacement>(s.vessels[3].spec.placement).altM, 300);
    // landed has two forms: with a base it becomes LandedAtBase, as for Hawk, and with a body and
    // coordinates LandedAtPoint.
    EXPECT_DOUBLE_EQ(std::get<LandedAtPoint>(s.vessels[4].spec.placement).latDeg, 4);
    EXPECT_EQ(std::get<DockedPlacement>(s.vessels[5].spec.placement).theirPort, 1);
    EXPECT_EQ(std::get<AttachedPlacement>(s.vessels[6].spec.placement).point, 2);

    EXPECT_EQ(s.focus, "Eagle");
    EXPECT_THAT(s.modules, ::testing::ElementsAre("VeyraMFD", "KXMFD"));
    ASSERT_EQ(s.displays.size(), 2u);
    // The slot comes from the key: right is slot 1.
    EXPECT_EQ(s.displays[1].slot, 1);
    ASSERT_EQ(s.status.size(), 1u);
    EXPECT_THAT(s.status[0].lines, ::testing::ElementsAre("Target Alpha", "Data 1 2 3"));
    EXPECT_DOUBLE_EQ(s.refreshS, 0.5);

    // Sorted by time, file order kept within a time.
    ASSERT_EQ(s.script.size(), 13u);
    // The keys action is second in the file but comes first here, because its time of 2 s is
    // before the button's 3 s.
    EXPECT_EQ(s.script[0].action.kind, PilotAction::Kind::Keys);
    EXPECT_THAT(s.script[0].action.scanCodes, ::testing::ElementsAre(208, 205));
    EXPECT_EQ(s.script[1].action.kind, PilotAction::Kind::Button);
    EXPECT_EQ(s.script[6].action.dialogKind, "click");
    EXPECT_EQ(s.script[7].action.dialogKind, "type");
    EXPECT_EQ(s.script[7].action.text, "0.5");
    EXPECT_FALSE(s.script[8].action.flag);
    EXPECT_EQ(s.script[9].action.group, THGROUP_HOVER);
    // A thruster group may be a name or a number: hover was read by name just above, and 13 gives
    // this group.
    EXPECT_EQ(s.script[10].action.group, THGROUP_LIN_PZ);
    EXPECT_EQ(s.script[12].action.kind, PilotAction::Kind::Lin);
    // Times are kept as whole nanoseconds, so 7 s compares exactly; the value needs more than 32
    // bits.
    EXPECT_EQ(s.script[5].atNs, 7'000'000'000);

    ASSERT_EQ(s.until.size(), 2u);
    EXPECT_DOUBLE_EQ(s.maxTimeS, 20000);

    // The first entry holds three checks; the orbit entry two.
    ASSERT_EQ(s.expect.size(), 8u);
    ASSERT_EQ(s.expect[0].checks.size(), 3u);
    EXPECT_EQ(s.expect[0].checks[1].kind, Check::Kind::Pad);
    // The pad's within is not a check of its own: it becomes the upper bound of the Pad check.
    EXPECT_DOUBLE_EQ(s.expect[0].checks[1].hi, 10);
    ASSERT_EQ(s.expect[1].checks.size(), 2u);
    EXPECT_DOUBLE_EQ(s.expect[1].checks[0].lo, 95e3);
    EXPECT_EQ(s.expect[2].checks[0].kind, Check::Kind::DistanceTo);
    // A two-number within sets both bounds, so [40, 120] ends at hi = 120.
    EXPECT_DOUBLE_EQ(s.expect[2].checks[0].hi, 120);
    EXPECT_EQ(s.expect[6].checks[0].kind, Check::Kind::MfdShows);
    EXPECT_EQ(s.expect[7].checks[0].kind, Check::Kind::NoCrash);
}

TEST(ScenarioParse, KeyNamesGoThroughTheDisplayTable) {
    // Without this guard the comparison below would dereference an empty optional.
    if (!display::scanCodeFromName("DOWN")) GTEST_SKIP() << "key names are not known in this build";
    // Names and plain numbers may be mixed in one list: 42 passes through unchanged and the order
    // is kept.
    const auto s = scenario::parseScenario("script:\n  - {at: 1, mfd: left, keys: [DOWN, 42, KEY1]}\n", "k.yaml");
    ASSERT_EQ(s.script.size(), 1u);
    EXPECT_THAT(s.script[0].action.scanCodes,
                ::testing::ElementsAre(*display::scanCodeFromName("DOWN"), 42, *display::scanCodeFromName("KEY1")));
}

// nav: one name or a list for on and off, "all" for off, an altitude alone.
TEST(ScenarioParse, NavActionsReadModeNames) {
    const auto s = scenario::parseScenario(std::string(testing::kTestClass) + R"(vessels:
  - {name: A, class: test-lander, landed: {body: Moon, lng: 0, lat: 0}}
script:
  - {at: 1, vessel: A, nav: {on: killrot}}
  - {at: 2, vessel: A, nav: {on: [level, holdalt], altitude: 30}}
  - {at: 3, vessel: A, nav: {off: [prograde, antinormal], altitude: 0}}
  - {at: 4, vessel: A, nav: {off: all}}
)",
                                           "nav.yaml");
    ASSERT_EQ(s.script.size(), 4u);
    EXPECT_EQ(s.script[0].action.kind, PilotAction::Kind::Nav);
    // navOn and navOff are bit masks, with bit n standing for mode n.
    EXPECT_EQ(s.script[0].action.navOn, 1u << NAVMODE_KILLROT);
    // With no altitude key the optional stays empty, which differs from the explicit altitude of 0
    // in the third action.
    EXPECT_FALSE(s.script[0].action.holdAltitudeM);
    EXPECT_EQ(s.script[1].action.navOn, (1u << NAVMODE_HLEVEL) | (1u << NAVMODE_HOLDALT));
    EXPECT_EQ(s.script[1].action.holdAltitudeM, 30.0);
    EXPECT_EQ(s.script[2].action.navOn, 0u);
    EXPECT_EQ(s.script[2].action.navOff, (1u << NAVMODE_PROGRADE) | (1u << NAVMODE_ANTINORMAL));
    EXPECT_EQ(s.script[2].action.holdAltitudeM, 0.0);
    // Only the modes in this range are required of "all"; other bits of the mask are left open.
    for (int mode = NAVMODE_KILLROT; mode <= NAVMODE_HOLDALT; ++mode)
        EXPECT_TRUE(s.script[3].action.navOff & (1u << mode));
}

// The run tests lean on these defaults: 2 s at the 0.02 s step makes the 100 steps they expect,
// and the saved start date is worked out from 51544.5.
TEST(ScenarioParse, DefaultsWhenKeysAreLeftOut) {
    const auto s = scenario::parseScenario("title: bare\n", "bare.yaml");
    EXPECT_DOUBLE_EQ(s.startMjd, 51544.5);
    EXPECT_DOUBLE_EQ(s.stepS, 0.02);
    EXPECT_TRUE(s.builtinBases);
    EXPECT_DOUBLE_EQ(s.maxTimeS, 60);
    EXPECT_TRUE(s.vessels.empty());
}

// The demo text is only parsed here, not run; a parse error would surface as an exception.
TEST(ScenarioParse, DemoScenarioReads) {
    EXPECT_NO_THROW(scenario::parseScenario(scenario::demoScenarioText(), "<demo>"));
}

}  // namespace
}  // namespace vantor
