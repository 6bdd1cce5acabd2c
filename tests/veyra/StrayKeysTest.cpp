// Keys a pilot brushes while a program flies: in every running state of
// every program, each display key and button is pressed once, the
// engage toggles twice (off and on again), and then a burst of random keys;
// the program must still reach the goal of its flight check. Each flight is
// a scenario of tests/flight, flown with its own script and judged by its
// own expectations.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ScenarioFlight.h"
#include "VeyraTestSupport.h"
#include "surface/BallisticTransfer.h"
#include "surface/HoverTransfer.h"

namespace {

// A running state, as the record shows it.
struct Phase {
    const char* name;
    std::function<bool(const AutopilotRecord&)> inside;
};

struct StrayCase {
    const char* flight;
    std::vector<Phase> phases;
};

std::function<bool(const AutopilotRecord&)> In(int state, int progState) {
    return [=](const AutopilotRecord& r) { return r.state == state && r.progState == progState; };
}
std::function<bool(const AutopilotRecord&)> In(int state) {
    return [=](const AutopilotRecord& r) { return r.state == state; };
}

// One press: a key, or a display button (key < 0: button -key - 1).
constexpr int Button(int b) { return -b - 1; }

// Each key and button once; the toggles (engage keys and buttons, the
// display page) in pairs, so that the pilot ends where they started.
const std::vector<int> kEachOnce = {KEY_UP,      KEY_DOWN,    KEY_LEFT,   KEY_RIGHT,    KEY_NUMPAD8, KEY_NUMPAD4,
                                    KEY_NUMPAD6, KEY_NUMPAD2, KEY_9,      0x1E /* A */, Button(0),   Button(1),
                                    Button(2),   Button(3),   Button(6),  Button(11),   KEY_7,       KEY_7,
                                    KEY_0,       KEY_0,       KEY_EQUALS, KEY_EQUALS,   KEY_MINUS,   KEY_MINUS,
                                    Button(4),   Button(4),   Button(5),  Button(5)};

// What a random burst draws from: everything but the deliberate toggles.
const std::vector<int> kBurstKeys = {KEY_UP, KEY_DOWN,  KEY_LEFT,  KEY_RIGHT, KEY_NUMPAD8, KEY_NUMPAD2, KEY_9,
                                     0x2C,   Button(0), Button(1), Button(2), Button(3),   Button(7)};
constexpr int kBurstLength = 20;
// Host steps into a phase before the first press, and before the burst.
constexpr int kFirstPress = 3;
constexpr int kBurstAt = kFirstPress + 32;

void Press(ScenarioFlight& flight, int key) {
    if (key >= 0) {
        flight.Key(key);
    } else {
        flight.Button(-key - 1);
    }
}

class StrayKeys : public ::testing::TestWithParam<StrayCase> {};

TEST_P(StrayKeys, ProgramReachesItsGoal) {
    const StrayCase& c = GetParam();
    ScenarioFlight flight(c.flight);
    std::mt19937 random(20240601);
    std::vector<int> stepsInside(c.phases.size(), 0);
    std::vector<int> pressed(c.phases.size(), 0);
    flight.FlyToEnd([&] {
        const AutopilotRecord* record = flight.Record();
        if (record == nullptr) return;
        for (std::size_t i = 0; i < c.phases.size(); ++i) {
            if (!c.phases[i].inside(*record)) continue;
            const int step = stepsInside[i]++;
            const int k = step - kFirstPress;
            if (k >= 0 && k < static_cast<int>(kEachOnce.size())) {
                Press(flight, kEachOnce[static_cast<std::size_t>(k)]);
                ++pressed[i];
            }
            if (step == kBurstAt) {
                std::uniform_int_distribution<std::size_t> pick(0, kBurstKeys.size() - 1);
                for (int n = 0; n < kBurstLength; ++n) Press(flight, kBurstKeys[pick(random)]);
                ++pressed[i];
            }
            return;  // one phase at a time
        }
    });
    for (std::size_t i = 0; i < c.phases.size(); ++i) {
        EXPECT_EQ(pressed[i], static_cast<int>(kEachOnce.size()) + 1)
            << c.flight << ": phase " << c.phases[i].name << " lasted " << stepsInside[i]
            << " host steps, too short for every key inside it";
    }
    flight.ExpectAllHold(c.flight);
}

const StrayCase kCases[] = {
    {"veyra_landing_orbit_hover",
     {{"wait for ignition", In(STATE_ORBIT_LANDING, 1)},
      {"braking", In(STATE_ORBIT_LANDING, 2)},
      {"approach", In(STATE_ORBIT_LANDING, 4)},
      {"landing phase", In(STATE_ORBIT_LANDING, 5)}}},
    {"veyra_landing_approach",
     {{"wait for ignition", In(STATE_APPROACH_LANDING, 1)},
      {"braking", In(STATE_APPROACH_LANDING, 2)},
      {"approach", In(STATE_APPROACH_LANDING, 4)},
      {"landing phase", In(STATE_APPROACH_LANDING, 5)}}},
    {"veyra_transfer_hover_lander",
     {{"ascending", In(STATE_HOVER_TRANSFER, HOVER_ASCENT)},
      {"accelerating",
       [](const AutopilotRecord& r) {
           return r.state == STATE_HOVER_TRANSFER && r.progState == HOVER_TRANSFER && r.flag1 == 0;
       }},
      {"decelerating",
       [](const AutopilotRecord& r) {
           return r.state == STATE_HOVER_TRANSFER && r.progState == HOVER_TRANSFER && r.flag1 == 1;
       }}}},
    {"veyra_transfer_ballistic",
     {{"turn", In(STATE_BALLISTIC_TRANSFER, BALLISTIC_TURN)},
      {"boost", In(STATE_BALLISTIC_TRANSFER, BALLISTIC_BOOST)},
      {"coast", In(STATE_BALLISTIC_TRANSFER, BALLISTIC_COAST)},
      {"landing braking", In(STATE_TRANSFER_LANDING, 2)},
      {"landing phase", In(STATE_TRANSFER_LANDING, 5)}}},
    {"veyra_ascent_hover",
     {{"launch wait", In(STATE_LAUNCH_WAIT)}, {"ascent start", In(STATE_ASCENT_START)}, {"ascent", In(STATE_ASCENT)}}},
    {"veyra_rendezvous_ahead",
     {{"wait", In(STATE_AUTO_RENDEZVOUS, 0)},
      {"transfer coast", In(STATE_AUTO_RENDEZVOUS, 2)},
      {"transfer burn", In(STATE_AUTO_RENDEZVOUS, 4)},
      {"correction", In(STATE_AUTO_RENDEZVOUS, 6)},
      {"final approach", In(STATE_AUTO_RENDEZVOUS, 9)}}},
    {"veyra_plane_match_node_near",
     {{"before the burn", [](const AutopilotRecord& r) { return r.state == STATE_MATCH_PLANE && r.thFlag == 0; }},
      {"burn", [](const AutopilotRecord& r) { return r.state == STATE_MATCH_PLANE && r.thFlag != 0; }}}},
    {"veyra_adjust_elliptic", {{"wait", In(STATE_ORBIT_ADJUST, 2)}, {"burn", In(STATE_ORBIT_ADJUST, 3)}}},
    {"veyra_adjust_align", {{"planning", In(STATE_ALIGN_BURN, 2)}, {"burn", In(STATE_ALIGN_BURN, 3)}}},
};

INSTANTIATE_TEST_SUITE_P(EveryRunningState, StrayKeys, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StrayCase>& info) {
                             return std::string(info.param.flight).substr(6);  // without "veyra_"
                         });

}  // namespace

namespace {

// The pilot disengages a plane-change burn and goes back to the menu: the
// program's engine, thrusters and pending cut-off all end with it.
TEST(QuietEnd, LeavingAProgramMidBurnStopsEverythingItCommanded) {
    ScenarioFlight flight("veyra_plane_match_node_near");
    while (flight.Step()) {
        const AutopilotRecord* r = flight.Record();
        if (r != nullptr && r->state == STATE_MATCH_PLANE && r->thFlag != CUTOFF_NONE) break;
    }
    AutopilotRecord* record = flight.Record();
    ASSERT_NE(record->thFlag, CUTOFF_NONE) << "no burn flown";
    VESSEL* v = record->Vessel();
    ASSERT_GT(v->GetThrusterGroupLevel(THGROUP_MAIN), 0);
    EXPECT_THAT(0, ShowsText("Disengage with + to leave"));

    flight.Key(KEY_LEFT);  // refused: the burn goes on
    EXPECT_EQ(record->state, STATE_MATCH_PLANE);
    flight.Key(KEY_EQUALS);
    EXPECT_THAT(0, ShowsText("Go Back with <- to leave"));
    flight.Key(KEY_LEFT);
    EXPECT_EQ(record->state, STATE_ORBIT_MENU);
    EXPECT_EQ(v->GetThrusterGroupLevel(THGROUP_MAIN), 0);
    EXPECT_EQ(record->thFlag, CUTOFF_NONE);
    const double propellant = v->GetPropellantMass();
    for (int k = 0; k < 50 * 100 && flight.Step(); ++k) {
    }
    EXPECT_EQ(v->GetPropellantMass(), propellant) << "100 s after leaving";
}

}  // namespace
