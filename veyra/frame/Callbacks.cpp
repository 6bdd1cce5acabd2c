// The callbacks the host looks up by name, and the message procedure of the
// display mode: the module's whole face towards the host.
#include <new>

#include "frame/AutopilotDisplay.h"
#include "frame/Registry.h"
#include "programs/AutopilotRecord.h"

intptr_t DisplayMessageProc(UINT message, UINT /*display*/, WPARAM wparam, LPARAM lparam) {
    if (message != MFD_OPENED) return 0;
    const uint32_t width = static_cast<uint32_t>(wparam & 0xFFFF);
    const uint32_t height = static_cast<uint32_t>((wparam >> 16) & 0xFFFF);
    VESSEL* vessel = reinterpret_cast<VESSEL*>(lparam);
    AutopilotDisplay* display = new (std::nothrow) AutopilotDisplay(width, height, vessel);
    return reinterpret_cast<intptr_t>(display);
}

VANTOR_CALLBACK void vpcDLLInit(HINSTANCE /*instance*/) {
    MFDMODESPEC spec;
    spec.name = DISPLAY_MODE_NAME;
    spec.key = DISPLAY_MODE_KEY;
    spec.msgproc = DisplayMessageProc;
    displayModeId = vapiRegisterMFDMode(spec);
    openDisplay = nullptr;
}

VANTOR_CALLBACK void vpcDLLExit(HINSTANCE /*instance*/) {
    vapiUnregisterMFDMode(displayModeId);
    ReleaseRecords();
}

VANTOR_CALLBACK void vpcOpenRenderViewport(HWND /*window*/, unsigned /*width*/, unsigned /*height*/,
                                           bool /*fullscreen*/) {
    nextInterval = 1.0;
    RegisterFocusVessel();
    if (AutopilotRecord* record = CurrentRecord()) record->SetShown(true);
}

VANTOR_CALLBACK void vpcCloseRenderViewport() {}

VANTOR_CALLBACK void vpcFocusChanged(OBJHANDLE /*newFocus*/, OBJHANDLE /*oldFocus*/) {
    // The shown marks stay as they are: the host re-creates the displays for
    // the new vessel, and that construction marks its record as shown.
    if (openDisplay != nullptr) RegisterFocusVessel();
}

VANTOR_CALLBACK void vpcTimestep(double simt, double simdt, double /*mjd*/) { StepScheduler(simt, simdt); }

VANTOR_CALLBACK int GetModuleVersion() { return 20260101; }
