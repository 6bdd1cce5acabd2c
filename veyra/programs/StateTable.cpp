// The rows of the state table. Menus and lists may always be left by a key;
// a program state only once its program no longer flies the vessel, and
// never by Proceed (no state follows a program by a key).
#include "programs/StateTable.h"

#include "programs/AutopilotRecord.h"
#include "surface/HoverTransfer.h"
#include "surface/TransferReach.h"

namespace {

using Record = AutopilotRecord;
using Status = VESSELSTATUS2;

// --- programs ------------------------------------------------------------------

void Classify(Record& r, double&, const Status& s) { r.Classify(s); }
// The functions in this block give member functions the one signature that StateRow::program
// needs, so the table can hold plain function pointers. An unnamed parameter is one the step does
// not take; here the status is dropped and the time handed on.
void LaunchWait(Record& r, double& t, const Status&) { r.LaunchWait(t); }
void AscentStart(Record& r, double& t, const Status&) { r.AscentStart(t); }
// The row of this step has no finished test, like the launch wait and the ascent start, so the
// ascent counts as holding the vessel while it runs, and Go Back needs the autopilot disengaged
// first.
void Ascent(Record& r, double& t, const Status&) { r.AscentStep(t); }
// Takes neither time nor status. Its row has no page, so the display shows just the frame while
// the state lasts, and Go Back leads to the orbit menu instead of the target list of the earlier
// ascent states.
void AscentHandOver(Record& r, double&, const Status&) { r.AscentHandOver(); }
void HoverTransfer(Record& r, double& t, const Status&) { r.HoverTransferStep(t); }
void BallisticTransfer(Record& r, double& t, const Status&) { r.BallisticStep(t); }
// Three rows share this step: the landings after a transfer, from orbit and from an approach. The
// table gives it no hint which one it runs in; any difference has to come from the record.
void Landing(Record& r, double& t, const Status&) { r.LandingStep(t); }
void Rendezvous(Record& r, double& t, const Status&) { r.RendezvousStep(t); }
void PlaneMatch(Record& r, double& t, const Status&) { r.PlaneMatchStep(t); }
void AlignBurn(Record& r, double& t, const Status&) { r.AlignBurnStep(t); }
void OrbitAdjust(Record& r, double& t, const Status&) { r.OrbitAdjustStep(t); }

// --- when a program has let go of the vessel -------------------------------------

// Classification only reads the vessel.
bool NothingToFinish(const Record&) { return true; }
// progState is reused by several programs, so a value means something only together with the
// state. A test that reads it belongs in the finished column beside its own program; next to
// another one it would read a foreign phase number and could release or hold the vessel wrongly.
bool LandingFinished(const Record& r) { return r.progState >= LANDING_LANDED || r.progState == LANDING_DECLINED; }
// Two exact values end the hover transfer, landed or refused; the refusal code is the one the
// ballistic transfer uses too.
bool HoverFinished(const Record& r) { return r.progState == HOVER_LANDED || r.progState == TRANSFER_DECLINED; }
// Only a refusal lets go here. A flown arc is followed by the landing state, which has its own
// finished test, so the end of the arc must not open Go Back as if the vessel were free.
bool BallisticFinished(const Record& r) { return r.progState == TRANSFER_DECLINED; }
// Reads a flag of its own, so the answer does not depend on progState.
bool PlaneMatchFinished(const Record& r) { return r.planeMatched; }
bool AlignFinished(const Record& r) { return r.progState >= ALIGN_DONE || r.progState == ALIGN_NO_THRUST; }
bool AdjustFinished(const Record& r) { return r.progState == ADJUST_NO_THRUST; }

// --- pages -----------------------------------------------------------------------

void GroundMenu(Record& r, HDC dc, VESSEL* v, const Status& s) { r.DrawGroundMenu(dc, v, s); }
// Its row is an option menu with step 10, so the cursor picks a block of states: from 200, cursor
// 1 gives 200 + 1 x 10 = 210, the orbit base list. A new option must keep to that spacing.
void OrbitMenu(Record& r, HDC dc, VESSEL* v, const Status&) { r.DrawOrbitMenu(dc, v); }
void ApproachMenu(Record& r, HDC dc, VESSEL* v, const Status&) { r.DrawApproachMenu(dc, v); }
void Departure(Record& r, HDC dc, VESSEL* v, const Status&) { r.DrawDeparture(dc, v); }
void TargetList(Record& r, HDC dc, VESSEL* v, const Status&) { r.DrawTargetList(dc, v); }
void LaunchWindowList(Record& r, HDC dc, VESSEL*, const Status&) { r.DrawLaunchWindowList(dc); }
void LaunchWaitPage(Record& r, HDC dc, VESSEL* v, const Status&) { r.DrawLaunchWaitPage(dc, v); }
void AscentStartPage(Record& r, HDC dc, VESSEL*, const Status&) { r.DrawAscentStartPage(dc); }
void AscentPage(Record& r, HDC dc, VESSEL* v, const Status&) { r.DrawAscentPage(dc, v); }
// Serves four rows: transfer, orbit, alignment burn and approach. The page works out backState
// from the current state number, which gives the same menus as the rows name.
void BaseList(Record& r, HDC dc, VESSEL* v, const Status&) { r.DrawBaseList(dc, v); }
void PadList(Record& r, HDC dc, VESSEL* v, const Status&) { r.DrawPadList(dc, v); }
// Serves the confirmation rows of three paths, all with step 1, so Proceed moves to the state
// numbered one higher: on the orbit path from 212 to 213, the landing.
void Confirm(Record& r, HDC dc, VESSEL* v, const Status& s) { r.DrawDestinationConfirm(dc, v, s); }
void HoverPage(Record& r, HDC dc, VESSEL* v, const Status&) { r.DrawHoverTransferPage(dc, v); }
void BallisticPage(Record& r, HDC dc, VESSEL* v, const Status& s) { r.DrawBallisticPage(dc, v, s); }
void LandingPage(Record& r, HDC dc, VESSEL* v, const Status& s) { r.DrawLandingPage(dc, v, s); }
void RendezvousMenu(Record& r, HDC dc, VESSEL*, const Status&) { r.DrawRendezvousMenu(dc); }
void RendezvousPage(Record& r, HDC dc, VESSEL* v, const Status&) { r.DrawRendezvousPage(dc, v); }
void PlaneMatchPage(Record& r, HDC dc, VESSEL* v, const Status&) { r.DrawPlaneMatchPage(dc, v); }
void AdjustMenu(Record& r, HDC dc, VESSEL*, const Status&) { r.DrawAdjustMenu(dc); }
// Its row writes the step as a difference of two state numbers because the confirmation page lies
// in another block. Added to STATE_IN_PLANE_EDIT it gives 542 exactly, and it stays right if
// either number changes.
void InPlaneEdit(Record& r, HDC dc, VESSEL* v, const Status&) { r.DrawInPlaneEdit(dc, v); }
void PassesEdit(Record& r, HDC dc, VESSEL*, const Status&) { r.DrawPassesEdit(dc); }
void AlignBurnPage(Record& r, HDC dc, VESSEL*, const Status&) { r.DrawAlignBurnPage(dc); }
void NewOrbitConfirm(Record& r, HDC dc, VESSEL*, const Status&) { r.DrawNewOrbitConfirm(dc); }
void OrbitAdjustPage(Record& r, HDC dc, VESSEL*, const Status&) { r.DrawOrbitAdjustPage(dc); }

// --- what a key entering a state does at once --------------------------------------

void ChooseAscentTarget(Record& r) { r.ChooseAscentTarget(); }
// The row of the chosen window has neither program nor page, so this call is the whole work of the
// state. It runs when a key enters the state, not once per second.
void ChooseLaunchWindow(Record& r) { r.ChooseLaunchWindow(); }
void ChooseRendezvousTarget(Record& r) { r.ChooseRendezvousTarget(); }
void AskForTarget(Record& r) { r.AskForTargetWhenNone(); }
// Called on entry to the three pad lists, so a base without pads need not show an empty list
// first.
void SkipPadListWithoutPads(Record& r) { r.SkipPadListWithoutPads(); }
// Stands on the hover row alone. The ballistic row has no enter function, so the choice is not
// made a second time there.
void ChooseTransferKind(Record& r) { r.ChooseTransferKind(); }
// Used by the automatic rendezvous and the plane match, whose rows engage the program as the key
// enters them.
void Engage(Record& r) { r.EngageProgram(); }

constexpr KeyLeave ALWAYS = LEAVE_ALWAYS;
// Stands in the proceed column of each row with a program, so a key cannot push a vessel under
// control into the next state number. Classification has it in both columns.
constexpr KeyLeave NEVER = LEAVE_NEVER;
// Used in the back column alone, and just on rows with a program. There the finished function
// decides whether the vessel is free; a null one means it is still held.
constexpr KeyLeave UNLESS_FLYING = LEAVE_UNLESS_FLYING;

// Where Proceed goes: state + cursor x proceedStep on an option menu
// (NAV_OPTIONS), state + proceedStep on a list (NAV_LIST). Go Back goes to
// backState, which some programs point elsewhere once done (the landing to
// the ground menu). Pages with lists that may be empty, and the editing
// pages, refine navMode and proceedStep as they draw.
const StateRow stateRows[] = {
    // state, name, program, finished, page, enter, navMode, proceedStep, backState, proceed, back
    {STATE_CLASSIFY, "Classify", Classify, NothingToFinish, nullptr, nullptr, NAV_OPTIONS, 0, STATE_CLASSIFY, NEVER,
     NEVER},
    // Ground (100-135).
    {STATE_GROUND_MENU, "GroundMenu", nullptr, nullptr, GroundMenu, nullptr, NAV_OPTIONS, 10, STATE_GROUND_MENU, ALWAYS,
     ALWAYS},
    {STATE_ASCENT_TARGET_LIST, "AscentTargetList", nullptr, nullptr, TargetList, nullptr, NAV_LIST, 1,
     STATE_GROUND_MENU, ALWAYS, ALWAYS},
    {STATE_ASCENT_TARGET_CHOSEN, "AscentTargetChosen", nullptr, nullptr, nullptr, ChooseAscentTarget, NAV_LIST, 0,
     STATE_ASCENT_TARGET_LIST, NEVER, ALWAYS},
    {STATE_LAUNCH_WINDOW_LIST, "LaunchWindowList", nullptr, nullptr, LaunchWindowList, nullptr, NAV_LIST, 1,
     STATE_ASCENT_TARGET_LIST, ALWAYS, ALWAYS},
    {STATE_LAUNCH_WINDOW_CHOSEN, "LaunchWindowChosen", nullptr, nullptr, nullptr, ChooseLaunchWindow, NAV_LIST, 0,
     STATE_ASCENT_TARGET_LIST, NEVER, ALWAYS},
    {STATE_LAUNCH_WAIT, "LaunchWait", LaunchWait, nullptr, LaunchWaitPage, nullptr, NAV_LIST, 0,
     STATE_ASCENT_TARGET_LIST, NEVER, UNLESS_FLYING},
    {STATE_ASCENT_START, "AscentStart", AscentStart, nullptr, AscentStartPage, nullptr, NAV_LIST, 0,
     STATE_ASCENT_TARGET_LIST, NEVER, UNLESS_FLYING},
    {STATE_ASCENT, "Ascent", Ascent, nullptr, AscentPage, nullptr, NAV_LIST, 0, STATE_ASCENT_TARGET_LIST, NEVER,
     UNLESS_FLYING},
    {STATE_ASCENT_DONE, "AscentDone", AscentHandOver, nullptr, nullptr, nullptr, NAV_LIST, 0, STATE_ORBIT_MENU, NEVER,
     UNLESS_FLYING},
    {STATE_ASCEND_TO_ORBIT, "AscendToOrbit", nullptr, nullptr, nullptr, nullptr, NAV_OPTIONS, 0, STATE_GROUND_MENU,
     NEVER, ALWAYS},
    {STATE_TRANSFER_BASE_LIST, "TransferBaseList", nullptr, nullptr, BaseList, nullptr, NAV_LIST, 1, STATE_GROUND_MENU,
     ALWAYS, ALWAYS},
    {STATE_TRANSFER_PAD_LIST, "TransferPadList", nullptr, nullptr, PadList, SkipPadListWithoutPads, NAV_LIST, 1,
     STATE_GROUND_MENU, ALWAYS, ALWAYS},
    {STATE_TRANSFER_CONFIRM, "TransferConfirm", nullptr, nullptr, Confirm, nullptr, NAV_LIST, 1, STATE_GROUND_MENU,
     ALWAYS, ALWAYS},
    {STATE_HOVER_TRANSFER, "HoverTransfer", HoverTransfer, HoverFinished, HoverPage, ChooseTransferKind, NAV_LIST, 0,
     STATE_GROUND_MENU, NEVER, UNLESS_FLYING},
    {STATE_BALLISTIC_TRANSFER, "BallisticTransfer", BallisticTransfer, BallisticFinished, BallisticPage, nullptr,
     NAV_LIST, 0, STATE_GROUND_MENU, NEVER, UNLESS_FLYING},
    // The landing after a ballistic arc: the coast before it points Go Back
    // at the orbit menu, and the landing at the ground menu once down.
    {STATE_TRANSFER_LANDING, "TransferLanding", Landing, LandingFinished, LandingPage, nullptr, NAV_LIST, 0,
     STATE_ORBIT_MENU, NEVER, UNLESS_FLYING},
    // Orbit (200-244).
    {STATE_ORBIT_MENU, "OrbitMenu", nullptr, nullptr, OrbitMenu, nullptr, NAV_OPTIONS, 10, STATE_ORBIT_MENU, ALWAYS,
     ALWAYS},
    {STATE_ORBIT_BASE_LIST, "OrbitBaseList", nullptr, nullptr, BaseList, nullptr, NAV_LIST, 1, STATE_ORBIT_MENU, ALWAYS,
     ALWAYS},
    {STATE_ORBIT_PAD_LIST, "OrbitPadList", nullptr, nullptr, PadList, SkipPadListWithoutPads, NAV_LIST, 1,
     STATE_ORBIT_MENU, ALWAYS, ALWAYS},
    {STATE_ORBIT_CONFIRM, "OrbitConfirm", nullptr, nullptr, Confirm, nullptr, NAV_LIST, 1, STATE_ORBIT_MENU, ALWAYS,
     ALWAYS},
    {STATE_ORBIT_LANDING, "OrbitLanding", Landing, LandingFinished, LandingPage, nullptr, NAV_LIST, 0, STATE_ORBIT_MENU,
     NEVER, UNLESS_FLYING},
    {STATE_RENDEZVOUS_MENU, "RendezvousMenu", nullptr, nullptr, RendezvousMenu, AskForTarget, NAV_OPTIONS, 1,
     STATE_ORBIT_MENU, ALWAYS, ALWAYS},
    {STATE_AUTO_RENDEZVOUS, "AutoRendezvous", Rendezvous, nullptr, RendezvousPage, Engage, NAV_OPTIONS, 0,
     STATE_ORBIT_MENU, NEVER, UNLESS_FLYING},
    {STATE_PHASING, "Phasing", nullptr, nullptr, nullptr, nullptr, NAV_OPTIONS, 0, STATE_ORBIT_MENU, NEVER, ALWAYS},
    {STATE_MATCH_PLANE, "MatchPlane", PlaneMatch, PlaneMatchFinished, PlaneMatchPage, Engage, NAV_OPTIONS, 0,
     STATE_ORBIT_MENU, NEVER, UNLESS_FLYING},
    {STATE_TRANSFER_TO, "TransferTo", nullptr, nullptr, nullptr, nullptr, NAV_OPTIONS, 0, STATE_ORBIT_MENU, NEVER,
     ALWAYS},
    {STATE_RENDEZVOUS_TARGET_LIST, "RendezvousTargetList", nullptr, nullptr, TargetList, nullptr, NAV_LIST, 1,
     STATE_ORBIT_MENU, ALWAYS, ALWAYS},
    {STATE_RENDEZVOUS_TARGET_CHOSEN, "RendezvousTargetChosen", nullptr, nullptr, nullptr, ChooseRendezvousTarget,
     NAV_LIST, 0, STATE_ORBIT_MENU, NEVER, ALWAYS},
    {STATE_DOCK, "Dock", nullptr, nullptr, nullptr, nullptr, NAV_OPTIONS, 0, STATE_ORBIT_MENU, NEVER, ALWAYS},
    {STATE_ADJUST_MENU, "AdjustMenu", nullptr, nullptr, AdjustMenu, nullptr, NAV_OPTIONS, 1, STATE_ORBIT_MENU, ALWAYS,
     ALWAYS},
    {STATE_IN_PLANE_EDIT, "InPlaneEdit", nullptr, nullptr, InPlaneEdit, nullptr, NAV_DIGITS,
     STATE_NEW_ORBIT_CONFIRM - STATE_IN_PLANE_EDIT, STATE_ORBIT_MENU, ALWAYS, ALWAYS},
    {STATE_ALIGN_BASE_LIST, "AlignBaseList", nullptr, nullptr, BaseList, nullptr, NAV_LIST, 1, STATE_ORBIT_MENU, ALWAYS,
     ALWAYS},
    {STATE_PASSES_EDIT, "PassesEdit", nullptr, nullptr, PassesEdit, nullptr, NAV_DIGITS, 1, STATE_ORBIT_MENU, ALWAYS,
     ALWAYS},
    {STATE_ALIGN_BURN, "AlignBurn", AlignBurn, AlignFinished, AlignBurnPage, nullptr, NAV_LIST, 0, STATE_ADJUST_MENU,
     NEVER, UNLESS_FLYING},
    // Approach (300-320).
    {STATE_APPROACH_MENU, "ApproachMenu", nullptr, nullptr, ApproachMenu, nullptr, NAV_OPTIONS, 10, STATE_APPROACH_MENU,
     ALWAYS, ALWAYS},
    {STATE_APPROACH_BASE_LIST, "ApproachBaseList", nullptr, nullptr, BaseList, nullptr, NAV_LIST, 1,
     STATE_APPROACH_MENU, ALWAYS, ALWAYS},
    {STATE_APPROACH_PAD_LIST, "ApproachPadList", nullptr, nullptr, PadList, SkipPadListWithoutPads, NAV_LIST, 1,
     STATE_APPROACH_MENU, ALWAYS, ALWAYS},
    {STATE_APPROACH_CONFIRM, "ApproachConfirm", nullptr, nullptr, Confirm, nullptr, NAV_LIST, 1, STATE_APPROACH_MENU,
     ALWAYS, ALWAYS},
    {STATE_APPROACH_LANDING, "ApproachLanding", Landing, LandingFinished, LandingPage, nullptr, NAV_LIST, 0,
     STATE_APPROACH_MENU, NEVER, UNLESS_FLYING},
    {STATE_ORBIT_INSERTION, "OrbitInsertion", nullptr, nullptr, nullptr, nullptr, NAV_OPTIONS, 0, STATE_APPROACH_MENU,
     NEVER, ALWAYS},
    // Departure (400): no options; Go Back classifies the vessel afresh.
    {STATE_DEPARTURE, "Departure", nullptr, nullptr, Departure, nullptr, NAV_OPTIONS, 0, STATE_CLASSIFY, NEVER, ALWAYS},
    // Orbit adjustment (542, 543).
    {STATE_NEW_ORBIT_CONFIRM, "NewOrbitConfirm", nullptr, nullptr, NewOrbitConfirm, nullptr, NAV_LIST, 1,
     STATE_ADJUST_MENU, ALWAYS, ALWAYS},
    {STATE_ORBIT_ADJUST, "OrbitAdjust", OrbitAdjust, AdjustFinished, OrbitAdjustPage, nullptr, NAV_LIST, 0,
     STATE_ADJUST_MENU, NEVER, UNLESS_FLYING},
};

}  // namespace

// Searches from the top and takes the first match, so a second row with the same number would be
// unreachable. The pointer refers to the constant table and stays valid for the whole run; test it
// for null before reading the row.
const StateRow* FindStateRow(int state) {
    for (const StateRow& row : stateRows) {
        if (row.state == state) return &row;
    }
    return nullptr;
}

const StateRow* StateRows(int& count) {
    // sizeof works on the array itself here, so the count follows the table when a row is added or
    // removed. The caller gets just a pointer to the first row and needs the count as its bound.
    count = static_cast<int>(sizeof stateRows / sizeof stateRows[0]);
    return stateRows;
}
