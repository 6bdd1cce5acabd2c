// The autopilot record of one served vessel: its page and program number,
// the menu state of its display page, the work areas of the guidance
// programs, the attitude controller's memory and its diagnostic log.
#pragma once

#include <cstdio>

#include "VantorAPI.h"
#include "orbital/Conics.h"
#include "surface/Landing.h"
#include "surface/TransferReach.h"

// Page and program numbers (field `state`).
enum AutopilotState {
    STATE_CLASSIFY = 0,
    STATE_GROUND_MENU = 100,
    STATE_ASCENT_TARGET_LIST = 110,
    STATE_ASCENT_TARGET_CHOSEN = 111,
    STATE_LAUNCH_WINDOW_LIST = 112,
    STATE_LAUNCH_WINDOW_CHOSEN = 113,
    STATE_LAUNCH_WAIT = 114,
    STATE_ASCENT_START = 115,
    STATE_ASCENT = 116,
    STATE_ASCENT_DONE = 117,
    STATE_ASCEND_TO_ORBIT = 120,
    STATE_TRANSFER_BASE_LIST = 130,
    STATE_TRANSFER_PAD_LIST = 131,
    STATE_TRANSFER_CONFIRM = 132,
    STATE_HOVER_TRANSFER = 133,
    STATE_BALLISTIC_TRANSFER = 134,
    STATE_TRANSFER_LANDING = 135,
    STATE_ORBIT_MENU = 200,
    STATE_ORBIT_BASE_LIST = 210,
    STATE_ORBIT_PAD_LIST = 211,
    STATE_ORBIT_CONFIRM = 212,
    STATE_ORBIT_LANDING = 213,
    STATE_RENDEZVOUS_MENU = 220,
    STATE_AUTO_RENDEZVOUS = 221,
    STATE_PHASING = 222,
    STATE_MATCH_PLANE = 223,
    STATE_TRANSFER_TO = 224,
    STATE_RENDEZVOUS_TARGET_LIST = 225,
    STATE_RENDEZVOUS_TARGET_CHOSEN = 226,
    STATE_DOCK = 230,
    STATE_ADJUST_MENU = 240,
    STATE_IN_PLANE_EDIT = 241,
    STATE_ALIGN_BASE_LIST = 242,
    STATE_PASSES_EDIT = 243,
    STATE_ALIGN_BURN = 244,
    STATE_APPROACH_MENU = 300,
    STATE_APPROACH_BASE_LIST = 310,
    STATE_APPROACH_PAD_LIST = 311,
    STATE_APPROACH_CONFIRM = 312,
    STATE_APPROACH_LANDING = 313,
    STATE_ORBIT_INSERTION = 320,
    STATE_DEPARTURE = 400,
    STATE_NEW_ORBIT_CONFIRM = 542,
    STATE_ORBIT_ADJUST = 543
};

// Phases (field `progState`) of the landing: LANDING_DECLINED when it was
// declined before it took command (the propellant cannot fly it, or the
// destination lies too far off the ground track); LANDING_LANDED and above
// once it is down.
enum {
    LANDING_DECLINED = -1,
    LANDING_START = 0,
    LANDING_WAIT = 1,
    LANDING_BRAKING = 2,
    LANDING_RETARGET = 3,
    LANDING_APPROACH = 4,
    LANDING_FINAL = 5,
    LANDING_LANDED = 6
};

// Phases (field `progState`) of the alignment burn and the orbit adjustment;
// the NO_THRUST ones when the vessel has no engine to fly them.
enum {
    ALIGN_NO_THRUST = -1,
    ALIGN_START = 0,
    ALIGN_FIRST_PLAN = 1,
    ALIGN_PLANNING = 2,
    ALIGN_BURN = 3,
    ALIGN_DONE = 4
};
enum { ADJUST_NO_THRUST = -1, ADJUST_PREPARE = 0, ADJUST_PLAN = 1, ADJUST_WAIT = 2, ADJUST_BURN = 3, ADJUST_DONE = 4 };

// Phases (field `progState`) of the rendezvous's phasing orbit, flown before
// the transfer where the phase between nearly equal orbits would take long
// to come round: planned, turning to its burn, burning. Phase 0 follows.
enum { PHASING_PLAN = 11, PHASING_TURN = 12, PHASING_BURN = 13 };
// Values of the field `phasing`.
enum { PHASING_NONE = 0, PHASING_DRIFT = 1, PHASING_NOT_POSSIBLE = 2 };

// Pending timed cut-off (field `thFlag`).
enum { CUTOFF_NONE = 0, CUTOFF_MAIN = 1, CUTOFF_HOVER = 2, CUTOFF_LINEAR = 3 };

// Menu modes (field `navMode`).
enum { NAV_OPTIONS = 0, NAV_LIST = 1, NAV_DIGITS = 2 };

// Direction of Navigate.
enum NavigateWhich { NAVIGATE_BACK, NAVIGATE_PROCEED };

class AutopilotRecord {
public:
    AutopilotRecord(int vesselIndex, int slot);
    AutopilotRecord(const AutopilotRecord&) = delete;
    AutopilotRecord& operator=(const AutopilotRecord&) = delete;

    // --- life and step ------------------------------------------------------
    void InitRecord();
    // simt: now (may be replaced by a fresh host time); dt: 0 requests a
    // reset, out: the interval wanted until the next pass.
    void Step(double& simt, double& dt);

    // --- menu operations of the display -----------------------------------------
    void SetShown(bool flag);
    void ToggleEngaged();
    void MoveCursor(int delta);
    void AdjustValue(int direction);
    void Navigate(NavigateWhich which);

    // --- states (the rows are in StateTable.cpp) ---------------------------------
    // How the record came to a new state.
    enum StateEntry { BY_PROGRAM, BY_KEY };
    // Moves to state `next` when the table has a row for it (false, and no
    // change, when it has none): the row's menu (navMode, proceedStep,
    // backState) is armed and, when a key brought the record here, the
    // row's entry action runs. Leaving a program for a state without one
    // ends the program quietly.
    bool ChangeState(int next, StateEntry entry);
    // The state Proceed leads to from the page's menu.
    int ProceedTarget() const;
    // The program of the state flies the vessel: the autopilot is engaged
    // and the program has not let go of it (landed, declined, done).
    bool ProgramFlying() const;
    // Sets back to zero every engine, thruster group and attitude command a
    // program gave, and drops a pending timed cut-off.
    void EndProgramQuietly();
    // The program takes command: the autopilot engaged, + and - toggling it.
    void EngageProgram();

    // --- pages ------------------------------------------------------------------
    void DrawPage(HDC hdc, int W, int H, int cw, int ch);
    void DrawBar(HDC hdc, int row, double value, double full, bool centred);
    void DrawFlightDirector(HDC hdc, int W, int H, int cw, int ch);

    // --- orbit toolkit bound to the own vessel's reference body (RecordToolkit.cpp)
    ConicTimes OrbitTimes(const VECTOR3& r, const VECTOR3& v);
    double TimeToRadius(double rho);
    void TargetPhase(double& phase, double& phaseRate);
    VECTOR3 EquToGlobal(double lat, double lng, double radius);

    // --- attitude (AttitudeControl.cpp) ---------------------------------------------
    void AttitudeControl(const VECTOR3& e);
    void SteerAngles(const VECTOR3& current, const VECTOR3& wanted, const VECTOR3& ignored = {0, 0, 0});
    void PointAxis(const VECTOR3& direction, int axis, int frame);
    void PointAxisRoll(const VECTOR3& direction, int axis, const VECTOR3& reference, int rollAxis, int frame);
    // A hold after a program's goal: PointAxis with a dead band, within
    // which the rotation thrusters rest.
    void HoldAxis(const VECTOR3& dirGlobal, int axis);
    // Whether the vessel's axis (0 x, 1 y, 2 z) lies within angle (rad) of the global direction.
    bool AxisWithin(const VECTOR3& direction, int axis, double angle);

    // --- diagnostics -------------------------------------------------------------------
    // Formats one diagnostic line (our own constant formats only).
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Ends the record's diagnostics: later lines are dropped.
    void CloseLog();

    // The own vessel (through the host's list and vesselIndex), or null.
    VESSEL* Vessel() const;
    // Reference body of the own vessel, its mu (m^3/s^2) and mean radius (m).
    OBJHANDLE Body() const;
    double BodyMu() const;
    double BodyRadius() const;

    // --- fields, in order ---------------------------------------------------------
    int vesselIndex = 0;
    int slot = 0;
    int state = 0;
    int cursor = 1;
    int baseIndex = 0;
    int chosenItem = 0;
    int navMode = 0;
    int proceedStep = 0;
    int targetIndex = -1;
    int backState = 0;
    int progState = 0;
    int engineSet = 0;
    int thFlag = 0;
    int windowKind = 0;
    int flag1 = 0;
    int digitPos = 0;
    int adjustCount = 0;
    int flag4 = 0;
    int flag5 = 0;
    int cutoffInc = 0;
    int padIndex = -1;
    int axisActive[3] = {0, 0, 0};
    int charW = 0, charH = 0;
    VECTOR3 wantedAngles = {0, 0, 0};
    VECTOR3 liftoffPos = {0, 0, 0};
    VECTOR3 burnDv = {0, 0, 0};
    VECTOR3 inertiaFactor = {0, 0, 0};
    double maxTorque[3] = {0, 0, 0};
    VECTOR3 attError = {0, 0, 0};
    double bestPhase = 0;
    double nextStepTime = 0;
    double eventTime = 0;
    double burnEndTime = 0;
    double pitchCommand = 0;
    double thrustLevel = 0;
    double launchAzimuth = 0;
    double window1Begin = 0, window1End = 0, window2Begin = 0, window2End = 0;
    double rendezvousTime = 0;
    double rotationPeriod = 0;
    double inPlaneTime1 = 0, inPlaneTime2 = 0;
    double windowRemaining = 0;
    double liftoffPhase = 0;
    double currentPhase = 0;
    double rcsHoldStart = 0;
    // A hover or ballistic transfer the vessel cannot fly: why
    // (TransferDecline of surface/TransferReach.h), and the delta-v it needs
    // and has on board, m/s.
    int transferDecline = 0;
    double transferNeedDv = 0, transferHaveDv = 0;
    // Hover transfer flown on the full-tilt profile (1) or the standard one.
    int hoverFullTilt = 0;
    // Ballistic transfer: simulation time at which the planned arc meets the
    // ground; the arc aims at where the body's rotation has carried the
    // destination by then.
    double transferArrival = 0;
    double params[5] = {0, 0, 0, 0, 0};
    double attLastTime = 0;
    double rotLevel[3] = {0, 0, 0};
    double lastRate[3] = {0, 0, 0};
    double predictedRate[3] = {0, 0, 0};
    AxisFit landingX, landingY;
    double targetOffset = 0;
    AxisFit landingZ;
    // Descent-orbit burn of a landing from a high orbit: 0 not (yet) needed,
    // 1 burning, 2 done; and the time warp it interrupted.
    int descentBurn = 0;
    double descentWarp = 1;
    // A landing the propellant cannot fly: the delta-v it needs and has, m/s.
    double landingNeedDv = 0, landingHaveDv = 0;
    // A landing declined because the destination lies too far off the
    // ground track at the pass: that angle, rad (0 when not declined so).
    double landingOffTrack = 0;
    // Rendezvous: cost of the transfer the departure search chose, m/s.
    double plannedTransferCost = 0;
    // Rendezvous phasing orbit: PHASING_NONE before one is asked for,
    // PHASING_DRIFT while the vessel drifts on one, PHASING_NOT_POSSIBLE when
    // none could be planned (the program waits for the phase as it is); the
    // time warp its burn interrupted; and the simulation time at which the
    // drift orbit brings the vessel back to where it burned, with the target
    // there too.
    int phasing = 0;
    double phasingWarp = 1;
    double phasingMeetTime = 0;
    // Alignment burn: the base's future place (unit vector) the new plane
    // must hold, whether the burn is steered (long burns) rather than timed,
    // and the angular momentum (m^2/s; 0 before it starts) and energy (J/kg)
    // of the orbit a steered burn keeps; until alignSkipUntil (simulation
    // time) the burn aims at the node after the next one.
    VECTOR3 alignBase = {0, 0, 0};
    double alignSkipUntil = 0;
    // Plane matching: the speed at the start of the running burn (m/s; 0
    // while none runs), and whether the planes match (the program is done).
    double planeMatchSpeed = 0;
    bool planeMatched = false;
    bool alignSteered = false;
    double alignMomentum = 0, alignEnergy = 0;
    char destBaseName[32] = {};
    char bodyName[32] = {};
    VECTOR3 transferDv = {0, 0, 0};
    VECTOR3 currentAngles = {0, 0, 0};
    int nameLen = 32;
    bool shown = false;
    bool rendezvousChosen = false;
    bool windowsReady = false;
    bool engaged = false;
    bool plusToggles = false;
    bool fullPulse = false;
    FILE* log = nullptr;

    // --- programs (what Step runs; the state table says in which state) ------
    void RunProgram(double& simt, const VESSELSTATUS2& status);
    // Classification of a newly served vessel (state 0): Classify.cpp.
    void Classify(const VESSELSTATUS2& status);
    // The landing (135, 213, 313): landing/LandingProgram.cpp. FitAxis is
    // MoveAxisTarget (surface/Landing.h) with a line in the record's log.
    void LandingStep(double simt);
    // The descent-orbit burn of a landing from a high orbit, called while the
    // landing waits for ignition: true while the burn is awaited or flown.
    bool DescentOrbitStep(const VECTOR3& r, const VECTOR3& vel, double mu, double R, bool mainEngine);
    void FitAxis(AxisFit& axis, double p, double v, double tau0, double delta);
    // Hover transfer (133): transfers/HoverTransferProgram.cpp; ballistic
    // transfer (134): transfers/BallisticTransferProgram.cpp.
    void HoverTransferStep(double simt);
    void BallisticStep(double simt);
    // Declines the transfer when `reach` says the vessel cannot fly it: the
    // program flies nothing from then on and its page says why. True when
    // declined.
    bool DeclineTransfer(const TransferReach& reach);
    // Launch windows: ascent/LaunchWindowsProgram.cpp; launch wait (114),
    // ascent start (115) and hand-over (117): ascent/LaunchWait.cpp; ascent
    // guidance (116): ascent/AscentProgram.cpp.
    void LaunchWindows();
    void LaunchWait(double& simt);
    void AscentStart(double simt);
    void AscentHandOver();
    void AscentStep(double simt);
    // The target vessel (targetIndex), or null when the index names none.
    VESSEL* TargetVessel() const;
    // Rendezvous transfer and corrections (phases 0-8):
    // rendezvous/RendezvousProgram.cpp; final approach and station keeping
    // (phases 9, 10): rendezvous/FinalApproachProgram.cpp; plane matching:
    // rendezvous/PlaneMatchProgram.cpp.
    void RendezvousStep(double simt);
    void FinalApproachStep(double simt);
    void PlaneMatchStep(double simt);
    // Orbit adjustment (543): adjustment/OrbitAdjustProgram.cpp; base
    // alignment burn (244): adjustment/AlignBurnProgram.cpp.
    void OrbitAdjustStep(double simt);
    void AlignBurnStep(double simt);
    // The steered form of a long alignment burn (AlignBurnProgram.cpp).
    void AlignSteeredBurn(double simt, int burnAxis);

    // --- what a key entering a state does at once ------------------------------
    // 111 and 226: the confirmed line of the target list names the target
    // (ascent/AscentPages.cpp, rendezvous/RendezvousPages.cpp); 113: the
    // confirmed line of the window list becomes window 1 and the wait begins.
    void ChooseAscentTarget();
    void ChooseLaunchWindow();
    void ChooseRendezvousTarget();
    // 220: without a target the menu asks for one first.
    void AskForTargetWhenNone();
    // 131, 211, 311: a base without pads goes straight to the confirmation of
    // the base itself (DestinationPages.cpp).
    void SkipPadListWithoutPads();
    // 133: the confirmation chose a ballistic transfer (transfers/TransferPages.cpp).
    void ChooseTransferKind();

    // --- pages (what DrawPage draws; the state table says in which state) ------
    // Root menus: DrawPage.cpp.
    void DrawGroundMenu(HDC hdc, VESSEL* v, const VESSELSTATUS2& status);
    void DrawOrbitMenu(HDC hdc, VESSEL* v);
    void DrawApproachMenu(HDC hdc, VESSEL* v);
    void DrawDeparture(HDC hdc, VESSEL* v);
    void DrawEngagedLine(HDC hdc);
    // How to leave a running program, under the engaged line.
    void DrawLeaveLine(HDC hdc);
    void DrawOption(HDC hdc, int line, int row, const char* text);
    void WrapCursor(int lines);
    // Base list (130, 210, 242, 310), pad list (131, 211, 311) and
    // destination confirmation (132, 212, 312): DestinationPages.cpp. The
    // landing page (135, 213, 313): landing/LandingPage.cpp.
    void DrawBaseList(HDC hdc, VESSEL* v);
    void DrawPadList(HDC hdc, VESSEL* v);
    void DrawDestinationConfirm(HDC hdc, VESSEL* v, const VESSELSTATUS2& status);
    void DrawLandingPage(HDC hdc, VESSEL* v, const VESSELSTATUS2& status);
    // Transfers (133, 134): transfers/TransferPages.cpp.
    void DrawHoverTransferPage(HDC hdc, VESSEL* v);
    void DrawBallisticPage(HDC hdc, VESSEL* v, const VESSELSTATUS2& status);
    void DrawTransferDeclined(HDC hdc);
    // Ascent (110-116) and the target list shared with the rendezvous
    // (225): ascent/AscentPages.cpp. CandidateTargetIndex is the host list
    // index of the m-th candidate target (from 1; -1 when there is none).
    void DrawTargetList(HDC hdc, VESSEL* v);
    int CandidateTargetIndex(int m);
    void DrawLaunchWindowList(HDC hdc);
    void DrawLaunchWaitPage(HDC hdc, VESSEL* v);
    void DrawAscentStartPage(HDC hdc);
    void DrawAscentPage(HDC hdc, VESSEL* v);
    // Rendezvous menu (220), rendezvous (221), plane matching (223):
    // rendezvous/RendezvousPages.cpp.
    void DrawRendezvousMenu(HDC hdc);
    void DrawRendezvousPage(HDC hdc, VESSEL* v);
    void DrawPlaneMatchPage(HDC hdc, VESSEL* v);
    // Orbit adjustment and base alignment (240, 241, 243, 244, 542, 543):
    // adjustment/AdjustPages.cpp.
    void DrawAdjustMenu(HDC hdc);
    void DrawInPlaneEdit(HDC hdc, VESSEL* v);
    void DrawPassesEdit(HDC hdc);
    void DrawAlignBurnPage(HDC hdc);
    void DrawNewOrbitConfirm(HDC hdc);
    void DrawOrbitAdjustPage(HDC hdc);
    void DrawOrbitLines(HDC hdc, bool editing);

private:
    // Ends the pending timed burn (thFlag) and applies cutoffInc.
    void FireCutoff(VESSEL* v);

public:
    // Starts a burn that the timed cut-off of Step ends at endTime: the
    // engines of `cutoff` (CUTOFF_MAIN, CUTOFF_HOVER, or CUTOFF_LINEAR for the
    // linear thrusters along +z) at `level`. Sets thrustLevel, burnEndTime and
    // thFlag; cutoffInc stays the caller's.
    void StartTimedBurn(VESSEL* v, int cutoff, double level, double endTime);
};

// The name of the log file of a registry slot: "Att.txt" for slot 0,
// "Att<k>.txt" for slot k.
void LogFileName(int slot, char* name, int length);

// Closes the log files of every slot (the module is being unloaded).
void CloseSlotLogs();
