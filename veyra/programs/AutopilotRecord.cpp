// Creation, step and menu operations of the autopilot record.
#include "programs/AutopilotRecord.h"

#include <cstdarg>
#include <cstdio>

#include "common/VeyraConstants.h"

namespace {

// Log files of the registry slots, opened by the first record of a slot and
// kept open for the life of the process; a later record of the same slot
// writes on, so no record empties another's file.
FILE* slotLogFile[SLOT_COUNT] = {};
bool slotLogTried[SLOT_COUNT] = {};

// Timed cut-offs fire when the planned time is this close.
constexpr double CUTOFF_LEAD = 0.05;  // s
// Shortest interval the step asks for while a cut-off is pending.
constexpr double MIN_CUTOFF_INTERVAL = 0.01;  // s
// Rounding of sums of host steps by which a pass due at a time may come early.
constexpr double STEP_ROUNDING = 1e-6;  // s

FILE* OpenSlotLog(int slot) {
    if (slot < 0 || slot >= SLOT_COUNT) return nullptr;
    if (!slotLogTried[slot]) {
        slotLogTried[slot] = true;
        char name[32];
        LogFileName(slot, name, sizeof name);
        slotLogFile[slot] = std::fopen(name, "w");
    }
    return slotLogFile[slot];
}

// Torque of the rotation thrusters of one group at full level, N m.
double GroupTorque(const VESSEL* v, THGROUP_TYPE group) {
    double torque = 0;
    const int count = v->GetGroupThrusterCount(group);
    for (int i = 0; i < count; ++i) {
        THRUSTER_HANDLE thruster = v->GetGroupThruster(group, i);
        if (thruster == nullptr) continue;
        VECTOR3 position = {0, 0, 0};
        v->GetThrusterRef(thruster, position);
        torque += Length(position) * v->GetThrusterMax(thruster);
    }
    return torque;
}

}  // namespace

void LogFileName(int slot, char* name, int length) {
    if (slot <= 0) {
        std::snprintf(name, static_cast<size_t>(length), "Att.txt");
    } else {
        std::snprintf(name, static_cast<size_t>(length), "Att%d.txt", slot);
    }
}

AutopilotRecord::AutopilotRecord(int vesselIndex_, int slot_) : vesselIndex(vesselIndex_), slot(slot_) { InitRecord(); }

VESSEL* AutopilotRecord::Vessel() const {
    OBJHANDLE handle = vapiGetVesselByIndex(vesselIndex);
    return handle != nullptr ? vapiGetVesselInterface(handle) : nullptr;
}

OBJHANDLE AutopilotRecord::Body() const {
    VESSEL* v = Vessel();
    return v != nullptr ? v->GetGravityRef() : nullptr;
}

double AutopilotRecord::BodyMu() const {
    OBJHANDLE b = Body();
    return b != nullptr ? GRAVITY_CONSTANT * vapiGetMass(b) : 0.0;
}

double AutopilotRecord::BodyRadius() const {
    OBJHANDLE b = Body();
    return b != nullptr ? vapiGetSize(b) : 0.0;
}

void AutopilotRecord::InitRecord() {
    VESSEL* v = Vessel();
    maxTorque[0] = maxTorque[1] = maxTorque[2] = 0;
    if (v != nullptr) {
        for (int mode = NAVMODE_KILLROT; mode <= NAVMODE_HOLDALT; ++mode) v->DeactivateNavmode(mode);
        // Torque capacity per rotation axis from the positive groups.
        maxTorque[0] = GroupTorque(v, THGROUP_ROT_PX);
        maxTorque[1] = GroupTorque(v, THGROUP_ROT_PY);
        maxTorque[2] = GroupTorque(v, THGROUP_ROT_PZ);
        v->GetPMI(inertiaFactor);
    }
    for (int k = 0; k < 3; ++k) {
        axisActive[k] = 0;
        rotLevel[k] = 0;
    }
    log = OpenSlotLog(slot);
    state = STATE_CLASSIFY;
    targetIndex = -1;
    thFlag = CUTOFF_NONE;
    progState = 0;
    engaged = false;
    plusToggles = false;
    double simt = 0, dt = 0;
    Step(simt, dt);
}

void AutopilotRecord::Log(const char* format, ...) {
    if (log == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(log, format, args);
    va_end(args);
}

void CloseSlotLogs() {
    for (FILE*& file : slotLogFile) {
        if (file != nullptr) std::fclose(file);
        file = nullptr;
    }
}

void AutopilotRecord::CloseLog() {
    if (log == nullptr) return;
    std::fclose(log);
    if (slot >= 0 && slot < SLOT_COUNT && slotLogFile[slot] == log) slotLogFile[slot] = nullptr;
    log = nullptr;
}

void AutopilotRecord::FireCutoff(VESSEL* v) {
    if (v != nullptr) {
        if (thFlag == CUTOFF_MAIN) v->SetEngineLevel(ENGINE_MAIN, 0);
        if (thFlag == CUTOFF_HOVER) v->SetEngineLevel(ENGINE_HOVER, 0);
        if (thFlag == CUTOFF_LINEAR) v->SetAttitudeLinLevel({0, 0, 0});
    }
    thrustLevel = 0;
    if (v != nullptr) v->SetAttitudeRotLevel({0, 0, 0});
    // The cut-off may advance the state and the program phase.
    state += cutoffInc / 10;
    progState += cutoffInc - cutoffInc / 10;
    Log("Engine off state=%d ProgState=%d thflag=%d inc=%d\n", state, progState, thFlag, cutoffInc);
    thFlag = CUTOFF_NONE;
    cutoffInc = 0;
}

void AutopilotRecord::StartTimedBurn(VESSEL* v, int cutoff, double level, double endTime) {
    thrustLevel = level;
    burnEndTime = endTime;
    thFlag = cutoff;
    if (cutoff == CUTOFF_HOVER) v->SetEngineLevel(ENGINE_HOVER, level);
    if (cutoff == CUTOFF_MAIN) v->SetEngineLevel(ENGINE_MAIN, level);
    if (cutoff == CUTOFF_LINEAR) v->SetAttitudeLinLevel({0, 0, level});
}

void AutopilotRecord::Step(double& simt, double& dt) {
    const bool reset = dt == 0;
    if (reset) {
        nextStepTime = simt;
        thFlag = CUTOFF_NONE;
    }
    dt = 1.0;

    // Timed cut-off: ask for a pass at the planned time, cut when it is due.
    if (thFlag > 0) {
        if (burnEndTime - simt < 1.0) dt = burnEndTime - simt;
        if (simt + CUTOFF_LEAD > burnEndTime) {
            FireCutoff(Vessel());
            dt = 1.0;
        }
    }

    // The program runs once per second: a pass that comes a full second after
    // the last run runs it again. The host's clock is exact, so passes come
    // on the second; only rounding well below a host step is forgiven.
    if (reset || simt < nextStepTime - STEP_ROUNDING) return;
    nextStepTime = simt + 1.0;

    VESSEL* v = Vessel();
    if (v == nullptr) return;  // the vessel is gone: nothing to fly
    VESSELSTATUS2 status = {};
    status.version = 2;
    v->GetStatusEx(&status);
    RunProgram(simt, status);

    // A cut-off armed by the program within the coming second gets its pass.
    if (thFlag > 0 && burnEndTime - simt < dt) {
        dt = burnEndTime - simt > MIN_CUTOFF_INTERVAL ? burnEndTime - simt : MIN_CUTOFF_INTERVAL;
    }
}

void AutopilotRecord::RunProgram(double& simt, const VESSELSTATUS2& status) {
    switch (state) {
        case STATE_CLASSIFY:
            Classify(status);
            break;
        // Menu states have no program; each program group steps its own.
        default:
            if (RunLandingPrograms(simt, status)) break;
            if (RunTransferPrograms(simt, status)) break;
            if (RunAscentPrograms(simt, status)) break;
            if (RunRendezvousPrograms(simt, status)) break;
            RunAdjustPrograms(simt, status);
            break;
    }
}

// ---------------------------------------------------------------------------
// Menu operations of the display keys.

void AutopilotRecord::SetShown(bool flag) { shown = flag; }

void AutopilotRecord::ToggleEngaged() { engaged = !engaged; }

void AutopilotRecord::MoveCursor(int delta) { cursor += delta; }

void AutopilotRecord::AdjustValue(int direction) {
    if (plusToggles) {
        engaged = !engaged;
        return;
    }
    if (digitPos < 1 || digitPos > 5 || cursor < 0 || cursor > 4) return;
    static const double digitValue[6] = {0, 1, 10, 100, 1000, 10000};
    adjustCount += direction;
    params[cursor] += direction * digitValue[digitPos];
    if (params[cursor] < 0) params[cursor] = 0;
}

void AutopilotRecord::Navigate(NavigateWhich which) {
    if (navMode == NAV_DIGITS) {
        // Editing: the selected digit moves; the page clamps it.
        digitPos += which == NAVIGATE_BACK ? 1 : -1;
        return;
    }
    chosenItem = 0;
    if (which == NAVIGATE_BACK) {
        state = backState;
    } else if (navMode == NAV_OPTIONS) {
        state += cursor * proceedStep;
    } else if (navMode == NAV_LIST) {
        state += proceedStep;
        chosenItem = cursor;
    }
    cursor = 1;
}
