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

// Phase (field `progState`) of a landing that was declined before it took
// command: the propellant on board cannot fly it.
constexpr int LANDING_DECLINED = -1;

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
    // while none runs).
    double planeMatchSpeed = 0;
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

private:
    // Programs of the state table.
    void RunProgram(double& simt, const VESSELSTATUS2& status);
    void Classify(const VESSELSTATUS2& status);

    // Pages of the root menus.
    void DrawGroundMenu(HDC hdc, VESSEL* v, const VESSELSTATUS2& status);
    void DrawOrbitMenu(HDC hdc, VESSEL* v);
    void DrawApproachMenu(HDC hdc, VESSEL* v);
    void DrawDeparture(HDC hdc, VESSEL* v);
    void DrawEngagedLine(HDC hdc);
    void DrawOption(HDC hdc, int line, int row, const char* text);
    void WrapCursor(int lines);

    // Ends the pending timed burn (thFlag) and applies cutoffInc.
    void FireCutoff(VESSEL* v);

public:
    // Starts a burn that the timed cut-off of Step ends at endTime: the
    // engines of `cutoff` (CUTOFF_MAIN, CUTOFF_HOVER, or CUTOFF_LINEAR for the
    // linear thrusters along +z) at `level`. Sets thrustLevel, burnEndTime and
    // thFlag; cutoffInc stays the caller's.
    void StartTimedBurn(VESSEL* v, int cutoff, double level, double endTime);

public:
    // --- program groups ---------------------------------------------------------
    // Each group steps the programs of its states and draws their pages; it
    // answers false for states that are not its own. RunProgram and DrawPage
    // ask them in turn.
    // Base, pad and confirmation lists of all three surface paths and the
    // landing (130-132, 135, 210-213, 242, 310-313): SurfacePages.cpp.
    bool RunLandingPrograms(double& simt, const VESSELSTATUS2& status);
    bool DrawLandingPages(HDC hdc, VESSEL* v, const VESSELSTATUS2& status);
    // The landing program (LandingProgram.cpp). FitAxis is MoveAxisTarget
    // (surface/Landing.h) with a line in the record's log.
    void LandingStep(double simt);
    // The descent-orbit burn of a landing from a high orbit, called while the
    // landing waits for ignition: true while the burn is awaited or flown.
    bool DescentOrbitStep(const VECTOR3& r, const VECTOR3& vel, double mu, double R, bool mainEngine);
    void FitAxis(AxisFit& axis, double p, double v, double tau0, double delta);
    // Hover and ballistic transfers (133, 134): TransferPages.cpp.
    bool RunTransferPrograms(double& simt, const VESSELSTATUS2& status);
    bool DrawTransferPages(HDC hdc, VESSEL* v, const VESSELSTATUS2& status);
    // Hover transfer (133): HoverTransferProgram.cpp; ballistic transfer
    // (134): BallisticTransferProgram.cpp. Their pages: TransferPages.cpp.
    void HoverTransferStep(double simt);
    void BallisticStep(double simt);
    void DrawHoverTransferPage(HDC hdc, VESSEL* v);
    void DrawBallisticPage(HDC hdc, VESSEL* v, const VESSELSTATUS2& status);
    // Declines the transfer when `reach` says the vessel cannot fly it: the
    // program flies nothing from then on and its page says why. True when
    // declined.
    bool DeclineTransfer(const TransferReach& reach);
    void DrawTransferDeclined(HDC hdc);
    // Ascent to rendezvous (110-117): AscentPages.cpp.
    bool RunAscentPrograms(double& simt, const VESSELSTATUS2& status);
    bool DrawAscentPages(HDC hdc, VESSEL* v, const VESSELSTATUS2& status);
    // Launch windows: LaunchWindowsProgram.cpp; launch wait (114), ascent
    // start (115) and hand-over (117): LaunchWait.cpp; ascent guidance (116):
    // AscentProgram.cpp. The pages: AscentPages.cpp.
    void LaunchWindows();
    void LaunchWait(double& simt);
    void AscentStart(double simt);
    void AscentHandOver();
    void AscentStep(double simt);
    void ChooseAscentTarget();
    void DrawLaunchWindowList(HDC hdc);
    void ChooseLaunchWindow();
    void DrawLaunchWaitPage(HDC hdc, VESSEL* v);
    void DrawAscentStartPage(HDC hdc);
    void DrawAscentPage(HDC hdc, VESSEL* v);
    // The target vessel (targetIndex), or null when the index names none.
    VESSEL* TargetVessel() const;
    // Rendezvous, station keeping and plane matching (220-226): RendezvousPages.cpp.
    bool RunRendezvousPrograms(double& simt, const VESSELSTATUS2& status);
    bool DrawRendezvousPages(HDC hdc, VESSEL* v, const VESSELSTATUS2& status);
    // Rendezvous transfer and corrections (phases 0-8): RendezvousProgram.cpp;
    // final approach and station keeping (phases 9, 10): FinalApproachProgram.cpp;
    // plane matching: PlaneMatchProgram.cpp. Pages of 220 and 221:
    // RendezvousPages.cpp.
    void RendezvousStep(double simt);
    void FinalApproachStep(double simt);
    void PlaneMatchStep(double simt);
    void DrawRendezvousMenu(HDC hdc);
    void DrawRendezvousPage(HDC hdc, VESSEL* v);
    // Orbit adjustment and base alignment (240, 241, 243, 244, 542, 543): AdjustPages.cpp.
    bool RunAdjustPrograms(double& simt, const VESSELSTATUS2& status);
    bool DrawAdjustPages(HDC hdc, VESSEL* v, const VESSELSTATUS2& status);
    // Orbit adjustment (543): OrbitAdjustProgram.cpp; base alignment burn
    // (244): AlignBurnProgram.cpp. Their pages: AdjustPages.cpp.
    void OrbitAdjustStep(double simt);
    void AlignBurnStep(double simt);
    // The steered form of a long alignment burn (AlignBurnProgram.cpp).
    void AlignSteeredBurn(double simt, int burnAxis);
    void DrawAdjustMenu(HDC hdc);
    void DrawInPlaneEdit(HDC hdc, VESSEL* v);
    void DrawPassesEdit(HDC hdc);
    void DrawAlignBurnPage(HDC hdc, int W, int H);
    void DrawNewOrbitConfirm(HDC hdc);
    void DrawOrbitAdjustPage(HDC hdc, int W, int H);
    void DrawOrbitLines(HDC hdc, bool editing);
    // The base list page (130, 210, 242, 310), shared by the landing paths and
    // the alignment burn: SurfacePages.cpp.
    void DrawBaseList(HDC hdc, VESSEL* v);
    // The target list page (110, 225) and the host list index of its m-th
    // candidate (from 1; -1 when there is none), shared by the ascent and the
    // rendezvous paths: AscentPages.cpp.
    void DrawTargetList(HDC hdc, VESSEL* v);
    int CandidateTargetIndex(int m);
};

// The name of the log file of a registry slot: "Att.txt" for slot 0,
// "Att<k>.txt" for slot k.
void LogFileName(int slot, char* name, int length);

// Closes the log files of every slot (the module is being unloaded).
void CloseSlotLogs();
