// Module-wide state of the autopilot module: the registry of served vessels,
// the step scheduler's clock and the display's shared page. When the module
// is loaded it holds the values ResetRegistry sets, no display is open and
// the first display still has to start the registry (staticsReady false).
#pragma once

#include "VantorAPI.h"
#include "common/VeyraConstants.h"
#include "programs/DisplaySize.h"

class AutopilotRecord;
class AutopilotDisplay;

constexpr uint32_t DISPLAY_MODE_KEY = 9;  // key 8 of the main keyboard
constexpr const char* DISPLAY_MODE_NAME = "VeyraMFD";

extern int displayModeId;
extern AutopilotDisplay* openDisplay;
extern VESSEL* slotVessel[SLOT_COUNT];
extern int slotVesselIndex[SLOT_COUNT];
extern AutopilotRecord* slotRecord[SLOT_COUNT];
extern bool slotUsed[SLOT_COUNT];
extern int lastSlot;
extern int currentSlot;
extern int displayPage;
extern double accTime;
extern double nextInterval;
extern bool staticsReady;

// Serves the focus vessel: selects its slot, or fills the next free one.
void RegisterFocusVessel();
// The step scheduler: one pass over the records about once per second.
void StepScheduler(double simt, double simdt);
// Message procedure of the display mode (Callbacks.cpp).
intptr_t DisplayMessageProc(UINT message, UINT display, WPARAM wparam, LPARAM lparam);
// Empties the registry and restarts the scheduler's clock and the display's
// page: no slot in use, slot 0 current, the main page, a pass one second on.
// The open display and staticsReady are the caller's.
void ResetRegistry();
// Frees every record ever created and closes the slot logs, and leaves the
// module as freshly loaded (the module is about to be unloaded).
void ReleaseRecords();
// The record of the current slot, or null.
AutopilotRecord* CurrentRecord();
