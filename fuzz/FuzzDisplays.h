// Drives one module's display through the host's display system the way a
// scenario script does (keys, buttons, typed input, closing and reopening
// with the saved status lines, a focus switch, module time steps). Displays
// record their text as in a run but draw no pixels unless VANTOR_FUZZ_DRAW=1
// is set. The first byte chooses the display size. Each input runs against a
// freshly initialised module and the same world, put back as it was.
#pragma once

#include <cstddef>
#include <cstdint>

#include "VantorAPI.h"

namespace vantor::fuzz {

struct ModuleCallbacks {
    const char* mode = nullptr;  // display mode the module registers
    ModuleInitFn init = nullptr;
    ModuleExitFn exit = nullptr;
    void (*openViewport)(HWND, unsigned, unsigned, bool) = nullptr;
    void (*closeViewport)() = nullptr;
    void (*focusChanged)(OBJHANDLE, OBJHANDLE) = nullptr;
    void (*timestep)(double, double, double) = nullptr;
};

// Runs the actions the input encodes; aborts when the host reports a broken
// property (drawing objects left behind, a refused open of the module's mode).
void runDisplaySession(const ModuleCallbacks& module, const uint8_t* data, std::size_t size);

}  // namespace vantor::fuzz
