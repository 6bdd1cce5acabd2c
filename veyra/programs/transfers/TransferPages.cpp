// Pages of the transfers from the ground to a base of the same body: the
// hover transfer (133) and the ballistic transfer (134).
#include <algorithm>
#include <cmath>

#include "common/VeyraConstants.h"
#include "programs/AutopilotRecord.h"
#include "programs/DestinationPosition.h"
#include "programs/DestinationText.h"
#include "programs/DisplaySize.h"
#include "programs/TextOutput.h"
#include "surface/BallisticTransfer.h"
#include "surface/HoverTransfer.h"
#include "surface/TransferGeometry.h"
#include "surface/TransferReach.h"

namespace {

// Distances up to this are shown in metres, beyond in kilometres.
constexpr double METRE_DISPLAY_LIMIT = 10000.0;
// Full scale of the flight-path error bar, degrees.
constexpr double FLIGHT_PATH_FULL = 20.0;

}  // namespace

// Entering the hover transfer: the confirmation chose the ballistic one.
void AutopilotRecord::ChooseTransferKind() {
    if (adjustCount != 1) return;
    // Phase numbers are reused between the transfers, so the old one must not carry over: 0 is
    // BALLISTIC_PLAN, and the ballistic transfer begins by making its plan.
    progState = 0;
    cutoffInc = 1;
    ChangeState(STATE_BALLISTIC_TRANSFER, BY_PROGRAM);
}

// Returns true when the transfer is declined, and the caller must then stop: HoverTransferStep
// returns at once, before it sets an engine level or moves on to HOVER_ASCENT. The reason and both
// speed figures are stored even when nothing is declined, so they replace those of an earlier
// attempt.
bool AutopilotRecord::DeclineTransfer(const TransferReach& reach) {
    transferDecline = reach.decline;
    transferNeedDv = reach.needDv;
    transferHaveDv = reach.haveDv;
    if (reach.decline == DECLINE_NONE) return false;
    // This phase makes HoverTransferStep return without flying and switches both transfer pages to
    // the declined text.
    progState = TRANSFER_DECLINED;
    engaged = false;
    thrustLevel = 0;
    backState = STATE_GROUND_MENU;
    Log("transfer declined: reason=%d need=%.0f have=%.0f braking share=%.3f\n", static_cast<int>(reach.decline),
        reach.needDv, reach.haveDv, reach.brakingShare);
    return true;
}

void AutopilotRecord::DrawTransferDeclined(HDC hdc) {
    PrintDestination(hdc, 4, COLOUR_GREY, destBaseName, padIndex, true);
    if (transferDecline == DECLINE_PROPELLANT) {
        PrintColourAt(hdc, 1, 3, COLOUR_RED, "Not Enough Propellant");
        PrintColourAt(hdc, 1, 5, COLOUR_RED, "Needs %5.0f m/s, has %5.0f", transferNeedDv, transferHaveDv);
    } else {
        // This branch takes every reason but propellant. DECLINE_NONE does not lead here through
        // DeclineTransfer, which returns before it sets the declined phase.
        PrintColourAt(hdc, 1, 3, COLOUR_RED, "Not Enough Thrust");
        PrintColourAt(hdc, 1, 5, COLOUR_RED,
                      state == STATE_BALLISTIC_TRANSFER ? "Cannot brake the arc's fall" : "Cannot hold a hover");
    }
    PrintColourAt(hdc, 1, 7, COLOUR_GREY, "Transfer declined");
    PrintColourAt(hdc, 1, 8, COLOUR_GREY, "Go Back with <-");
}

void AutopilotRecord::DrawHoverTransferPage(HDC hdc, VESSEL* v) {
    OBJHANDLE b = v->GetGravityRef();
    // Without a reference body or with a negative base index no lookup is made, and destBaseName
    // keeps its last text.
    OBJHANDLE base = b != nullptr && baseIndex >= 0 ? vapiGetBaseByIndex(b, baseIndex) : nullptr;
    // The name is copied before the declined check because DrawTransferDeclined prints it too.
    if (base != nullptr) CopyName(base, destBaseName, nameLen);
    if (progState == TRANSFER_DECLINED) {
        DrawTransferDeclined(hdc);
        return;
    }
    PrintColourAt(hdc, 1, 3, COLOUR_GREEN, "Hovering to:");
    PrintDestination(hdc, 4, COLOUR_GREY, destBaseName, padIndex, true);
    double lngB = 0, latB = 0, radB = 0;
    // If the destination has no position, the distance and bearing lines are left out and the
    // phase is still shown.
    if (DestinationEquPos(b, baseIndex, padIndex, lngB, latB, radB)) {
        double lng = 0, lat = 0, rad = 0;
        v->GetEquPos(lng, lat, rad);
        const GreatCircle gc = GreatCircleTo(lng, lat, lngB, latB, radB);
        // The limit itself still counts as metres: 10000.0 prints as 10000.0 m, while 10000.1
        // prints as 10.0 km.
        if (gc.distance <= METRE_DISPLAY_LIMIT) {
            PrintColourAt(hdc, 1, 5, COLOUR_GREY, "Distance: %8.1f m", gc.distance);
        } else {
            PrintColourAt(hdc, 1, 5, COLOUR_GREY, "Distance: %8.1f km", gc.distance / 1000.0);
        }
        PrintColourAt(hdc, 1, 6, COLOUR_GREY, "Bearing : %8.1f deg", gc.bearing * DEG);
    }
    switch (progState) {
        case HOVER_ASCENT:
            PrintColourAt(hdc, 1, 7, COLOUR_GREEN, "Ascending");
            break;
        case HOVER_TRANSFER:
            // HoverTransferStep sets flag1 when braking starts and digitPos within DESCENT_START
            // of the pad, and clears neither during this phase, so the text runs from accelerating
            // through decelerating to descending.
            if (flag1 == 0) {
                PrintColourAt(hdc, 1, 7, COLOUR_GREEN, "Accelerating");
            } else if (digitPos == 1) {
                PrintColourAt(hdc, 1, 7, COLOUR_GREEN, "Descending");
            } else {
                PrintColourAt(hdc, 1, 7, COLOUR_GREEN, "Decelerating");
            }
            break;
        case HOVER_LANDED:
            PrintColourAt(hdc, 1, 7, COLOUR_GREEN, "Landed");
            break;
        default:
            break;
    }
    if (progState != HOVER_LANDED) {
        DrawEngagedLine(hdc);
        DrawFlightDirector(hdc, displayWidth, displayHeight, charW, charH);
    }
}

void AutopilotRecord::DrawBallisticPage(HDC hdc, VESSEL* v, const VESSELSTATUS2& status) {
    if (progState == TRANSFER_DECLINED) {
        DrawTransferDeclined(hdc);
        return;
    }
    if (progState == BALLISTIC_TURN) {
        PrintColourAt(hdc, 1, 5, COLOUR_DARK_GREEN, "Ascend and Yaw to %.1f deg", launchAzimuth * DEG);
        DrawFlightDirector(hdc, displayWidth, displayHeight, charW, charH);
        return;
    }
    if (progState == BALLISTIC_COAST) {
        PrintColourAt(hdc, 5, 3, COLOUR_GREEN, "Ballistic Coast");
        return;
    }
    // The rest needs the boost's targets and end time, so the planning phase draws nothing.
    if (progState != BALLISTIC_BOOST) return;

    OBJHANDLE b = v->GetGravityRef();
    OBJHANDLE base = b != nullptr && baseIndex >= 0 ? vapiGetBaseByIndex(b, baseIndex) : nullptr;
    if (base != nullptr) CopyName(base, destBaseName, nameLen);
    PrintColourAt(hdc, 1, 3, COLOUR_GREEN, "Ballistic Boost to:");
    PrintDestination(hdc, 4, COLOUR_GREY, destBaseName, padIndex, true);

    const double toGo = burnEndTime - vapiGetSimTime();
    // bestPhase is the full scale of this bar. The time is not clamped and turns negative once
    // burnEndTime has passed.
    DrawBar(hdc, 5, toGo, bestPhase, false);
    PrintColourAt(hdc, 1, 5, COLOUR_GREY, "Time-to-go      %4.0f sec", toGo);

    // Velocity against the boost targets: along the ground, up, and the
    // flight-path angle against the wanted one.
    VECTOR3 horizon = {0, 0, 0};
    v->GetHorizonAirspeedVector(horizon);
    const double downrange = std::sqrt(horizon.x * horizon.x + horizon.z * horizon.z);
    const double speed = Length(status.rvel);
    // The climb rate and the speed come from different velocity vectors, so their ratio is clamped
    // to keep asin from returning NaN. A climb of 100 m/s at a speed of 200 m/s gives 30 degrees.
    const double flightPath = speed > 0 ? std::asin(std::clamp(horizon.y / speed, -1.0, 1.0)) : 0.0;
    // params[1] is the target speed and params[2] its flight-path angle in radians. A target of
    // 1000 m/s at 30 degrees gives full scales of about 866 m/s here and 500 m/s on the radial
    // bar.
    DrawBar(hdc, 7, downrange, std::cos(params[2]) * params[1], false);
    PrintColourAt(hdc, 1, 7, COLOUR_GREY, "Downrange Vel   %4.0f m/s", downrange);
    DrawBar(hdc, 9, horizon.y, std::sin(params[2]) * params[1], false);
    PrintColourAt(hdc, 1, 9, COLOUR_GREY, "Radial Vel      %4.0f m/s", horizon.y);
    // The bar takes the signed error while the text gives the angle itself: flying at 30 degrees
    // with 40 wanted passes -10 against a full scale of 20.
    DrawBar(hdc, 11, flightPath * DEG - params[2] * DEG, FLIGHT_PATH_FULL, true);
    PrintColourAt(hdc, 1, 11, COLOUR_GREY, "Flight Path     %4.0f deg", flightPath * DEG);
    DrawEngagedLine(hdc);
    DrawFlightDirector(hdc, displayWidth, displayHeight, charW, charH);
}
