// Puts the module-wide registry back to empty between tests. With
// firstDisplayPending the module is as freshly loaded (the first display
// construction still has to empty the registry); without, as after it.
#pragma once

#include "frame/Registry.h"

inline void ForgetRegistry(bool firstDisplayPending = false) {
    openDisplay = nullptr;
    for (int i = 0; i < SLOT_COUNT; ++i) {
        slotVessel[i] = nullptr;
        slotVesselIndex[i] = 0;
        slotRecord[i] = nullptr;
        slotUsed[i] = false;
    }
    lastSlot = -1;
    currentSlot = 0;
    displayPage = 0;
    accTime = 0;
    nextInterval = 1.0;
    staticsReady = !firstDisplayPending;
}
