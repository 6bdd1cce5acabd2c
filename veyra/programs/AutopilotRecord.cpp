// Creation, step and menu operations of the autopilot record.
#include "programs/AutopilotRecord.h"

#include <cstdarg>
#include <cstdio>

#include "common/VeyraConstants.h"
#include "programs/StateTable.h"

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
    // The cut-off may advance the state (by its tens) and the program phase.
    if (cutoffInc / 10 != 0) ChangeState(state + cutoffInc / 10, BY_PROGRAM);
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
    const StateRow* row = FindStateRow(state);
    if (row != nullptr && row->program != nullptr) row->program(*this, simt, status);
}

// ---------------------------------------------------------------------------
// States.

bool AutopilotRecord::ChangeState(int next, StateEntry entry) {
    const StateRow* to = FindStateRow(next);
    if (to == nullptr) {
        Log("No state %d: stays in %d\n", next, state);
        return false;
    }
    // A program hands the vessel on to the program of the next state. Left
    // for a state without one, a program that has finished has already
    // left the vessel quiet; one left before it finished is made quiet.
    const StateRow* from = FindStateRow(state);
    const bool unfinished =
        from != nullptr && from->program != nullptr && (from->finished == nullptr || !from->finished(*this));
    if (unfinished && to->program == nullptr) EndProgramQuietly();
    state = next;
    navMode = to->navMode;
    proceedStep = to->proceedStep;
    backState = to->backState;
    if (entry == BY_KEY && to->enter != nullptr) to->enter(*this);
    return true;
}

int AutopilotRecord::ProceedTarget() const {
    return navMode == NAV_OPTIONS ? state + cursor * proceedStep : state + proceedStep;
}

bool AutopilotRecord::ProgramFlying() const {
    const StateRow* row = FindStateRow(state);
    if (row == nullptr || row->program == nullptr || !engaged) return false;
    return row->finished == nullptr || !row->finished(*this);
}

void AutopilotRecord::EndProgramQuietly() {
    VESSEL* v = Vessel();
    if (v != nullptr) {
        v->SetThrusterGroupLevel(THGROUP_MAIN, 0);
        v->SetThrusterGroupLevel(THGROUP_RETRO, 0);
        v->SetThrusterGroupLevel(THGROUP_HOVER, 0);
        v->SetAttitudeRotLevel({0, 0, 0});
        v->SetAttitudeLinLevel({0, 0, 0});
    }
    for (double& level : rotLevel) level = 0;
    thrustLevel = 0;
    thFlag = CUTOFF_NONE;
    cutoffInc = 0;
    Log("Program ended in state %d: engines and thrusters off\n", state);
}

void AutopilotRecord::EngageProgram() {
    engaged = true;
    plusToggles = true;
}

// ---------------------------------------------------------------------------
// Menu operations of the display keys.

void AutopilotRecord::SetShown(bool flag) { shown = flag; }

void AutopilotRecord::ToggleEngaged() {
    engaged = !engaged;
    if (engaged) return;
    // The pilot takes the attitude: no rotation thruster stays firing at
    // the program's last level.
    const StateRow* row = FindStateRow(state);
    VESSEL* v = Vessel();
    if (row == nullptr || row->program == nullptr || v == nullptr) return;
    for (double& level : rotLevel) level = 0;
    v->SetAttitudeRotLevel({0, 0, 0});
}

void AutopilotRecord::MoveCursor(int delta) { cursor += delta; }

void AutopilotRecord::AdjustValue(int direction) {
    if (plusToggles) {
        ToggleEngaged();
        return;
    }
    // In a program's state the values are the program's work: not the keys'.
    const StateRow* row = FindStateRow(state);
    if (row != nullptr && row->program != nullptr) return;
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
    // The table says whether the key may leave the state: a program that
    // flies the vessel is left only after the pilot disengaged it.
    const StateRow* row = FindStateRow(state);
    if (row == nullptr) return;
    const KeyLeave leave = which == NAVIGATE_BACK ? row->back : row->proceed;
    if (leave == LEAVE_NEVER || (leave == LEAVE_UNLESS_FLYING && ProgramFlying())) return;
    const int target = which == NAVIGATE_BACK ? backState : ProceedTarget();
    if (target != state && FindStateRow(target) == nullptr) return;  // no such state: refused
    chosenItem = which == NAVIGATE_PROCEED && navMode == NAV_LIST ? cursor : 0;
    cursor = 1;
    if (target != state) ChangeState(target, BY_KEY);
}
