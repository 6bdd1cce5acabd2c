// Puts the module-wide registry back to empty between tests, through the
// module's own reset. With firstDisplayPending the module is as freshly
// loaded (the first display construction still has to start the registry);
// without, as after it.
#pragma once

#include "frame/Registry.h"

inline void ForgetRegistry(bool firstDisplayPending = false) {
    ResetRegistry();
    openDisplay = nullptr;
    staticsReady = !firstDisplayPending;
}
