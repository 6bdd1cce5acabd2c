// Module entry points: the mode's registration, the display table that the
// pre-step callback walks, and the pen shared by all displays.
#include <new>

#include "KXMFD.h"

int modeId = 0;
KorvexMFD* displaySlots[MAX_DISPLAYS] = {};
HPEN whitePen = nullptr;

namespace {

int FreeSlot() {
    for (int slot = 0; slot < MAX_DISPLAYS; ++slot) {
        if (displaySlots[slot] == nullptr) {
            return slot;
        }
    }
    return -1;
}

}  // namespace

intptr_t KorvexMsgProc(UINT message, UINT /*display*/, WPARAM wparam, LPARAM lparam) {
    if (message != MFD_OPENED) {
        return 0;
    }
    // All four slots taken: this display gets no map.
    const int slot = FreeSlot();
    if (slot < 0) {
        return 0;
    }
    const auto width = static_cast<uint32_t>(wparam & 0xFFFF);
    const auto height = static_cast<uint32_t>((wparam >> 16) & 0xFFFF);
    auto* vessel = reinterpret_cast<VESSEL*>(lparam);
    try {
        MFD* display = new KorvexMFD(width, height, vessel, slot);
        return reinterpret_cast<intptr_t>(display);
    } catch (...) {
        return 0;
    }
}

VANTOR_CALLBACK void InitModule(HINSTANCE /*module*/) {
    static const MFDMODESPEC spec = {"KorvexMFD", 0x18, KorvexMsgProc};
    modeId = vapiRegisterMFDMode(spec);
    for (KorvexMFD*& slot : displaySlots) {
        slot = nullptr;
    }
    whitePen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
}

VANTOR_CALLBACK void ExitModule(HINSTANCE /*module*/) {
    vapiUnregisterMFDMode(modeId);
    for (KorvexMFD* display : displaySlots) {
        if (display != nullptr) {
            display->ReleasePens();
        }
    }
    if (whitePen != nullptr) {
        DeleteObject(whitePen);
        whitePen = nullptr;
    }
}

VANTOR_CALLBACK void vpcPreStep(double /*simt*/, double /*simdt*/, double /*mjd*/) {
    for (KorvexMFD* display : displaySlots) {
        if (display != nullptr) {
            display->RefreshPositions();
        }
    }
}

VANTOR_CALLBACK int GetModuleVersion() { return 20250601; }
