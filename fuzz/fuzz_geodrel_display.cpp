// GeodrelMFD's display driven through the host: keys, buttons, typed input,
// reopening with its saved lines and focus switches.
#include "FuzzDisplays.h"

VANTOR_CALLBACK void vpcDLLInit(HINSTANCE);
VANTOR_CALLBACK void vpcDLLExit(HINSTANCE);
VANTOR_CALLBACK void vpcCloseRenderViewport();
VANTOR_CALLBACK void vpcFocusChanged(OBJHANDLE, OBJHANDLE);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vantor::fuzz::ModuleCallbacks module;
    module.mode = "Pallox";
    module.init = vpcDLLInit;
    module.exit = vpcDLLExit;
    module.closeViewport = vpcCloseRenderViewport;
    module.focusChanged = vpcFocusChanged;
    vantor::fuzz::runDisplaySession(module, data, size);
    return 0;
}
