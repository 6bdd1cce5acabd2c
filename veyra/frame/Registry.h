// Module-wide state of the autopilot module: the registry of served vessels,
// the step scheduler's clock and the display's shared page. All of it is zero
// when the module is loaded.
#pragma once

#include "VantorAPI.h"

class AutopilotRecord;
class AutopilotDisplay;

constexpr int SLOT_COUNT = 16;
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
extern int displayWidth, displayHeight;
extern bool staticsReady;

// Serves the focus vessel: selects its slot, or fills the next free one.
void RegisterFocusVessel();
// The step scheduler: one pass over the records about once per second.
void StepScheduler(double simt, double simdt);
// Message procedure of the display mode.
intptr_t DisplayMessageProc(UINT message, UINT display, WPARAM wparam, LPARAM lparam);
// The record of the current slot, or null.
AutopilotRecord* CurrentRecord();
