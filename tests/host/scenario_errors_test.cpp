// Broken scenario files: each one must give one InputError naming the file,
// the line and the key, and none may crash or hang.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "InputError.h"
#include "scenario_test_support.h"

namespace vantor {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// One row of either table below. The two suites feed the text to different stages but check the
// same three answers, line, key and words, so a new case is a new row and no new test code.
struct BrokenCase {
    const char* name;
    // Held as a std::string since some rows are put together at start-up and the Binary row
    // contains zero bytes. A plain C string would end at the first of them, and its 10 bytes would
    // shrink to 7.
    std::string text;
    // A key that is absent has no line of its own, so the rows expect the line of the map that
    // lacks it: MissingClass expects 2, where the vessel's entry starts. For a key given twice it
    // is the line of the second one, as in KeyTwice.
    int line;           // expected line, 0 when the file as a whole is wrong
    // Nested maps are joined with dots and list entries counted from 0, so vessels[1].name is the
    // name of the second vessel. The whole path is compared, so a path that is right except for
    // its index fails.
    const char* key;    // expected key path ("" when none)
    const char* words;  // part of the message
};

std::string withClass(const std::string& rest) { return std::string(testing::kTestClass) + rest; }

// More vessels than a scenario may hold, each docked to the one before.
std::string tooManyVessels() {
    // V0 stands on the ground so that the chain of docked vessels has an end and is not a loop,
    // which is an error of its own. The text does not define class c; class names are looked up in
    // the world, so the count is what the parser has to complain about.
    std::string text = "vessels:\n  - {name: V0, class: c, landed: {body: Moon, lng: 0, lat: 0}}\n";
    // The loop ends at V10000, which with V0 makes 10001 vessels, one above the limit of 10000.
    // Each entry docks to the previous one: i = 1 adds V1 docked to V0. Ending at 9999 would give
    // exactly 10000, which is not more than the limit.
    for (int i = 1; i <= 10000; ++i)
        text += "  - {name: V" + std::to_string(i) + ", class: c, docked: {to: V" + std::to_string(i - 1) + "}}\n";
    return text;
}

// Lines below count from the first line of the text; kTestClass takes 12.
const BrokenCase kBrokenCases[] = {
    {"MisspeltTopKey", "title: x\nvesels: []\n", 2, "vesels", "did you mean \"vessels\""},
    {"MisspeltNestedKey",
     withClass("vessels:\n  - {name: A, class: test-lander,\n     orbit: {body: Moon, a: 1900000, ecc: 0}}\n"), 15,
     "vessels[0].orbit.ecc", "unknown key"},
    {"MissingClass", "vessels:\n  - {name: A, orbit: {body: Moon, a: 1900000}}\n", 2, "vessels[0].class",
     "missing key"},
    {"MissingPlacement", withClass("vessels:\n  - {name: A, class: test-lander}\n"), 14, "vessels[0]", "placement"},
    {"TwoPlacements",
     withClass("vessels:\n  - {name: A, class: test-lander, orbit: {body: Moon, a: 1900000},\n"
               "     surface: {body: Moon, lng: 0, lat: 0}}\n"),
     15, "vessels[0].surface", "one placement"},
    {"WrongTypeNumber", withClass("vessels:\n  - {name: A, class: test-lander, orbit: {body: Moon, a: far}}\n"), 14,
     "vessels[0].orbit.a", "expected a number"},
    {"WrongTypeMap", "start: 51544.5\n", 1, "start", "expected a map"},
    {"WrongTypeList", "vessels: {name: A}\n", 1, "vessels", "expected a list"},
    {"NaN", withClass("vessels:\n  - {name: A, class: test-lander, orbit: {body: Moon, a: .nan}}\n"), 14,
     "vessels[0].orbit.a", "expected a number"},
    {"NaNWord", "step: nan\n", 1, "step", "finite"},
    {"Infinite", "start: {mjd: .inf}\n", 1, "start.mjd", "number"},
    {"HugeNumber", "step: 1e999\n", 1, "step", "out of range"},
    {"NegativeStep", "step: -0.02\n", 1, "step", "between"},
    {"UnknownGravityModel", "title: x\ngravity: three-body\n", 2, "gravity", "unknown gravity model \"three-body\""},
    {"GravityModelAList", "gravity: [n-body]\n", 1, "gravity", "expected"},
    {"KeyTwice", "title: a\ntitle: b\n", 2, "title", "twice"},
    {"VesselTwice",
     withClass("vessels:\n  - {name: A, class: test-lander, orbit: {body: Moon, a: 1900000}}\n"
               "  - {name: A, class: test-lander, orbit: {body: Moon, a: 1900000}}\n"),
     15, "vessels[1].name", "defined twice"},
    {"UnknownFocus",
     withClass("vessels:\n  - {name: A, class: test-lander, orbit: {body: Moon, a: 1900000}}\nfocus: B\n"), 15, "focus",
     "unknown vessel"},
    {"LatitudeOutOfRange",
     withClass("vessels:\n  - {name: A, class: test-lander, landed: {body: Moon, lng: 0, lat: 91}}\n"), 14,
     "vessels[0].landed.lat", "latitude"},
    {"PropellantFraction",
     withClass("vessels:\n  - {name: A, class: test-lander, propellant: 2, landed: {body: Moon, lng: 0, lat: 0}}\n"),
     14, "vessels[0].propellant", "between 0 and 1"},
    {"DockedToUnknown", withClass("vessels:\n  - {name: A, class: test-lander, docked: {to: Nobody}}\n"), 14,
     "vessels[0].docked.to", "unknown vessel"},
    {"DockLoop",
     withClass("vessels:\n  - {name: A, class: test-lander, docked: {to: B}}\n  - {name: B, class: test-lander, "
               "docked: {to: A}}\n"),
     14, "vessels[0].docked.to", "loop"},
    {"ScriptTwoActions", "script:\n  - {at: 1, warp: 10, view: external}\n", 2, "script[0].view", "one action"},
    {"ScriptNoTime", "script:\n  - {warp: 10}\n", 2, "script[0].at", "missing key"},
    {"ScriptUnknownKey", "script:\n  - {at: 1, wrap: 10}\n", 2, "script[0].wrap", "did you mean \"warp\""},
    {"ScriptWarpZero", "script:\n  - {at: 1, warp: 0}\n", 2, "script[0].warp", "between 0.1 and 100000"},
    {"ScriptKeysWithoutMfd", "script:\n  - {at: 1, keys: [1]}\n", 2, "script[0].mfd", "which display"},
    {"ScriptBadThrottle",
     withClass("vessels:\n  - {name: A, class: test-lander, landed: {body: Moon, lng: 0, lat: 0}}\n"
               "script:\n  - {at: 1, vessel: A, throttle: {group: sideways, level: 1}}\n"),
     16, "script[0].throttle.group", "expected an integer"},
    {"ScriptRotLevel",
     withClass("vessels:\n  - {name: A, class: test-lander, landed: {body: Moon, lng: 0, lat: 0}}\n"
               "script:\n  - {at: 1, vessel: A, rot: [2, 0, 0]}\n"),
     16, "script[0].rot", "between -1 and 1"},
    {"ScriptNavUnknownMode",
     withClass("vessels:\n  - {name: A, class: test-lander, landed: {body: Moon, lng: 0, lat: 0}}\n"
               "script:\n  - {at: 1, vessel: A, nav: {on: [killrot, hover]}}\n"),
     16, "script[0].nav.on[1]", "unknown navigation mode \"hover\""},
    {"ScriptNavAllOn",
     withClass("vessels:\n  - {name: A, class: test-lander, landed: {body: Moon, lng: 0, lat: 0}}\n"
               "script:\n  - {at: 1, vessel: A, nav: {on: all}}\n"),
     16, "script[0].nav.on", "unknown navigation mode"},
    {"ScriptNavNothing",
     withClass("vessels:\n  - {name: A, class: test-lander, landed: {body: Moon, lng: 0, lat: 0}}\n"
               "script:\n  - {at: 1, vessel: A, nav: {}}\n"),
     16, "script[0].nav", "give on, off or altitude"},
    {"ScriptNavAltitude",
     withClass("vessels:\n  - {name: A, class: test-lander, landed: {body: Moon, lng: 0, lat: 0}}\n"
               "script:\n  - {at: 1, vessel: A, nav: {altitude: -5}}\n"),
     16, "script[0].nav.altitude", "between 0 and 1e9"},
    {"ScriptNavWithoutVessel", "script:\n  - {at: 1, nav: {on: killrot}}\n", 2, "script[0].vessel", "which vessel"},
    {"ExpectUnknownVessel", "expect:\n  - {vessel: Ghost, landed: true}\n", 2, "expect[0].vessel", "unknown vessel"},
    {"ExpectNothing",
     withClass("vessels:\n  - {name: A, class: test-lander, landed: {body: Moon, lng: 0, lat: 0}}\n"
               "expect:\n  - {vessel: A}\n"),
     16, "expect[0]", "nothing to check"},
    {"ExpectTouchdownSpeedEmpty",
     withClass("vessels:\n  - {name: A, class: test-lander, landed: {body: Moon, lng: 0, lat: 0}}\n"
               "expect:\n  - {vessel: A, max_touchdown_speed: {}}\n"),
     16, "expect[0].max_touchdown_speed", "give a vertical or horizontal limit"},
    {"ExpectDeltaVEmpty",
     withClass("vessels:\n  - {name: A, class: test-lander, landed: {body: Moon, lng: 0, lat: 0}}\n"
               "expect:\n  - {vessel: A, delta_v: {}}\n"),
     16, "expect[0].delta_v", "give below or above"},
    {"ExpectPropellantAfterGoalWithoutGoal",
     withClass("vessels:\n  - {name: A, class: test-lander, landed: {body: Moon, lng: 0, lat: 0}}\n"
               "expect:\n  - {vessel: A, propellant_after_goal: {below: 5}}\n"),
     16, "expect[0].propellant_after_goal", "needs run.goal"},
    {"AfterGoalWithoutGoal",
     withClass("vessels:\n  - {name: A, class: test-lander, landed: {body: Moon, lng: 0, lat: 0}}\n"
               "run: {after_goal: 100}\n"),
     15, "run.after_goal", "give run.goal with it"},
    {"GoalAfterNegative",
     withClass("vessels:\n  - {name: A, class: test-lander, landed: {body: Moon, lng: 0, lat: 0}}\n"
               "run: {goal: {vessel: A, landed: true, after: -5}}\n"),
     15, "run.goal.after", "between 0 and 1e8"},
    {"ExpectTouchdownSpeedNegative",
     withClass("vessels:\n  - {name: A, class: test-lander, landed: {body: Moon, lng: 0, lat: 0}}\n"
               "expect:\n  - {vessel: A, max_touchdown_speed: {vertical: 1.5, horizontal: -1}}\n"),
     16, "expect[0].max_touchdown_speed.horizontal", "must not be negative"},
    {"ExpectTouchdownSpeedUnknownKey",
     withClass("vessels:\n  - {name: A, class: test-lander, landed: {body: Moon, lng: 0, lat: 0}}\n"
               "expect:\n  - {vessel: A, max_touchdown_speed: {total: 1.5}}\n"),
     16, "expect[0].max_touchdown_speed.total", "unknown"},
    {"ExpectBadRange",
     withClass("vessels:\n  - {name: A, class: test-lander, orbit: {body: Moon, a: 1900000}}\n"
               "expect:\n  - {vessel: A, orbit: {apoapsis_alt: [2, 1]}}\n"),
     16, "expect[0].orbit.apoapsis_alt", "low above high"},
    {"ExpectPassOverWithPad",
     withClass("vessels:\n  - {name: A, class: test-lander, orbit: {body: Moon, a: 1900000}}\n"
               "expect:\n  - {vessel: A, pass_over: X, pad: {base: X, pad: 1}, within: 5}\n"),
     16, "expect[0].pass_over", "within would be ambiguous"},
    {"ExpectPassOverWithoutWithin",
     withClass("vessels:\n  - {name: A, class: test-lander, orbit: {body: Moon, a: 1900000}}\n"
               "expect:\n  - {vessel: A, pass_over: X}\n"),
     16, "expect[0].within", "missing"},
    {"BaseFromAndPlace",
     "bases:\n  - {name: A, body: Moon, lng: 0, lat: 0}\n  - {name: B, lat: 3, from: {base: A, distance: 1e3, bearing: "
     "0}}\n",
     3, "bases[1].lat", "not both"},
    {"BaseFromBelow",
     "bases:\n  - {name: B, from: {base: A, distance: 1e3, bearing: 0}}\n  - {name: A, body: Moon, lng: 0, lat: 0}\n",
     2, "bases[0].from.base", "defined above"},
    {"BaseFromNegativeDistance",
     "bases:\n  - {name: A, body: Moon, lng: 0, lat: 0}\n  - {name: B, from: {base: A, distance: -1, bearing: 0}}\n", 3,
     "bases[1].from.distance", "between 0 and"},
    {"RunMaxTime", "run: {max_time: -5}\n", 1, "run.max_time", "between"},
    {"UntilUnknownVessel", "run: {until: {vessel: Ghost, landed: true}}\n", 1, "run.until.vessel", "unknown vessel"},
    {"UntilShowsWithoutDisplay", "run: {until: {shows: \"Station Keeping\"}}\n", 1, "run.until",
     "mfd and shows go together"},
    {"UntilShowsWithVessel", "run: {until: {mfd: left, shows: \"x\", vessel: A}}\n", 1, "run.until",
     "mfd and shows go together"},
    {"UntilShowsNothing", "run: {until: {mfd: left, shows: \"\"}}\n", 1, "run.until.shows", "give the text"},
    {"UntilShowsUnknownDisplay", "run: {until: {mfd: middle, shows: \"x\"}}\n", 1, "run.until.mfd", "unknown display"},
    {"UntilForNegative", "run: {until: {crash: true, for: -1}}\n", 1, "run.until.for", "between 0 and 1e8"},
    {"ModulePath", "modules: [\"../../etc/evil\"]\n", 1, "modules[0]", "letters, digits"},
    {"UnknownDisplay", "displays: {middle: VeyraMFD}\n", 1, "displays", "unknown display"},
    {"TruncatedFlow", withClass("vessels:\n  - {name: A, class: test-lander, orbit: {body: Moon,\n"), 15, "",
     "not valid YAML"},
    {"DeepNesting", std::string(20000, '['), 1, "", "nested too deeply (at most"},
    {"TopLevelList", "- a\n- b\n", 1, "scenario", "expected a map"},
    {"OnlyComments", "# nothing here\n", 0, "", "no scenario"},
    {"Empty", "", 0, "", "empty"},
    {"Blank", "  \n\n", 0, "", "empty"},
    {"Binary",
     std::string("\x7f"
                 "ELF\x02\x01\x01\x00\x00\x00",
                 10),
     1, "", "not a text file"},
    {"TooManyVessels", tooManyVessels(), 2, "vessels", "more than 10000 vessels"},
    {"InvalidUtf8", "title: \xff\xfe\n", 1, "", "not a text file"},
    // Finite but absurd figures of a placement: each names its key and range.
    {"PositionFarAway",
     withClass("vessels:\n  - {name: A, class: test-lander, state: {body: Moon, r: [1e308, 0, 0], v: [0, 0, 0]}}\n"),
     14, "vessels[0].state.r", "each component must lie between -1e+14 and 1e+14 m"},
    {"VelocityAbsurd",
     withClass("vessels:\n  - {name: A, class: test-lander, state: {body: Moon, r: [2e6, 0, 0], v: [0, 1e20, 0]}}\n"),
     14, "vessels[0].state.v", "each component must lie between -1e+06 and 1e+06 m/s"},
    {"SemiMajorAxisAbsurd", withClass("vessels:\n  - {name: A, class: test-lander, orbit: {body: Moon, a: 1e20}}\n"),
     14, "vessels[0].orbit.a", "between -1e+14 and 1e+14 m"},
    {"SurfaceAltitudeAbsurd",
     withClass("vessels:\n  - {name: A, class: test-lander, surface: {body: Moon, lng: 0, lat: 0, alt: 1e300}}\n"), 14,
     "vessels[0].surface.alt", "between 0 and 1e+14 m"},
    {"LongitudeAbsurd",
     withClass("vessels:\n  - {name: A, class: test-lander, landed: {body: Moon, lng: 1e300, lat: 0}}\n"), 14,
     "vessels[0].landed.lng", "between -360 and 360 degrees"},
    {"StatusDisplayTwice", "status:\n  left: [\"a\"]\n  left: [\"b\"]\n", 3, "status.left", "given twice"},
    {"DisplaySlotTwice", "displays: {left: VeyraMFD, 0: KXMFD}\n", 1, "displays.0", "display given twice"},
    // Inline classes are read with the file, whether or not a vessel uses them.
    {"InlineClassKeyTwice", "classes:\n  probe: {mass: 1000, isp: 3000, isp: 3100}\n", 2, "classes.probe.isp",
     "key given twice"},
    {"InlineClassTwice", "classes:\n  probe: {mass: 1000}\n  probe: {mass: 2000}\n", 3, "classes.probe",
     "key given twice"},
    {"InlineClassThrusterKeyTwice",
     "classes:\n  probe:\n    mass: 1000\n    thrusters:\n      - {max: 10, group: main}\n      - {max: 10, max: 20}\n",
     6, "classes.probe.thrusters[1].max", "key given twice"},
    {"InlineClassUnknownKey", "classes:\n  probe: {mass: 1000, mas: 3}\n", 2, "classes.probe.mas",
     "did you mean \"mass\""},
    {"InlineClassWrongType", "classes:\n  probe: {mass: 1000, size: [1, 2]}\n", 2, "classes.probe.size",
     "expected a number, found a list"},
};

class BrokenScenario : public ::testing::TestWithParam<BrokenCase> {};

// Runs once for each row and calls the parser alone, with no world set up. A row whose fault is a
// class, body or base that does not exist belongs in kWorldCases, where the text is also run.
TEST_P(BrokenScenario, GivesOneLineNamingFileLineAndKey) {
    const BrokenCase& c = GetParam();
    // There are three ways out: an InputError is caught and compared, a normal return reaches
    // FAIL, and an exception of another type leaves the body and is reported by GoogleTest as a
    // failure. A YAML library's own exception coming through the parser would therefore fail the
    // row.
    try {
        // The text is handed over directly, so broken.yaml is just a label for messages and need
        // not exist on disk. Rows such as DeepNesting, with 20000 open brackets, have to come back
        // from this call as an error too, not end the process by running out of stack.
        scenario::parseScenario(c.text, "broken.yaml");
        FAIL() << "accepted";
    } catch (const InputError& error) {
        EXPECT_EQ(error.file(), "broken.yaml");
        // describe() is added to the output so that a wrong line number shows the whole message
        // with it. Lines count from 1; 0 is expected for Empty, Blank and OnlyComments, where no
        // single line is to blame.
        EXPECT_EQ(error.line(), c.line) << error.describe();
        EXPECT_EQ(error.key(), c.key) << error.describe();
        EXPECT_THAT(error.describe(), HasSubstr(c.words));
        // The command prints such an error as one line, so a line break from the input or from a
        // library's message must not get into the text.
        EXPECT_THAT(error.describe(), Not(HasSubstr("\n")));
    }
}

// Each row's name becomes the end of its test's name, as in
// Table/BrokenScenario.GivesOneLineNamingFileLineAndKey/KeyTwice. GoogleTest refuses two equal
// names and names with spaces or hyphens, so a new row needs a name that is unique in its table
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, BrokenScenario, ::testing::ValuesIn(kBrokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Errors only the world can find: names of classes, bodies, bases, pads and
// modules, and orbits that pass inside the body.
const BrokenCase kWorldCases[] = {
    {"UnknownClass", "vessels:\n  - {name: A, class: no-such-class, orbit: {body: Moon, a: 1900000}}\n", 2,
     "vessels[0].class", "unknown vessel class"},
    {"UnknownBody", withClass("vessels:\n  - {name: A, class: test-lander, orbit: {body: Vulcan, a: 1900000}}\n"), 14,
     "vessels[0].orbit.body", "unknown body"},
    {"UnknownBaseBody", "bases:\n  - {name: X, body: Vulcan, lng: 0, lat: 0}\n", 2, "bases[0].body", "unknown body"},
    {"UnknownBase", withClass("vessels:\n  - {name: A, class: test-lander, landed: {base: Nowhere, pad: 1}}\n"), 14,
     "vessels[0].landed.base", "unknown base"},
    {"UnknownPad",
     withClass("bases:\n  - {name: X, body: Moon, lng: 0, lat: 0, pads: [{lng: 0, lat: 0}]}\n"
               "vessels:\n  - {name: A, class: test-lander, landed: {base: X, pad: 2}}\n"),
     16, "vessels[0].landed.pad", "no pad 2"},
    {"ExpectUnknownPad",
     withClass("bases:\n  - {name: X, body: Moon, lng: 0, lat: 0, pads: [{lng: 0, lat: 0}]}\n"
               "vessels:\n  - {name: A, class: test-lander, landed: {base: X, pad: 1}}\n"
               "expect:\n  - {vessel: A, pad: {base: X, pad: 3}, within: 5}\n"),
     18, "expect[0].pad.pad", "no pad 3"},
    {"OrbitInsideBody", withClass("vessels:\n  - {name: A, class: test-lander, orbit: {body: Moon, a: 1000000}}\n"), 14,
     "vessels[0].orbit", "inside Moon"},
    {"EccentricOrbitInsideBody",
     withClass("vessels:\n  - {name: A, class: test-lander, orbit: {body: Moon, a: 2000000, e: 0.5}}\n"), 14,
     "vessels[0].orbit", "inside Moon"},
    {"StateInsideBody",
     withClass("vessels:\n  - {name: A, class: test-lander, state: {body: Moon, r: [1000, 0, 0], v: [0, 0, 0]}}\n"), 14,
     "vessels[0].state.r", "inside Moon"},
    {"UnknownModule", "modules: [NoSuchModule]\n", 1, "modules", "unknown module"},
    {"UnknownDisplayMode", "displays: {left: NoSuchMode}\n", 1, "displays.left", "unknown display mode"},
    // Vessel class figures far outside what any vessel has, and keys given twice.
    {"ClassMassAbsurd", "classes:\n  probe: {mass: 1e200}\n", 2, "classes.probe.mass", "between 0.001 and 1e+09 kg"},
    {"ClassPropellantAbsurd", "classes:\n  probe: {mass: 1000, propellant: 1e200}\n", 2, "classes.probe.propellant",
     "between 0 and 1e+09 kg"},
    {"ClassPmiTiny", "classes:\n  probe: {mass: 1000, pmi: [1e-100, 1, 1]}\n", 2, "classes.probe.pmi",
     "each component must lie between 0.0001 and 1e+06 m^2"},
    {"ThrustAbsurd", "classes:\n  probe:\n    mass: 1000\n    thrusters: [{dir: [0, 0, 1], max: 1e20}]\n", 4,
     "classes.probe.thrusters[0].max", "above 0 and at most 1e+09 N"},
    {"ClassKeyTwice", "classes:\n  probe:\n    mass: 1000\n    pmi: [1, 1, 1]\n    mass: 2000\n", 5,
     "classes.probe.mass", "given twice"},
    {"ClassCrashKeyTwice", "classes:\n  probe: {mass: 1000, crash: {vertical: 3, vertical: 30}}\n", 2,
     "classes.probe.crash.vertical", "given twice"},
    // A base named like a built-in one on another body would be shadowed by it.
    {"BaseNamedLikeBuiltinElsewhere", "bases:\n  - {name: Hadley, body: Mars, lng: 10, lat: 5}\n", 2, "bases[0]",
     "taken by a base on Moon"},
};

class BrokenInWorld : public ::testing::TestWithParam<BrokenCase> {};

// Parses and runs in one go, and an InputError from either step is caught by the same handler. The
// test does not tell which of the two threw, so a check can move from the world into the parser
// without a change to its row.
TEST_P(BrokenInWorld, GivesOneLineNamingFileLineAndKey) {
    const BrokenCase& c = GetParam();
    scenario::RunOptions options;
    // Takes the messages of the run and drops them, so that the test output is left to the
    // failures.
    options.onMessage = [](const std::string&) {};
    try {
        // The run line goes last so that it does not shift the lines the rows expect. Each row's
        // text must therefore end with a newline and hold no run key of its own, which would then
        // be given twice. The limit of 0.1 s keeps a row that is wrongly accepted from running
        // long before FAIL reports it.
        scenario::runScenario(scenario::parseScenario(c.text + "run: {max_time: 0.1}\n", "broken.yaml"), options);
        FAIL() << "accepted";
    } catch (const InputError& error) {
        EXPECT_EQ(error.line(), c.line) << error.describe();
        // Pads are numbered from 1, while list positions in a key start at 0. ExpectUnknownPad
        // lands its vessel on pad 1 of a base with one pad and then asks for pad 3, so the key is
        // expect[0].pad.pad: the pad number inside the pad map of the first expectation.
        EXPECT_EQ(error.key(), c.key) << error.describe();
        EXPECT_THAT(error.describe(), HasSubstr(c.words));
        EXPECT_THAT(error.describe(), Not(HasSubstr("\n")));
    }
}

// The prefix Table can be used a second time because the fixture's name is part of the test's
// name. Row names need to be unique just within kWorldCases.
INSTANTIATE_TEST_SUITE_P(Table, BrokenInWorld, ::testing::ValuesIn(kWorldCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The content is one long YAML comment. Parsed, it would be refused too, but for holding no
// scenario, as the OnlyComments row shows, so the wording of the message is what proves that the
// size was checked first.
TEST(ScenarioFile, HugeFileIsRefusedBeforeParsing) {
    testing::ScratchDir dir;
    const auto file = dir.path() / "huge.yaml";
    {
        // The inner block closes the stream at its end, which flushes the data. Loaded while the
        // stream is open, the file could still be shorter than what was written to it.
        std::ofstream out(file, std::ios::binary);
        const std::string block(1 << 20, '#');
        // 17 blocks of 1048576 bytes make 17825792 bytes, 1 MiB above the 16777216 bytes of 16
        // MiB.
        for (int i = 0; i < 17; ++i) out << block;
    }
    try {
        scenario::loadScenario(file);
        FAIL() << "accepted";
    } catch (const InputError& error) {
        EXPECT_THAT(error.describe(), HasSubstr("larger than 16 MiB"));
    }
}

TEST(ScenarioFile, MissingFileIsAnInputError) {
    // The type matters: a missing file has to arrive as the same InputError as a broken one, so
    // that one handler can report both. A file system exception would fail the test.
    EXPECT_THROW(scenario::loadScenario("/nonexistent/scenario.yaml"), InputError);
}

}  // namespace
}  // namespace vantor
