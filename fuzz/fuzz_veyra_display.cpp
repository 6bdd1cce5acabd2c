// VeyraMFD's display driven through the host: keys, buttons, typed input,
// reopening with its saved lines, focus switches and module time steps.
#include "FuzzDisplays.h"

VANTOR_CALLBACK void vpcDLLInit(HINSTANCE);
VANTOR_CALLBACK void vpcDLLExit(HINSTANCE);
VANTOR_CALLBACK void vpcOpenRenderViewport(HWND, unsigned, unsigned, bool);
VANTOR_CALLBACK void vpcCloseRenderViewport();
VANTOR_CALLBACK void vpcFocusChanged(OBJHANDLE, OBJHANDLE);
VANTOR_CALLBACK void vpcTimestep(double, double, double);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vantor::fuzz::ModuleCallbacks module;
    module.mode = "VeyraMFD";
    module.init = vpcDLLInit;
    module.exit = vpcDLLExit;
    module.openViewport = vpcOpenRenderViewport;
    module.closeViewport = vpcCloseRenderViewport;
    module.focusChanged = vpcFocusChanged;
    module.timestep = vpcTimestep;
    vantor::fuzz::runDisplaySession(module, data, size);
    return 0;
}
