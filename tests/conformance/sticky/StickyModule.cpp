// A module the dynamic loader cannot unload: the static of an inline
// function with default visibility becomes a GNU-unique symbol, and a
// library holding one stays mapped after dlclose. The suite loads it to show
// that its unload check catches such a module.
#include "VantorAPI.h"

__attribute__((visibility("default"))) inline int& initCount() {
    static int count = 0;
    return count;
}

VANTOR_CALLBACK void vpcDLLInit(HINSTANCE) { ++initCount(); }
VANTOR_CALLBACK void vpcDLLExit(HINSTANCE) {}
VANTOR_CALLBACK int GetModuleVersion() { return initCount(); }
