// The registry of served vessels, the records it creates and the step
// scheduler.
#include "frame/Registry.h"

#include <new>
#include <vector>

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
double nextInterval = 1.0;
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

void ResetRegistry() {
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
}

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
    ResetRegistry();
    openDisplay = nullptr;
    staticsReady = false;
}
