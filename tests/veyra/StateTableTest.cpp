// The state table: every state a key or a program can lead to has a row,
// no key moves on from a running program, and Go Back leaves one only once
// the pilot has disengaged it; leaving it leaves the vessel quiet.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "VeyraTestSupport.h"
#include "frame/Registry.h"
#include "programs/AutopilotRecord.h"
#include "programs/StateTable.h"

namespace {

constexpr int kNoVessel = 9999;

TEST(StateTable, EveryDestinationHasARow) {
    int count = 0;
    const StateRow* rows = StateRows(count);
    ASSERT_GT(count, 0);
    std::set<int> seen;
    for (int i = 0; i < count; ++i) {
        const StateRow& row = rows[i];
        EXPECT_TRUE(seen.insert(row.state).second) << "two rows for state " << row.state;
        EXPECT_NE(FindStateRow(row.backState), nullptr) << row.name << ": Go Back leads to " << row.backState;
        if (row.proceed != LEAVE_ALWAYS) continue;
        // An option menu offers up to five lines; a list leads to one state.
        const int lines = row.navMode == NAV_OPTIONS ? 5 : 1;
        int reachable = 0;
        for (int line = 1; line <= lines; ++line) {
            const int target =
                row.navMode == NAV_OPTIONS ? row.state + line * row.proceedStep : row.state + row.proceedStep;
            if (FindStateRow(target) != nullptr) ++reachable;
        }
        EXPECT_GT(reachable, 0) << row.name << ": Proceed leads nowhere";
    }
}

TEST(StateTable, ProgramsAreLeftOnlyByGoBack) {
    int count = 0;
    const StateRow* rows = StateRows(count);
    for (int i = 0; i < count; ++i) {
        if (rows[i].program == nullptr || rows[i].state == STATE_CLASSIFY) continue;
        EXPECT_EQ(rows[i].proceed, LEAVE_NEVER) << rows[i].name;
        EXPECT_EQ(rows[i].proceedStep, 0) << rows[i].name;
        EXPECT_EQ(rows[i].back, LEAVE_UNLESS_FLYING) << rows[i].name;
        // The ascent's hand-over is left on its first pass: no page to show.
        if (rows[i].state != STATE_ASCENT_DONE) {
            EXPECT_NE(rows[i].page, nullptr) << rows[i].name;
        }
    }
}

// Keys on a record whose vessel is gone: only the menu logic acts.
TEST(StateTable, GoBackWaitsForTheDisengage) {
    AutopilotRecord record(kNoVessel, 11);
    ASSERT_TRUE(record.ChangeState(STATE_ORBIT_LANDING, AutopilotRecord::BY_PROGRAM));
    record.engaged = true;
    record.progState = LANDING_BRAKING;
    record.cursor = 2;
    record.Navigate(NAVIGATE_PROCEED);
    record.Navigate(NAVIGATE_BACK);
    EXPECT_EQ(record.state, STATE_ORBIT_LANDING);
    EXPECT_EQ(record.cursor, 2);

    record.ToggleEngaged();  // the pilot takes over
    record.Navigate(NAVIGATE_PROCEED);
    EXPECT_EQ(record.state, STATE_ORBIT_LANDING);
    record.Navigate(NAVIGATE_BACK);
    EXPECT_EQ(record.state, STATE_ORBIT_MENU);

    // A landed program has let go of the vessel: Go Back acts at once.
    record.ChangeState(STATE_ORBIT_LANDING, AutopilotRecord::BY_PROGRAM);
    record.engaged = true;
    record.progState = LANDING_LANDED;
    record.backState = STATE_GROUND_MENU;
    record.Navigate(NAVIGATE_BACK);
    EXPECT_EQ(record.state, STATE_GROUND_MENU);
}

TEST(StateTable, AStateWithoutARowIsNeverEntered) {
    AutopilotRecord record(kNoVessel, 12);
    record.ChangeState(STATE_ORBIT_MENU, AutopilotRecord::BY_PROGRAM);
    EXPECT_FALSE(record.ChangeState(214, AutopilotRecord::BY_KEY));
    EXPECT_FALSE(record.ChangeState(-5, AutopilotRecord::BY_PROGRAM));
    EXPECT_EQ(record.state, STATE_ORBIT_MENU);
}

}  // namespace
