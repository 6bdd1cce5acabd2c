// Pages of the orbit adjustment path: the adjust menu (240),
// the in-plane editing page (241), the passes editing page (243), the
// alignment burn (244), the new-orbit confirmation (542) and the orbit
// adjustment (543). The base list of the path (242) is the surface group's.
#include <algorithm>
#include <cmath>

#include "common/VeyraConstants.h"
#include "programs/AutopilotRecord.h"
#include "programs/DisplaySize.h"
#include "programs/TextOutput.h"

namespace {

// Editing lines: the value's last digit stands at this column, so the
// underscore of digit k (1 = units) goes to column 25 - k.
constexpr int DIGIT_COLUMN = 25;
constexpr int MAX_DIGIT = 5;
constexpr int MAX_PHASE_DIGIT = 3;

}  // namespace

void AutopilotRecord::DrawAdjustMenu(HDC hdc) {
    WrapCursor(2);
    DrawOption(hdc, 1, 3, "In-Plane");
    DrawOption(hdc, 2, 4, "Align with Base");
    PrintColourAt(hdc, 4, cursor + 2, COLOUR_GREEN, ">");
    PrintColourAt(hdc, 1, 9, COLOUR_GREY, "Select Option with up/down");
    PrintColourAt(hdc, 1, 10, COLOUR_GREY, "Proceed with ->");
    flag1 = 0;
}

// The three value lines of the in-plane and new-orbit pages (rows 4-6); on
// an editing page the highlighted one is green and shows its digit.
void AutopilotRecord::DrawOrbitLines(HDC hdc, bool editing) {
    auto colour = [&](int line) { return editing && line == cursor ? COLOUR_GREEN : COLOUR_GREY; };
    PrintColourAt(hdc, 5, 4, colour(1), "Apoapsis  : %8.0f km", params[1]);
    PrintColourAt(hdc, 5, 5, colour(2), "Periapsis : %8.0f km", params[2]);
    PrintColourAt(hdc, 5, 6, colour(3), "Phase Diff: %8.0f deg", params[3]);
    if (editing && cursor >= 1 && cursor <= 3) {
        PrintColourAt(hdc, DIGIT_COLUMN - digitPos, cursor + 3, COLOUR_GREEN, "_");
    }
}

void AutopilotRecord::DrawInPlaneEdit(HDC hdc, VESSEL* v) {
    if (flag1 == 0) {
        // Start from the present orbit, in whole kilometres.
        OBJHANDLE body = v->GetGravityRef();
        VECTOR3 r = {0, 0, 0}, vel = {0, 0, 0};
        v->GetRelativePos(body, r);
        v->GetRelativeVel(body, vel);
        const ConicTimes times = OrbitTimes(r, vel);
        params[1] = std::max(0.0, std::trunc(times.apoapsisAlt / 1000.0));
        params[2] = std::max(0.0, std::trunc(times.periapsisAlt / 1000.0));
        params[3] = 0;
        flag1 = 1;
        digitPos = 1;
        flag4 = 1;
        chosenItem = 0;
        navMode = NAV_DIGITS;
    }
    plusToggles = false;  // + and - edit digits here
    if (chosenItem < 1) {
        WrapCursor(4);
        digitPos = std::clamp(digitPos, 1, cursor == 3 ? MAX_PHASE_DIGIT : MAX_DIGIT);
        PrintColourAt(hdc, 5, 3, COLOUR_GREEN, "In-Plane Orbit Parameters");
        DrawOrbitLines(hdc, true);
        DrawOption(hdc, 4, 7, "Proceed");
        PrintColourAt(hdc, 4, cursor + 3, COLOUR_GREEN, ">");
        navMode = cursor == 4 ? NAV_LIST : NAV_DIGITS;  // Proceed on its own line
        PrintColourAt(hdc, 1, 9, COLOUR_GREY, "Select Parameter with up/down");
        PrintColourAt(hdc, 1, 10, COLOUR_GREY, "Select Digit with <- or ->");
        PrintColourAt(hdc, 1, 11, COLOUR_GREY, "Digit is Designated with  _ ");
        PrintColourAt(hdc, 1, 12, COLOUR_GREY, "Adjust Digit with  + or -");
        PrintColourAt(hdc, 1, 13, COLOUR_GREY, "Select Proceed -> to Confirm");
    }
}

void AutopilotRecord::DrawPassesEdit(HDC hdc) {
    if (flag1 == 0) {
        params[1] = 1;
        flag1 = 1;
        digitPos = 1;
        flag4 = 1;
        chosenItem = 0;
        navMode = NAV_DIGITS;
    }
    plusToggles = false;  // + and - edit digits here
    engaged = true;       // Proceed starts the burn under the autopilot
    if (chosenItem < 1) {
        WrapCursor(2);
        digitPos = std::clamp(digitPos, 1, MAX_DIGIT);
        PrintColourAt(hdc, 5, 4, cursor == 1 ? COLOUR_GREEN : COLOUR_GREY, "Passes    : %8.0f", params[1]);
        DrawOption(hdc, 2, 5, "Proceed");
        PrintColourAt(hdc, DIGIT_COLUMN - digitPos, 4, COLOUR_GREEN, "_");
        PrintColourAt(hdc, 4, cursor + 3, COLOUR_GREEN, ">");
        navMode = cursor == 2 ? NAV_LIST : NAV_DIGITS;  // Proceed on its own line
        PrintColourAt(hdc, 1, 10, COLOUR_GREY, "Select Digit with <- or ->");
        PrintColourAt(hdc, 1, 11, COLOUR_GREY, "Digit is Designated with  _ ");
        PrintColourAt(hdc, 1, 12, COLOUR_GREY, "Adjust Digit with  + or -");
        PrintColourAt(hdc, 1, 13, COLOUR_GREY, "Select Proceed -> to Confirm");
        progState = 0;
    }
}

void AutopilotRecord::DrawAlignBurnPage(HDC hdc) {
    const double now = vapiGetSimTime();
    // The chosen base's name (the base list leaves the last listed one).
    OBJHANDLE body = Body();
    OBJHANDLE base = body != nullptr ? vapiGetBaseByIndex(body, baseIndex) : nullptr;
    char baseName[32] = {};
    if (base != nullptr) vapiGetObjectName(base, baseName, sizeof baseName);
    baseName[sizeof baseName - 1] = '\0';
    PrintColourAt(hdc, 5, 3, COLOUR_GREEN, "Align with %s", baseName);
    PrintColourAt(hdc, 5, 5, COLOUR_GREY, "Passes     : %7.0f", params[1]);
    PrintColourAt(hdc, 5, 7, COLOUR_GREY, "Burn in    : %7.1f sec", eventTime - now);
    PrintColourAt(hdc, 5, 8, COLOUR_GREY, "Delta Vel  : %7.3f m/s", Length(burnDv));
    PrintColourAt(hdc, 5, 9, COLOUR_GREY, "Burn Length: %7.3f sec", burnEndTime - eventTime);
    if (progState == ALIGN_NO_THRUST) {
        PrintColourAt(hdc, 5, 11, COLOUR_RED, "No Engine Thrust");
    } else if (progState >= ALIGN_DONE) {
        PrintColourAt(hdc, 5, 11, COLOUR_GREEN, "Alignment Complete");
    }
    PrintColourAt(hdc, 5, 13, COLOUR_GREY, "Toggle Auto/FD with +");
    plusToggles = true;
    DrawEngagedLine(hdc);
    if (!engaged) DrawFlightDirector(hdc, displayWidth, displayHeight, charW, charH);
}

void AutopilotRecord::DrawNewOrbitConfirm(HDC hdc) {
    if (params[1] < params[2]) std::swap(params[1], params[2]);  // apoapsis first
    const double R = BodyRadius();
    const double mu = BodyMu();
    const double a = (params[2] * 1000.0 + params[1] * 1000.0) / 2.0 + R;
    const double T = mu > 0 ? 2.0 * PI * std::sqrt(a * a * a / mu) : 0.0;
    PrintColourAt(hdc, 5, 3, COLOUR_GREEN, "New Orbit Parameters");
    DrawOrbitLines(hdc, false);
    PrintColourAt(hdc, 5, 7, COLOUR_GREY, "Period    : %8.0f sec", T);
    PrintColourAt(hdc, 5, 9, COLOUR_GREEN, "Confirm with ->");
    progState = 0;
    engaged = true;  // the program flies the burns; + toggles to the director
    plusToggles = true;
}

void AutopilotRecord::DrawOrbitAdjustPage(HDC hdc) {
    const double now = vapiGetSimTime();
    if (flag1 != 0) {
        PrintColourAt(hdc, 5, 3, COLOUR_GREEN, "Two-Burn Orbit Adjustment");
        PrintColourAt(hdc, 5, 4, COLOUR_GREY, "Transfer in: %7.1f sec", eventTime - now);
        PrintColourAt(hdc, 5, 5, COLOUR_GREY, "Transfer DV: %7.3f m/s", Length(transferDv));
        PrintColourAt(hdc, 5, 6, COLOUR_GREY, "Burn Length: %7.3f sec", burnEndTime - eventTime);
        PrintColourAt(hdc, 5, 7, COLOUR_GREY, "Burn 2   in: %7.3f sec", rendezvousTime - now);
    } else {
        PrintColourAt(hdc, 5, 3, COLOUR_GREEN, "Single-Burn Orbit Adjust");
        PrintColourAt(hdc, 5, 4, COLOUR_GREY, "Adjust   in: %7.1f sec", eventTime - now);
        PrintColourAt(hdc, 5, 5, COLOUR_GREY, "Adjust   DV: %7.3f m/s", Length(transferDv));
        PrintColourAt(hdc, 5, 6, COLOUR_GREY, "Burn Length: %7.3f sec", burnEndTime - eventTime);
    }
    if (progState == ADJUST_NO_THRUST) PrintColourAt(hdc, 5, 9, COLOUR_RED, "No Engine Thrust");
    plusToggles = true;
    DrawEngagedLine(hdc);
    if (!engaged) DrawFlightDirector(hdc, displayWidth, displayHeight, charW, charH);
}
