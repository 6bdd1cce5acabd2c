// Record step, menu operations, scheduler, keys and buttons, without host
// objects: the records here serve a vessel index the host does not know, so
// they fly nothing and only their own fields move.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "RegistryReset.h"
#include "frame/AutopilotDisplay.h"
#include "frame/Registry.h"
#include "programs/AutopilotRecord.h"

namespace {

// Checks the record and the code around it by setting public fields, making one call and reading
// the fields back. A record's Step takes the time and an interval by reference: it fires due
// cut-offs, runs the program when its second is up and hands back the interval it wants next.
// StepScheduler gathers host time until a pass is due, steps the registered records and keeps the
// shortest interval asked for. Keys and buttons reach the record in the current slot. The registry
// is global state, so the fixtures that use it clear it before and after each test.
constexpr int kNoVessel = 9999;

// --- timed cut-offs ----------------------------------------------------------

TEST(RecordStep, CutOffAsksForItsPassAndFiresAtTheTime) {
    AutopilotRecord record(kNoVessel, 10);
    record.thFlag = CUTOFF_MAIN;
    record.burnEndTime = 100.6;
    double simt = 100.0, dt = 1.0;
    record.Step(simt, dt);
    EXPECT_NEAR(dt, 0.6, 1e-12);  // interval asked for: exactly the time left
    EXPECT_EQ(record.thFlag, CUTOFF_MAIN);

    // dt still holds 0.6 from the pass before. Its return to 1.0 shows that Step writes the normal
    // interval itself and does not rely on the caller to restore it.
    simt = 100.6;
    record.Step(simt, dt);
    EXPECT_EQ(dt, 1.0);
    EXPECT_EQ(record.thFlag, CUTOFF_NONE);
    EXPECT_EQ(record.thrustLevel, 0);
}

TEST(RecordStep, CutOffCloserThanFiftyMillisecondsFiresNow) {
    AutopilotRecord record(kNoVessel, 10);
    record.thFlag = CUTOFF_HOVER;
    // 0.04 s are left, less than the 0.05 s limit, so the cut-off fires 40 ms early instead of
    // asking for a pass 0.04 s later.
    record.burnEndTime = 50.04;
    double simt = 50.0, dt = 1.0;
    record.Step(simt, dt);
    EXPECT_EQ(record.thFlag, CUTOFF_NONE);
    EXPECT_EQ(dt, 1.0);
}

// One cut-off and its effect: stateAfter is an absolute state, while progStateChange is added to
// the starting phase of 5.
struct CutoffCase {
    const char* name;
    int state, cutoffInc;
    int stateAfter, progStateChange;
};

class CutoffAdvance : public ::testing::TestWithParam<CutoffCase> {};

TEST_P(CutoffAdvance, MovesStateAndPhase) {
    const CutoffCase c = GetParam();
    AutopilotRecord record(kNoVessel, 10);
    record.state = c.state;
    record.progState = 5;
    record.cutoffInc = c.cutoffInc;
    record.thFlag = CUTOFF_LINEAR;
    // Equal to the time of the pass, so the cut-off is due in this single Step.
    record.burnEndTime = 10.0;
    double simt = 10.0, dt = 1.0;
    record.Step(simt, dt);
    EXPECT_EQ(record.state, c.stateAfter);
    EXPECT_EQ(record.progState, 5 + c.progStateChange);
    EXPECT_EQ(record.cutoffInc, 0);
}

// An increment of 11 moves both: state 115 becomes 116 and the phase goes from 5 to 15. Small
// increments move only the phase, 1 giving 6 and -2 giving 3. In every case cutoffInc is used up
// and ends at 0, so a later cut-off cannot apply it again.
INSTANTIATE_TEST_SUITE_P(Step, CutoffAdvance,
                         ::testing::Values(CutoffCase{"AscentStartToAscent", 115, 11, 116, 10},
                                           CutoffCase{"NextPhase", 221, 1, 221, 1},
                                           CutoffCase{"PhaseBack", 221, -2, 221, -2},
                                           CutoffCase{"MenuStateWithoutProgram", 100, 0, 100, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordStep, ProgramRunsOncePerSecondFromTheFirstPass) {
    AutopilotRecord record(kNoVessel, 10);
    EXPECT_EQ(record.state, STATE_CLASSIFY);
    EXPECT_EQ(record.nextStepTime, 0);  // reset by the record's creation
    double simt = 500.0, dt = 1.0;
    record.Step(simt, dt);
    EXPECT_EQ(record.nextStepTime, 501.0);  // ran at 500
    simt = 500.5;
    record.Step(simt, dt);
    EXPECT_EQ(record.nextStepTime, 501.0);  // not again within the second
    simt = 0;
    dt = 0;  // a reset request
    // Armed just before the reset request, so that the cleared flag below is the work of the reset
    // and not a leftover from earlier passes.
    record.thFlag = CUTOFF_MAIN;
    record.Step(simt, dt);
    EXPECT_EQ(record.nextStepTime, 0);
    EXPECT_EQ(record.thFlag, CUTOFF_NONE);
}

// --- menu operations -------------------------------------------------------------

TEST(RecordMenu, IncrementAndDecrementEditTheSelectedDigit) {
    AutopilotRecord record(kNoVessel, 10);
    record.state = STATE_IN_PLANE_EDIT;
    record.cursor = 2;
    // Digit positions count from the right starting at 1, so position 3 is worth 100: 95 becomes
    // 195 going up, and going down 95 - 100 = -5 is held at 0.
    record.digitPos = 3;
    record.params[2] = 95;
    record.AdjustValue(+1);
    EXPECT_EQ(record.params[2], 195);
    record.params[2] = 95;
    record.AdjustValue(-1);
    EXPECT_EQ(record.params[2], 0);  // never below 0
    EXPECT_EQ(record.adjustCount, 0);

    record.digitPos = 6;  // outside 1..5: nothing changes
    record.AdjustValue(+1);
    EXPECT_EQ(record.params[2], 0);
    record.cursor = 7;  // no such value line: nothing changes
    // The digit is valid again, which leaves the cursor as the only reason for the key to be
    // ignored.
    record.digitPos = 1;
    record.AdjustValue(+1);
    EXPECT_EQ(record.adjustCount, 0);

    record.plusToggles = true;  // Increment toggles the autopilot instead
    record.AdjustValue(+1);
    EXPECT_TRUE(record.engaged);
    record.AdjustValue(-1);
    EXPECT_FALSE(record.engaged);

    // In a program's state the values are the program's own: the keys
    // leave them alone even where the page did not arm the toggle.
    record.state = STATE_AUTO_RENDEZVOUS;
    record.plusToggles = false;
    // Digit and line are both valid here, so only the state can be what keeps the value at 95.
    record.digitPos = 1;
    record.cursor = 2;
    record.params[2] = 95;
    record.AdjustValue(+1);
    EXPECT_EQ(record.params[2], 95);
}

// A menu position, the key pressed and the position expected afterwards. proceedStep and backState
// are what a page sets to say where its Proceed and Go Back lead.
struct NavigateCase {
    const char* name;
    int navMode, state, cursor, proceedStep, backState;
    NavigateWhich which;
    int stateAfter, cursorAfter, chosenAfter, digitPosAfter;
};

class NavigateCases : public ::testing::TestWithParam<NavigateCase> {};

TEST_P(NavigateCases, MovesAsTheMenuSays) {
    const NavigateCase c = GetParam();
    AutopilotRecord record(kNoVessel, 10);
    record.navMode = c.navMode;
    record.state = c.state;
    record.cursor = c.cursor;
    record.proceedStep = c.proceedStep;
    record.backState = c.backState;
    // Position 2 leaves room to move either way. The 9 below is a marker value: if it survives,
    // Navigate did not write chosenItem.
    record.digitPos = 2;
    record.chosenItem = 9;
    record.Navigate(c.which);
    EXPECT_EQ(record.state, c.stateAfter);
    EXPECT_EQ(record.cursor, c.cursorAfter);
    EXPECT_EQ(record.chosenItem, c.chosenAfter);
    EXPECT_EQ(record.digitPos, c.digitPosAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Menu, NavigateCases,
    ::testing::Values(NavigateCase{"OptionProceed", NAV_OPTIONS, 100, 3, 10, 100, NAVIGATE_PROCEED, 130, 1, 0, 2},
                      NavigateCase{"ListProceed", NAV_LIST, 130, 2, 1, 100, NAVIGATE_PROCEED, 131, 1, 2, 2},
                      // No state 214 follows the landing: refused, nothing changes.
                      NavigateCase{"ProceedIntoNoState", NAV_LIST, 212, 2, 2, 200, NAVIGATE_PROCEED, 212, 2, 9, 2},
                      NavigateCase{"GoBack", NAV_LIST, 120, 2, 1, 100, NAVIGATE_BACK, 100, 1, 0, 2},
                      NavigateCase{"DigitLeft", NAV_DIGITS, 241, 2, 301, 200, NAVIGATE_BACK, 241, 2, 9, 3},
                      NavigateCase{"DigitRight", NAV_DIGITS, 241, 2, 301, 200, NAVIGATE_PROCEED, 241, 2, 9, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// --- log files ------------------------------------------------------------------------

std::string ReadFile(const char* name) {
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RecordLog, EachSlotWritesItsOwnFile) {
    char name[32];
    // Slot 0 gets the plain name; other slots put their number into it.
    LogFileName(0, name, sizeof name);
    EXPECT_STREQ(name, "Att.txt");
    LogFileName(12, name, sizeof name);
    EXPECT_STREQ(name, "Att12.txt");

    // Slots 13 and 14 are used by no other test in this file, so the exact file contents below
    // cannot pick up lines from other records.
    AutopilotRecord first(kNoVessel, 13), second(kNoVessel, 14);
    first.Log("first %d\n", 1);
    second.Log("second %d\n", 2);
    // A later record of slot 13 writes on in the same file.
    AutopilotRecord again(kNoVessel, 13);
    again.Log("again\n");
    ASSERT_NE(first.log, nullptr);
    // Written text may still sit in the stream's buffer, and ReadFile opens the file separately,
    // so it must be flushed first.
    std::fflush(first.log);
    std::fflush(second.log);
    EXPECT_EQ(ReadFile("Att13.txt"), "first 1\nagain\n");
    EXPECT_EQ(ReadFile("Att14.txt"), "second 2\n");
}

// --- scheduler ------------------------------------------------------------------------------

class Scheduler : public ::testing::Test {
protected:
    void SetUp() override {
        // The accumulated time and the interval are globals that outlive a test; the sums below
        // hold only when they start afresh.
        ForgetRegistry();
        for (int i = 0; i < 2; ++i) {
            records[i] = std::make_unique<AutopilotRecord>(kNoVessel, 10 + i);
            // The slot holds a plain pointer; the fixture keeps ownership.
            slotRecord[i] = records[i].get();
        }
        // The index of the last slot in use, not a count: two records give 1.
        lastSlot = 1;
    }
    // Runs before the fixture destroys its records, so the slots are emptied while their pointers
    // are still valid.
    void TearDown() override { ForgetRegistry(); }
    std::unique_ptr<AutopilotRecord> records[2];
};

TEST_F(Scheduler, PassComesWhenTheAccumulatedTimeReachesTheInterval) {
    StepScheduler(10.0, 0.5);
    // 0.5 + 0.49 = 0.99 stays below the interval of 1.0. The next 0.02 makes 1.01 and triggers the
    // pass, which runs at the current time, hence 10.52 + 1 = 11.52 below.
    StepScheduler(10.5, 0.49);
    EXPECT_NEAR(accTime, 0.99, 1e-12);
    EXPECT_EQ(records[0]->nextStepTime, 0);  // not stepped yet
    StepScheduler(10.52, 0.02);
    EXPECT_EQ(accTime, 0);  // the remainder is not carried over
    EXPECT_EQ(records[0]->nextStepTime, 11.52);
    EXPECT_EQ(records[1]->nextStepTime, 11.52);
    EXPECT_EQ(nextInterval, 1.0);
}

TEST_F(Scheduler, LongStepMakesOnePass) {
    // 37 intervals fit into this step, yet there is no catching up: the next program run counts
    // from the present time, 100 + 1.
    StepScheduler(100.0, 37.0);
    EXPECT_EQ(accTime, 0);
    EXPECT_EQ(records[0]->nextStepTime, 101.0);
}

TEST_F(Scheduler, ShortestRequestedIntervalSetsTheNextPass) {
    struct Case {
        double burnEnd0, burnEnd1, expected;
    };
    // At time 20 a cut-off at 20.3 asks for 0.3 s. The second record wins only when it is sooner:
    // 20.5 leaves 0.3, 20.2 gives 0.2. A burnEnd1 of 0 leaves that record without a cut-off.
    for (const Case& c : {Case{20.3, 0, 0.3}, Case{20.3, 20.5, 0.3}, Case{20.3, 20.2, 0.2}}) {
        for (int i = 0; i < 2; ++i) records[i]->thFlag = CUTOFF_NONE;
        records[0]->thFlag = CUTOFF_MAIN;
        records[0]->burnEndTime = c.burnEnd0;
        if (c.burnEnd1 > 0) {
            records[1]->thFlag = CUTOFF_MAIN;
            records[1]->burnEndTime = c.burnEnd1;
        }
        // The case before leaves a shortened interval behind, so each case starts again from the
        // same scheduler state.
        accTime = 0;
        nextInterval = 1.0;
        StepScheduler(20.0, 1.0);
        // Differences of times near 20 s carry ~1e-15 s of rounding.
        EXPECT_NEAR(nextInterval, c.expected, 1e-12) << c.burnEnd1;
    }
}

TEST_F(Scheduler, SlotWithoutRecordIsSkipped) {
    // lastSlot stays 1, so the pass meets a hole before the filled slot and has to go on past it.
    slotRecord[0] = nullptr;
    StepScheduler(5.0, 1.0);
    EXPECT_EQ(records[1]->nextStepTime, 6.0);
}

// --- keys and buttons ------------------------------------------------------------------

class DisplayKeys : public ::testing::Test {
protected:
    void SetUp() override {
        ForgetRegistry();
        // Built before the slots are filled, because creating the first display drops the records
        // already registered.
        display = std::make_unique<AutopilotDisplay>(400, 400, nullptr);
        for (int i = 0; i < 2; ++i) records[i] = std::make_unique<AutopilotRecord>(kNoVessel, 10 + i);
        slotRecord[0] = records[0].get();
        // The second record exists but is not registered; a test that needs two vessels adds it
        // itself.
        lastSlot = 0;
        currentSlot = 0;
        records[0]->SetShown(true);
    }
    void TearDown() override {
        display.reset();
        ForgetRegistry();
    }
    std::unique_ptr<AutopilotDisplay> display;
    std::unique_ptr<AutopilotRecord> records[2];
};

TEST_F(DisplayKeys, KeySevenTogglesTheVesselList) {
    EXPECT_TRUE(display->ConsumeKeyBuffered(KEY_7));
    EXPECT_EQ(displayPage, 1);
    EXPECT_TRUE(display->ConsumeKeyBuffered(KEY_7));
    EXPECT_EQ(displayPage, 0);
}

TEST_F(DisplayKeys, KeyNineCyclesTheServedVessels) {
    EXPECT_TRUE(display->ConsumeKeyBuffered(KEY_9));
    EXPECT_EQ(currentSlot, 0);  // one vessel: stays, still shown
    EXPECT_TRUE(records[0]->shown);

    slotRecord[1] = records[1].get();
    lastSlot = 1;
    // Showing moves with the slot: the record left is hidden and the new one shown. From the last
    // slot the next press wraps to slot 0.
    display->ConsumeKeyBuffered(KEY_9);
    EXPECT_EQ(currentSlot, 1);
    EXPECT_FALSE(records[0]->shown);
    EXPECT_TRUE(records[1]->shown);
    display->ConsumeKeyBuffered(KEY_9);
    EXPECT_EQ(currentSlot, 0);
    EXPECT_TRUE(records[0]->shown);
    EXPECT_FALSE(records[1]->shown);
}

TEST_F(DisplayKeys, KeysActOnTheCurrentRecord) {
    AutopilotRecord& r = *records[0];
    r.state = 100;
    r.navMode = NAV_OPTIONS;
    r.proceedStep = 10;
    r.backState = 100;
    EXPECT_TRUE(display->ConsumeKeyBuffered(KEY_DOWN));
    EXPECT_TRUE(display->ConsumeKeyBuffered(KEY_DOWN));
    EXPECT_EQ(r.cursor, 3);
    EXPECT_TRUE(display->ConsumeKeyBuffered(KEY_UP));
    EXPECT_EQ(r.cursor, 2);
    EXPECT_TRUE(display->ConsumeKeyBuffered(KEY_RIGHT));
    EXPECT_EQ(r.state, 120);
    EXPECT_TRUE(display->ConsumeKeyBuffered(KEY_LEFT));
    EXPECT_EQ(r.state, 100);
    EXPECT_TRUE(display->ConsumeKeyBuffered(KEY_0));
    EXPECT_TRUE(r.engaged);
    r.plusToggles = true;
    EXPECT_TRUE(display->ConsumeKeyBuffered(KEY_EQUALS));
    EXPECT_FALSE(r.engaged);
    EXPECT_TRUE(display->ConsumeKeyBuffered(KEY_MINUS));
    EXPECT_TRUE(r.engaged);
    for (uint32_t key : {KEY_NUMPAD8, KEY_NUMPAD4, KEY_NUMPAD6, KEY_NUMPAD2}) {
        EXPECT_TRUE(display->ConsumeKeyBuffered(key));
    }
    EXPECT_EQ(r.state, 100);
    EXPECT_EQ(r.cursor, 1);
    EXPECT_FALSE(display->ConsumeKeyBuffered(0x1E));  // A: not ours
    EXPECT_FALSE(display->ConsumeKeyBuffered(0x09));  // 8
}

TEST_F(DisplayKeys, KeysWithAnEmptyRegistryChangeNothing) {
    ForgetRegistry();
    for (uint32_t key : {KEY_9, KEY_0, KEY_UP, KEY_RIGHT, KEY_LEFT, KEY_EQUALS}) {
        // The keys are still claimed when there is no record to act on, so the handler must check
        // the slot before using it.
        EXPECT_TRUE(display->ConsumeKeyBuffered(key));
    }
    EXPECT_EQ(currentSlot, 0);
}

TEST_F(DisplayKeys, ButtonsPressTheirKeys) {
    AutopilotRecord& r = *records[0];
    struct Case {
        int button;
        int cursorAfter;
    };
    r.cursor = 5;
    EXPECT_TRUE(display->ConsumeButton(0, PANEL_MOUSE_LBDOWN));
    EXPECT_EQ(r.cursor, 4);
    EXPECT_TRUE(display->ConsumeButton(1, PANEL_MOUSE_LBDOWN));
    EXPECT_EQ(r.cursor, 5);
    r.state = 200;
    r.backState = 200;
    r.navMode = NAV_OPTIONS;
    r.proceedStep = 10;
    r.cursor = 4;
    EXPECT_TRUE(display->ConsumeButton(2, PANEL_MOUSE_LBDOWN));
    EXPECT_EQ(r.state, 240);
    EXPECT_TRUE(display->ConsumeButton(3, PANEL_MOUSE_LBDOWN));
    EXPECT_EQ(r.state, 200);
    r.plusToggles = true;
    // The extra pressed bit does no harm as long as the down bit is set; the pressed bit alone is
    // refused further down.
    EXPECT_TRUE(display->ConsumeButton(4, PANEL_MOUSE_LBDOWN | PANEL_MOUSE_LBPRESSED));
    EXPECT_TRUE(r.engaged);
    EXPECT_TRUE(display->ConsumeButton(5, PANEL_MOUSE_LBDOWN));
    EXPECT_FALSE(r.engaged);
    // Not a press, or no such button: not used.
    EXPECT_FALSE(display->ConsumeButton(2, PANEL_MOUSE_LBPRESSED));
    EXPECT_FALSE(display->ConsumeButton(6, PANEL_MOUSE_LBDOWN));
    EXPECT_FALSE(display->ConsumeButton(-1, PANEL_MOUSE_LBDOWN));
    EXPECT_EQ(r.state, 200);
}

TEST_F(DisplayKeys, LabelsAndMenu) {
    const char* labels[6] = {"UP", "DN", ">", "<", "+", "-"};
    for (int b = 0; b < 6; ++b) EXPECT_STREQ(display->ButtonLabel(b), labels[b]);
    EXPECT_EQ(display->ButtonLabel(6), nullptr);

    const MFDBUTTONMENU* menu = nullptr;
    EXPECT_EQ(display->ButtonMenu(&menu), 6);
    // A null pointer is allowed and asks for the count alone.
    EXPECT_EQ(display->ButtonMenu(nullptr), 6);
    ASSERT_NE(menu, nullptr);
    const char* lines[6] = {"Up", "Down", "Proceed", "Go Back", "Increment", "Decrement"};
    const unsigned char keys[6] = {0xC8, 0xD0, 0xCD, 0xCB, '=', '-'};
    for (int b = 0; b < 6; ++b) {
        EXPECT_STREQ(menu[b].line1, lines[b]);
        EXPECT_EQ(menu[b].line2, nullptr);
        // selchar is a char, which may be signed: 0xC8 would then read as -56 and never equal 200
        // without the cast.
        EXPECT_EQ(static_cast<unsigned char>(menu[b].selchar), keys[b]);
    }
}

TEST_F(DisplayKeys, DestroyingTheDisplayForgetsIt) {
    EXPECT_EQ(openDisplay, display.get());
    display.reset();
    EXPECT_EQ(openDisplay, nullptr);
}

}  // namespace
