// The state table: one row for every value of the record's `state`. A row
// says what Step runs in the state, which page the display draws, what a
// key entering it does at once, the menu its page arms (navMode,
// proceedStep, backState) and whether Proceed and Go Back may leave it.
// RunProgram, DrawPage and the key operations read only this table; a
// state without a row is never entered.
#pragma once

#include "VantorAPI.h"

class AutopilotRecord;

// When a key may leave a state.
enum KeyLeave {
    LEAVE_NEVER,   // the key does nothing here
    LEAVE_ALWAYS,  // menus and lists
    // Program states: only once the pilot has disengaged the autopilot or
    // the program has let go of the vessel (done or declined).
    LEAVE_UNLESS_FLYING
};

struct StateRow {
    int state;
    const char* name;
    // What Step runs once per second; null: nothing.
    void (*program)(AutopilotRecord& record, double& simt, const VESSELSTATUS2& status);
    // For a program: whether it has let go of the vessel (landed, declined,
    // done); null: it holds it as long as it runs.
    bool (*finished)(const AutopilotRecord& record);
    // The page; null: the display frame only.
    void (*page)(AutopilotRecord& record, HDC hdc, VESSEL* v, const VESSELSTATUS2& status);
    // Run when a key brings the record here (a choice confirmed on the page
    // before, which may move on at once); null: nothing.
    void (*enter)(AutopilotRecord& record);
    int navMode;
    int proceedStep;
    int backState;
    KeyLeave proceed;
    KeyLeave back;
};

// The row of a state; null when the table has none.
const StateRow* FindStateRow(int state);

// Every row, for the tests that walk the table.
const StateRow* StateRows(int& count);
