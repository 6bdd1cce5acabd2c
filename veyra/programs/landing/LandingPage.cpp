// The landing page (135, 213, 313): the destination, the phase with its
// time to go, the altitude above the destination and the distance to it.
#include "common/VeyraConstants.h"
#include "programs/AutopilotRecord.h"
#include "programs/DestinationPosition.h"
#include "programs/DestinationText.h"
#include "programs/DisplaySize.h"
#include "programs/TextOutput.h"
#include "surface/SurfaceGeometry.h"

namespace {

// Figures from this on are shown in kilometres, m.
constexpr double KILOMETRES_FROM = 10000;

}  // namespace

// The phase, refusal figures and time to go are read from fields that LandingStep leaves in the
// record; the altitude and distance are worked out afresh at each draw.
void AutopilotRecord::DrawLandingPage(HDC hdc, VESSEL* v, const VESSELSTATUS2& status) {
    PrintColourAt(hdc, 1, 2, COLOUR_GREEN, "Landing at:");
    double lng = 0, lat = 0, radius = 0;
    // The lookup uses the body whose gravity holds the vessel now. When it fails there is no
    // position to measure from, so the rows below and the flight director are left out.
    if (!DestinationEquPos(v->GetGravityRef(), baseIndex, padIndex, lng, lat, radius)) {
        PrintColourAt(hdc, 1, 3, COLOUR_GREY, "No Destination");
        DrawEngagedLine(hdc);
        return;
    }
    PrintDestination(hdc, 3, COLOUR_GREY, destBaseName, padIndex, true);

    // Phase and time to go.
    if (progState == LANDING_DECLINED && landingOffTrack > 0) {
        // LandingStep checks the track before the propellant and resets this angle to zero when it
        // is within the limit, so a positive value identifies the reason for declining. It is kept
        // in radians: 0.05 prints as 2.9 deg.
        PrintColourAt(hdc, 1, 4, COLOUR_RED, "Base Not Under Ground Track");
        PrintColourAt(hdc, 1, 5, COLOUR_RED, "%4.1f deg off the track", landingOffTrack * DEG);
    } else if (progState == LANDING_DECLINED) {
        PrintColourAt(hdc, 1, 4, COLOUR_RED, "Not Enough Propellant");
        PrintColourAt(hdc, 1, 5, COLOUR_RED, "Needs %5.0f m/s, has %5.0f", landingNeedDv, landingHaveDv);
    } else if (progState < LANDING_BRAKING && descentBurn == 1) {
        // descentBurn becomes 2 once the burn ends, and the page then returns to waiting for
        // ignition.
        PrintColourAt(hdc, 1, 4, COLOUR_GREEN, "Descent Orbit Burn");
    } else if (progState < LANDING_BRAKING) {
        PrintColourAt(hdc, 1, 4, COLOUR_GREEN, "Waiting for Ignition");
    } else if (progState == LANDING_BRAKING) {
        PrintColourAt(hdc, 1, 4, COLOUR_GREEN, "Braking Phase");
    } else if (progState == LANDING_APPROACH) {
        PrintColourAt(hdc, 1, 4, COLOUR_GREEN, "Approach Phase");
    } else if (progState == LANDING_FINAL) {
        PrintColourAt(hdc, 1, 4, COLOUR_GREEN, "Landing Phase");
    } else if (progState >= LANDING_LANDED) {
        PrintColourAt(hdc, 1, 4, COLOUR_GREEN, "Landed");
    }
    if (progState > LANDING_WAIT && progState < LANDING_FINAL) {
        // The program keeps the time to go as the negative of this sum.
        const double toGo = -(liftoffPhase + targetOffset);
        // At ignition liftoffPhase is -T - 60 and targetOffset 60, so toGo starts at T, which is
        // also bestPhase. The approach refit gives -102 and 12, hence 90 s.
        if (bestPhase > 0) DrawBar(hdc, 5, toGo, bestPhase, false);
        PrintColourAt(hdc, 1, 5, COLOUR_GREY, "Time-to-go    %4.0f sec", toGo);
    }

    // Altitude above the destination and distance to it.
    double lngV = 0, latV = 0, rV = 0;
    v->GetEquPos(lngV, latV, rV);
    const GreatCircle to = GreatCircleTo(lngV, latV, lng, lat, radius);
    // Measured from the vessel's centre to the destination's own radius, without the gear height
    // that LandingStep subtracts.
    const double altitude = Length(status.rpos) - radius;
    if (altitude >= KILOMETRES_FROM) {
        PrintColourAt(hdc, 1, 6, COLOUR_GREY, "Altitude     :%8.1f km", altitude / 1000);
    } else {
        PrintColourAt(hdc, 1, 6, COLOUR_GREY, "Altitude     :%8.1f m", altitude);
    }
    // Chosen separately from the altitude's unit: 12345 m prints as 12.3 km.
    if (to.distance >= KILOMETRES_FROM) {
        PrintColourAt(hdc, 1, 7, COLOUR_GREY, "Distance     :%8.1f km", to.distance / 1000);
    } else {
        PrintColourAt(hdc, 1, 7, COLOUR_GREY, "Distance     :%8.1f m", to.distance);
    }
    DrawEngagedLine(hdc);
    DrawFlightDirector(hdc, displayWidth, displayHeight, charW, charH);
}
