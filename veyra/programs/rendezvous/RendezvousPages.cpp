// Pages of the rendezvous menu (220), the rendezvous (221) and plane
// matching (223), and the choice of a target (226).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/VeyraConstants.h"
#include "common/VeyraMath.h"
#include "programs/AutopilotRecord.h"
#include "programs/DisplaySize.h"
#include "programs/TextOutput.h"

namespace {

constexpr double METRES_SHOWN_UP_TO = 10000;  // m; farther distances are shown in km

// Gives up with an empty string as soon as the index, the vessel or its name cannot be had, so
// callers can pass the result straight to %s. The index is resolved again on every call, so no
// vessel pointer is kept between redraws.
const char* TargetName(int targetIndex) {
    OBJHANDLE handle = targetIndex >= 0 ? vapiGetVesselByIndex(targetIndex) : nullptr;
    VESSEL* target = handle != nullptr ? vapiGetVesselInterface(handle) : nullptr;
    const char* name = target != nullptr ? target->GetName() : nullptr;
    return name != nullptr ? name : "";
}

}  // namespace

// State 226: the confirmed line of the list becomes the target.
void AutopilotRecord::ChooseRendezvousTarget() {
    targetIndex = CandidateTargetIndex(chosenItem);
    // The list and the menu share this cursor; without the reset the menu would open on whatever
    // line the list left it at.
    cursor = 1;
    ChangeState(STATE_RENDEZVOUS_MENU, BY_KEY);
}

// State 220: without a target (or with one that is gone) the menu asks for
// one first.
void AutopilotRecord::AskForTargetWhenNone() {
    if (targetIndex >= 0 && vapiGetVesselByIndex(targetIndex) != nullptr) return;
    // A negative index makes the drawing code skip the vessel lookup instead of asking for one
    // that no longer exists.
    targetIndex = -1;
    ChangeState(STATE_RENDEZVOUS_TARGET_LIST, BY_KEY);
}

// Drawing this page also resets the programs, so it is not free of side effects: each redraw puts
// them back to their starting state.
void AutopilotRecord::DrawRendezvousMenu(HDC hdc) {
    const char* name = TargetName(targetIndex);
    char line[LINE_BUFFER];
    WrapCursor(5);
    std::snprintf(line, sizeof line, "Auto-Rendezvous with %s", name);
    DrawOption(hdc, 1, 3, line);
    std::snprintf(line, sizeof line, "Phasing with %s", name);
    DrawOption(hdc, 2, 4, line);
    std::snprintf(line, sizeof line, "Match Plane with %s", name);
    DrawOption(hdc, 3, 5, line);
    std::snprintf(line, sizeof line, "Transfer to %s", name);
    DrawOption(hdc, 4, 6, line);
    DrawOption(hdc, 5, 7, "Select Rendezvous Target");
    // Option n stands in row n + 2, so cursor 1 marks row 3 and cursor 5 marks row 7. Moving the
    // options means changing this offset too.
    PrintColourAt(hdc, 4, cursor + 2, COLOUR_GREEN, ">");
    PrintColourAt(hdc, 1, 9, COLOUR_GREY, "Select Option with up/down");
    PrintColourAt(hdc, 1, 10, COLOUR_GREY, "Proceed with ->");
    // Phase 0 is where both programs begin. Clearing phasing lets a new rendezvous try a phasing
    // orbit again, and a planeMatched left true would make PlaneMatchStep return at once.
    progState = 0;
    phasing = PHASING_NONE;
    planeMatched = false;
    rendezvousChosen = true;
}

// Measures the relative state afresh, but takes burn times and delta-v from what RendezvousStep
// stored. The blocks reuse rows 7 to 9, so the phase tests decide which one owns them.
void AutopilotRecord::DrawRendezvousPage(HDC hdc, VESSEL* v) {
    OBJHANDLE handle = targetIndex >= 0 ? vapiGetVesselByIndex(targetIndex) : nullptr;
    VESSEL* target = handle != nullptr ? vapiGetVesselInterface(handle) : nullptr;
    OBJHANDLE body = v->GetGravityRef();
    const double now = vapiGetSimTime();
    if (target != nullptr && body != nullptr) {
        VECTOR3 r, vel, rt, vt;
        v->GetRelativePos(body, r);
        v->GetRelativeVel(body, vel);
        target->GetRelativePos(body, rt);
        target->GetRelativeVel(body, vt);
        double phase, phaseRate;
        TargetPhase(phase, phaseRate);
        const double distance = Length(r - rt);
        // Own velocity relative to the target, projected on the direction to it: positive while
        // nearing, negative while drifting away. Flying at 5 m/s straight at the target gives 5,
        // straight away from it -5. The test avoids dividing by zero.
        const double closing = distance > 0 ? Dot(vel - vt, (rt - r) / distance) : 0.0;

        PrintColourAt(hdc, 1, 3, COLOUR_GREEN, "Rendezvous Target: %s", TargetName(targetIndex));
        PrintColourAt(hdc, 1, 4, COLOUR_GREY, "Phase Angle: %7.3f deg", phase * DEG);
        // Exactly 10000 m still reads in metres; 12500 m reads 12.5 km. Closing speed gains two
        // decimals close in, where small rates matter.
        if (distance <= METRES_SHOWN_UP_TO) {
            PrintColourAt(hdc, 1, 5, COLOUR_GREY, "Distance   : %7.1f m", distance);
            PrintColourAt(hdc, 1, 6, COLOUR_GREY, "Closing    : %7.3f m/s", closing);
        } else {
            PrintColourAt(hdc, 1, 5, COLOUR_GREY, "Distance   : %7.1f km", distance / 1000);
            PrintColourAt(hdc, 1, 6, COLOUR_GREY, "Closing    : %7.1f m/s", closing);
        }
    }

    // The coming burn, the approach or the arrival.
    if (progState == 2 || progState == 3) {
        // Counts down to the planned ignition; phase 3 ignites once this falls below zero.
        PrintColourAt(hdc, 1, 7, COLOUR_GREY, "Transfer in: %7.1f sec", eventTime - now);
        PrintColourAt(hdc, 1, 8, COLOUR_GREY, "Transfer DV: %7.3f m/s", Length(transferDv));
        PrintColourAt(hdc, 1, 9, COLOUR_GREY, "Burn Length: %7.3f sec", burnEndTime - eventTime);
    }
    if (progState == PHASING_TURN) {
        PrintColourAt(hdc, 1, 7, COLOUR_GREY, "Phasing in : %7.1f sec", eventTime - now);
        // The length drops the sign: a phasing burn of -3 m/s, against the motion, reads 3.000.
        PrintColourAt(hdc, 1, 8, COLOUR_GREY, "Phasing DV : %7.3f m/s", Length(transferDv));
        PrintColourAt(hdc, 1, 9, COLOUR_GREY, "Burn Length: %7.3f sec", burnEndTime - eventTime);
    }
    // After the phasing burn the program is back in phase 0, so only the phasing flag tells this
    // drift from an ordinary wait.
    if (progState == 0 && phasing == PHASING_DRIFT) PrintColourAt(hdc, 1, 7, COLOUR_GREEN, "Phasing Orbit");
    if (progState == 6 || progState == 7) {
        PrintColourAt(hdc, 1, 7, COLOUR_GREY, "Correction : %7.1f sec", eventTime - now);
        PrintColourAt(hdc, 1, 8, COLOUR_GREY, "Delta V    : %7.3f m/s", Length(transferDv));
        PrintColourAt(hdc, 1, 9, COLOUR_GREY, "Burn Length: %7.3f sec", burnEndTime - eventTime);
    }
    if (progState == 9) {
        // While an engine burn runs before station keeping, neither text is drawn, which leaves
        // rows 7 and 8 to the burn display below.
        if (digitPos == 0 && thFlag == CUTOFF_NONE) {
            PrintColourAt(hdc, 1, 7, COLOUR_GREEN, "Final Braking");
            PrintColourAt(hdc, 1, 8, COLOUR_GREY, "Braking DV : %7.1f m/s", params[0]);
        } else if (digitPos != 0) {
            PrintColourAt(hdc, 1, 7, COLOUR_GREEN, "Station Keeping");
        }
    } else {
        // While the phase never comes round, phase 0 sets the arrival 1e8 s ahead, and that huge
        // figure appears here.
        PrintColourAt(hdc, 1, 10, COLOUR_GREY, "Rendezvous : %7.1f sec", rendezvousTime - now);
        PrintColourAt(hdc, 1, 11, COLOUR_GREY, "Braking DV : %7.1f m/s", params[0]);
    }

    // A running timed burn.
    if (thFlag >= CUTOFF_MAIN && thFlag <= CUTOFF_LINEAR) {
        // Indexed by thFlag, so the order must follow the CUTOFF constants; the range test above
        // keeps other values out of the table.
        static const char* const burnName[] = {"", "Main Engine Burn", "Hover Engine Burn", "RCS Burn"};
        PrintColourAt(hdc, 1, 7, COLOUR_GREEN, "%s", burnName[thFlag]);
        // Passes the time left and the whole length: a 40 s burn with 10 s to go gives 10 and 40.
        DrawBar(hdc, 8, burnEndTime - now, burnEndTime - eventTime, false);
        PrintColourAt(hdc, 1, 8, COLOUR_GREY, "Remaining   %4.0f sec", burnEndTime - now);
    }

    DrawEngagedLine(hdc);
    if (!engaged) DrawFlightDirector(hdc, displayWidth, displayHeight, charW, charH);
}

// Plane matching (223): the angle between the planes, the burn while it
// runs, and the end.
void AutopilotRecord::DrawPlaneMatchPage(HDC hdc, VESSEL* v) {
    PrintColourAt(hdc, 1, 3, COLOUR_GREEN, "Match Plane with %s", TargetName(targetIndex));
    VESSEL* target = TargetVessel();
    OBJHANDLE body = v->GetGravityRef();
    if (target != nullptr && body != nullptr) {
        VECTOR3 r, vel, rt, vt;
        v->GetRelativePos(body, r);
        v->GetRelativeVel(body, vel);
        target->GetRelativePos(body, rt);
        target->GetRelativeVel(body, vt);
        // These normals point opposite to those in PlaneMatchStep, which uses v x r. Both are
        // flipped together, so the angle between them is the same.
        const VECTOR3 n = SafeUnit(Cross(r, vel)), nt = SafeUnit(Cross(rt, vt));
        // Rounding can push the product of two unit vectors just past 1, where acos would return
        // NaN.
        const double angle = std::acos(std::clamp(Dot(n, nt), -1.0, 1.0));
        PrintColourAt(hdc, 1, 4, COLOUR_GREY, "Plane Angle: %7.3f deg", angle * DEG);
    }
    if (planeMatched) {
        PrintColourAt(hdc, 1, 6, COLOUR_GREEN, "Planes Matched");
    } else if (thFlag == CUTOFF_MAIN || thFlag == CUTOFF_HOVER) {
        const double now = vapiGetSimTime();
        PrintColourAt(hdc, 1, 6, COLOUR_GREEN, "Plane Change Burn");
        PrintColourAt(hdc, 1, 7, COLOUR_GREY, "Remaining   %4.0f sec", burnEndTime - now);
    } else {
        // Also shown when a node is at hand but no burn has started, because the axis is still
        // turning or the autopilot is not engaged.
        PrintColourAt(hdc, 1, 6, COLOUR_GREEN, "Waiting for the Node");
    }
    PrintColourAt(hdc, 1, 10, COLOUR_GREY, "Toggle Auto/FD with +");
    DrawEngagedLine(hdc);
    if (!engaged) DrawFlightDirector(hdc, displayWidth, displayHeight, charW, charH);
}
