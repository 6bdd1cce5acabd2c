// The callbacks a module may export. The host looks each one up by its name
// and calls it through the type declared here; a module that defines one
// with another signature does not compile, since it includes this header.
// Every callback is optional.
#pragma once

#include "VantorTypes.h"

// At load, once, before anything else; either name.
VANTOR_CALLBACK void vpcDLLInit(HINSTANCE module);
VANTOR_CALLBACK void InitModule(HINSTANCE module);
// At unload, once, after everything else; either name.
VANTOR_CALLBACK void vpcDLLExit(HINSTANCE module);
VANTOR_CALLBACK void ExitModule(HINSTANCE module);
// The view opens and closes; window is null here (there is no window).
VANTOR_CALLBACK void vpcOpenRenderViewport(HWND window, unsigned width, unsigned height, bool fullscreen);
VANTOR_CALLBACK void vpcCloseRenderViewport();
VANTOR_CALLBACK void vpcFocusChanged(OBJHANDLE newFocus, OBJHANDLE oldFocus);
// Before each host step at (simt, mjd), and after it at (simt + simdt, ...).
VANTOR_CALLBACK void vpcPreStep(double simt, double simdt, double mjd);
VANTOR_CALLBACK void vpcTimestep(double simt, double simdt, double mjd);
// The module's build date, e.g. 20261215.
VANTOR_CALLBACK int GetModuleVersion();

// The callbacks' pointer types, as the host holds them.
typedef decltype(&vpcDLLInit) ModuleInitFn;
typedef decltype(&vpcDLLExit) ModuleExitFn;
typedef decltype(&vpcOpenRenderViewport) OpenViewportFn;
typedef decltype(&vpcCloseRenderViewport) CloseViewportFn;
typedef decltype(&vpcFocusChanged) FocusChangedFn;
typedef decltype(&vpcPreStep) StepFn;
typedef decltype(&GetModuleVersion) ModuleVersionFn;
