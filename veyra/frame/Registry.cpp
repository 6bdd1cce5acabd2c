// Module entry, the registry of served vessels and the step scheduler.
#include "frame/Registry.h"

#include <new>
#include <vector>

#include "frame/AutopilotDisplay.h"
#include "programs/AutopilotRecord.h"

int displayModeId = 0;
AutopilotDisplay* openDisplay = nullptr;
VESSEL* slotVessel[SLOT_COUNT] = {};
int slotVesselIndex[SLOT_COUNT] = {};
AutopilotRecord* slotRecord[SLOT_COUNT] = {};
bool slotUsed[SLOT_COUNT] = {};
int lastSlot = -1;  // no slot in use yet
int currentSlot = 0;
int displayPage = 0;
double accTime = 0;
double nextInterval = 0;
int displayWidth = 0, displayHeight = 0;
bool staticsReady = false;

namespace {
// Every record ever created. Records live until the module is unloaded, also
// after the registry forgot them; this list keeps them reachable. It is a
// plain pointer so that no static destructor empties it while the process
// exits; the module's exit frees it.
std::vector<AutopilotRecord*>* allRecords = nullptr;

AutopilotRecord* CreateRecord(int vesselIndex, int slot) {
    AutopilotRecord* record = new (std::nothrow) AutopilotRecord(vesselIndex, slot);
    if (record != nullptr) {
        try {
            if (allRecords == nullptr) allRecords = new std::vector<AutopilotRecord*>;
            allRecords->push_back(record);
        } catch (...) {
            // Out of memory for the list: the record still serves its slot.
        }
    }
    return record;
}
}  // namespace

AutopilotRecord* CurrentRecord() {
    if (lastSlot < 0 || currentSlot < 0 || currentSlot > lastSlot || currentSlot >= SLOT_COUNT) return nullptr;
    return slotRecord[currentSlot];
}

void RegisterFocusVessel() {
    VESSEL* v = vapiGetFocusInterface();
    if (v == nullptr) return;  // nothing has the focus: nothing to serve

    // A vessel served before gets its slot back.
    for (int i = 0; i <= lastSlot && i < SLOT_COUNT; ++i) {
        if (slotVessel[i] == v) {
            currentSlot = i;
            return;
        }
    }
    if (lastSlot >= SLOT_COUNT - 1) return;  // registry full: keep showing the previous slot

    lastSlot += 1;
    currentSlot = lastSlot;
    slotVessel[lastSlot] = v;
    slotRecord[lastSlot] = nullptr;
    slotUsed[lastSlot] = false;
    const int count = vapiGetVesselCount();
    for (int k = 0; k < count; ++k) {
        if (vapiGetVesselInterface(vapiGetVesselByIndex(k)) == v) {
            slotVesselIndex[lastSlot] = k;
            slotRecord[lastSlot] = CreateRecord(k, currentSlot);
            slotUsed[lastSlot] = true;
            return;
        }
    }
    // Not in the host's list: the slot stays counted without a record.
}

void StepScheduler(double simt, double simdt) {
    accTime += simdt;
    if (accTime < nextInterval) return;
    double passDt = accTime;
    accTime = 0;
    nextInterval = 1.0;
    // One pass: each record gets the interval the previous one asked for and
    // answers with its own; the shortest one sets the next pass.
    for (int i = 0; i <= lastSlot && i < SLOT_COUNT; ++i) {
        if (slotRecord[i] == nullptr) continue;
        slotRecord[i]->Step(simt, passDt);
        if (passDt < nextInterval) nextInterval = passDt;
    }
}

intptr_t DisplayMessageProc(UINT message, UINT /*display*/, WPARAM wparam, LPARAM lparam) {
    if (message != MFD_OPENED) return 0;
    const uint32_t width = static_cast<uint32_t>(wparam & 0xFFFF);
    const uint32_t height = static_cast<uint32_t>((wparam >> 16) & 0xFFFF);
    VESSEL* vessel = reinterpret_cast<VESSEL*>(lparam);
    AutopilotDisplay* display = new (std::nothrow) AutopilotDisplay(width, height, vessel);
    return reinterpret_cast<intptr_t>(display);
}

// ---------------------------------------------------------------------------
// Callbacks the host looks up.

VANTOR_CALLBACK void vpcDLLInit(HINSTANCE /*instance*/) {
    MFDMODESPEC spec;
    spec.name = DISPLAY_MODE_NAME;
    spec.key = DISPLAY_MODE_KEY;
    spec.msgproc = DisplayMessageProc;
    displayModeId = vapiRegisterMFDMode(spec);
    openDisplay = nullptr;
}

namespace {

// The module is about to be unloaded: nothing can reach the records after
// that, so they and their log files are released here instead of being left
// behind, and the registry starts empty should the module be loaded again.
void ReleaseRecords() {
    if (allRecords != nullptr) {
        for (AutopilotRecord* record : *allRecords) {
            record->log = nullptr;  // the slot's log file is closed below, once
            delete record;
        }
        delete allRecords;
        allRecords = nullptr;
    }
    CloseSlotLogs();
    for (int i = 0; i < SLOT_COUNT; ++i) {
        slotVessel[i] = nullptr;
        slotRecord[i] = nullptr;
        slotUsed[i] = false;
    }
    lastSlot = -1;
    currentSlot = 0;
    displayPage = 0;
    accTime = 0;
    nextInterval = 0;
    openDisplay = nullptr;
    staticsReady = false;
}

}  // namespace

VANTOR_CALLBACK void vpcDLLExit(HINSTANCE /*instance*/) {
    vapiUnregisterMFDMode(displayModeId);
    ReleaseRecords();
}

VANTOR_CALLBACK void vpcOpenRenderViewport(HWND /*window*/, unsigned /*width*/, unsigned /*height*/, bool /*fullscreen*/) {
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
