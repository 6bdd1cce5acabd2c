// Pages of the three paths that end on a surface base: the base list, the
// list of free pads, the destination confirmation and the landing page, for
// the ground (130-135), orbit (210-213) and approach (310-313) paths; the
// base list also serves the alignment burn (242).
#include <cmath>
#include <cstring>

#include "common/VeyraConstants.h"
#include "programs/AutopilotRecord.h"
#include "programs/DestinationPosition.h"
#include "programs/DestinationText.h"
#include "programs/DisplaySize.h"
#include "programs/TextOutput.h"
#include "surface/SurfaceGeometry.h"

namespace {

// Destinations farther than this are reached on a ballistic arc, not hovering.
constexpr double HOVER_RANGE = 400000.0;  // m

// Number (from 0) of the m-th free pad of a base (m from 1), -1 when there is none.
int FreePad(OBJHANDLE base, int m) {
    // Walks the pads in order and counts the free ones up to the m-th. With pads free, taken, free
    // and m = 2, k = 0 counts one, k = 1 is skipped, k = 2 counts two, and 2 is returned. An m
    // below 1 matches nothing and gives -1.
    const int count = vapiGetBasePadCount(base);
    int listed = 0;
    for (int k = 0; k < count; ++k) {
        // Preset to a value that is not free, and anew for each pad, so the status of an earlier
        // pad cannot carry over.
        int status = 1;
        if (!vapiGetBasePadStatus(base, k, &status) || status != 0) continue;
        if (++listed == m) return k;
    }
    return -1;
}

// Must judge a pad exactly as FreePad does: the pad page asks FreePad for the ranks 1 to this
// count, and a difference would put a -1 into the list, shown as "Pad 0".
int FreePadCount(OBJHANDLE base) {
    const int count = vapiGetBasePadCount(base);
    int free = 0;
    for (int k = 0; k < count; ++k) {
        int status = 1;
        if (vapiGetBasePadStatus(base, k, &status) && status == 0) ++free;
    }
    return free;
}

// Base `index` of `body`, or null when there is none.
OBJHANDLE BaseOf(OBJHANDLE body, int index) {
    // The null test comes first, so the base count is not asked of a missing body. Index 0 on a
    // body without bases ends here too.
    if (body == nullptr || index < 0 || index >= vapiGetBaseCount(body)) return nullptr;
    return vapiGetBaseByIndex(body, index);
}

}  // namespace

// The return value tells whether the state belongs to these pages at all. List and confirmation
// states return true without doing anything, which sets them apart from states handled elsewhere.
bool AutopilotRecord::RunLandingPrograms(double& simt, const VESSELSTATUS2& /*status*/) {
    switch (state) {
        case STATE_TRANSFER_LANDING:
        case STATE_ORBIT_LANDING:
        case STATE_APPROACH_LANDING:
            LandingStep(simt);
            return true;
        case STATE_TRANSFER_BASE_LIST:
        case STATE_TRANSFER_PAD_LIST:
        case STATE_TRANSFER_CONFIRM:
        case STATE_ORBIT_BASE_LIST:
        case STATE_ORBIT_PAD_LIST:
        case STATE_ORBIT_CONFIRM:
        case STATE_ALIGN_BASE_LIST:
        case STATE_APPROACH_BASE_LIST:
        case STATE_APPROACH_PAD_LIST:
        case STATE_APPROACH_CONFIRM:
            return true;  // pages without a program
        default:
            return false;
    }
}

bool AutopilotRecord::DrawLandingPages(HDC hdc, VESSEL* v, const VESSELSTATUS2& status) {
    // Integer division drops the last two digits: 132 / 100 * 100 gives 100, and 213 gives 200.
    const int menuState = state / 100 * 100;  // root menu of the path
    OBJHANDLE body = v->GetGravityRef();

    switch (state) {
        case STATE_TRANSFER_BASE_LIST:
        case STATE_ORBIT_BASE_LIST:
        case STATE_ALIGN_BASE_LIST:
        case STATE_APPROACH_BASE_LIST:
            DrawBaseList(hdc, v);
            return true;

        case STATE_TRANSFER_PAD_LIST:
        case STATE_ORBIT_PAD_LIST:
        case STATE_APPROACH_PAD_LIST: {
            OBJHANDLE base = BaseOf(body, baseIndex);
            navMode = NAV_LIST;
            backState = menuState;
            // Clears the phase number an earlier program may have left, so it is not taken for a
            // phase of the landing to come.
            progState = 0;
            if (base == nullptr) {
                // No base chosen (the body has none): only the way back.
                proceedStep = 0;
                PrintColourAt(hdc, 1, 2, COLOUR_GREY, "No Base Selected");
                PrintColourAt(hdc, 1, 4, COLOUR_GREY, "Go Back with <-");
                return true;
            }
            proceedStep = 1;
            CopyName(base, destBaseName, nameLen);
            const int n = vapiGetBasePadCount(base);
            // This branch changes the state while drawing, so no page text appears this time and
            // the confirmation follows at the next drawing. What flag1 holds does not matter
            // there, since FreePad finds no pad and returns -1.
            if (n <= 0) {
                // A base without pads: straight on to confirm the base itself.
                padIndex = -1;
                state += 1;
                return true;
            }
            const int free = FreePadCount(base);
            if (free == 0) {
                PrintColourAt(hdc, 1, 2, COLOUR_GREY, "No Pads Available");
                PrintColourAt(hdc, 1, n + 5, COLOUR_GREY, "Go Back with <-");
                return true;
            }
            WrapCursor(free);
            // Keeps the rank among the free pads, not the pad number; the confirmation page turns
            // it into padIndex through FreePad. With the first pad taken and the second free,
            // cursor 1 means "Pad 2".
            flag1 = cursor;
            for (int m = 1; m <= free; ++m) {
                PrintColourAt(hdc, 5, m + 2, m == cursor ? COLOUR_GREEN : COLOUR_GREY, "Pad %d", FreePad(base, m) + 1);
            }
            PrintColourAt(hdc, 1, 2, COLOUR_GREY, "%s Pad(s) Available", destBaseName);
            PrintColourAt(hdc, 4, cursor + 2, COLOUR_GREEN, ">");
            // Placed by the count of all pads, not of the free ones, so the help lines hold still
            // as pads fill: 6 pads with 2 free give list rows 3 and 4, and help on rows 10 and 11.
            PrintColourAt(hdc, 1, n + 4, COLOUR_GREY, "Select Option with up/down");
            PrintColourAt(hdc, 1, n + 5, COLOUR_GREY, "Proceed with ->");
            return true;
        }

        case STATE_TRANSFER_CONFIRM:
        case STATE_ORBIT_CONFIRM:
        case STATE_APPROACH_CONFIRM: {
            OBJHANDLE base = BaseOf(body, baseIndex);
            navMode = NAV_LIST;
            backState = menuState;
            progState = 0;
            if (base == nullptr) {
                proceedStep = 0;  // nothing to engage
                PrintColourAt(hdc, 1, 2, COLOUR_GREY, "No Base Selected");
                PrintColourAt(hdc, 1, 4, COLOUR_GREY, "Go Back with <-");
                return true;
            }
            CopyName(base, destBaseName, nameLen);
            padIndex = FreePad(base, flag1);
            PrintColourAt(hdc, 1, 3, COLOUR_GREEN, "Confirm Destination:");
            PrintDestination(hdc, 4, COLOUR_GREY, destBaseName, padIndex, false);

            if (state == STATE_TRANSFER_CONFIRM) {
                // From the ground: hover or ballistic by the distance.
                double lng = 0, lat = 0, radius = 0;
                DestinationEquPos(body, baseIndex, padIndex, lng, lat, radius);
                const GreatCircle to = GreatCircleTo(status.surf_lng, status.surf_lat, lng, lat, radius);
                // The choice is kept as 1 for ballistic and 0 for hovering; exactly 400 km still
                // hovers.
                adjustCount = to.distance > HOVER_RANGE ? 1 : 0;
                launchAzimuth = to.bearing;
                if (to.distance < 10000) {
                    PrintColourAt(hdc, 1, 5, COLOUR_GREY, "Distance: %7.1f m", to.distance);
                } else {
                    PrintColourAt(hdc, 1, 5, COLOUR_GREY, "Distance: %7.1f km", to.distance / 1000);
                }
                PrintColourAt(hdc, 1, 6, COLOUR_GREY, "Bearing : %7.1f deg", to.bearing * DEG);
                PrintColourAt(hdc, 1, 7, COLOUR_GREY, "C Angle : %7.1f deg", to.centralAngle * DEG);
                PrintColourAt(hdc, 1, 8, COLOUR_GREY,
                              adjustCount == 1 ? "Ballistic Trajectory" : "Hover to Destination");
            }
            PrintColourAt(hdc, 1, 12, COLOUR_GREEN, "Engage with ->");
            proceedStep = 1;
            // Zero keeps the countdown bar of the landing page hidden until a positive length is
            // set.
            bestPhase = 0;
            engaged = true;
            plusToggles = true;
            return true;
        }

        case STATE_TRANSFER_LANDING:
        case STATE_ORBIT_LANDING:
        case STATE_APPROACH_LANDING: {
            PrintColourAt(hdc, 1, 2, COLOUR_GREEN, "Landing at:");
            double lng = 0, lat = 0, radius = 0;
            // Without a position there is nothing to measure to, so the page ends before the
            // distances, but still draws the engaged line.
            if (!DestinationEquPos(body, baseIndex, padIndex, lng, lat, radius)) {
                PrintColourAt(hdc, 1, 3, COLOUR_GREY, "No Destination");
                DrawEngagedLine(hdc);
                return true;
            }
            PrintDestination(hdc, 3, COLOUR_GREY, destBaseName, padIndex, true);

            // Phase and time to go.
            if (progState == LANDING_DECLINED && landingOffTrack > 0) {
                // A refusal is tested ahead of the phase ranges below, so that no test such as < 2
                // can claim it. A landingOffTrack above zero tells this reason from the lack of
                // propellant.
                PrintColourAt(hdc, 1, 4, COLOUR_RED, "Base Not Under Ground Track");
                PrintColourAt(hdc, 1, 5, COLOUR_RED, "%4.1f deg off the track", landingOffTrack * DEG);
            } else if (progState == LANDING_DECLINED) {
                PrintColourAt(hdc, 1, 4, COLOUR_RED, "Not Enough Propellant");
                PrintColourAt(hdc, 1, 5, COLOUR_RED, "Needs %5.0f m/s, has %5.0f", landingNeedDv, landingHaveDv);
            } else if (progState < 2 && descentBurn == 1) {
                PrintColourAt(hdc, 1, 4, COLOUR_GREEN, "Descent Orbit Burn");
            } else if (progState < 2) {
                PrintColourAt(hdc, 1, 4, COLOUR_GREEN, "Waiting for Ignition");
            } else if (progState == 2) {
                PrintColourAt(hdc, 1, 4, COLOUR_GREEN, "Braking Phase");
            } else if (progState == 4) {
                PrintColourAt(hdc, 1, 4, COLOUR_GREEN, "Approach Phase");
            } else if (progState == 5) {
                PrintColourAt(hdc, 1, 4, COLOUR_GREEN, "Landing Phase");
            } else if (progState >= 6) {
                PrintColourAt(hdc, 1, 4, COLOUR_GREEN, "Landed");
            }
            if (progState > 1 && progState < 5) {
                // The sum is negative while time remains, hence the sign change: -130 and an
                // offset of 10 give 120 seconds to go.
                const double toGo = -(liftoffPhase + targetOffset);
                // The guard keeps DrawBar from dividing by zero. The bar is drawn before the text
                // because both use row 5 and the fill would cover the words. With 30 of 120
                // seconds left it is a quarter full.
                if (bestPhase > 0) DrawBar(hdc, 5, toGo, bestPhase, false);
                PrintColourAt(hdc, 1, 5, COLOUR_GREY, "Time-to-go    %4.0f sec", toGo);
            }

            // Altitude above the destination and distance to it.
            double lngV = 0, latV = 0, rV = 0;
            v->GetEquPos(lngV, latV, rV);
            const GreatCircle to = GreatCircleTo(lngV, latV, lng, lat, radius);
            // Measured from the radius of the destination, not from the ground below the vessel.
            // It turns negative when the vessel is lower than the destination, and is then printed
            // in metres.
            const double altitude = Length(status.rpos) - radius;
            if (altitude >= 10000) {
                PrintColourAt(hdc, 1, 6, COLOUR_GREY, "Altitude     :%8.1f km", altitude / 1000);
            } else {
                PrintColourAt(hdc, 1, 6, COLOUR_GREY, "Altitude     :%8.1f m", altitude);
            }
            if (to.distance >= 10000) {
                PrintColourAt(hdc, 1, 7, COLOUR_GREY, "Distance     :%8.1f km", to.distance / 1000);
            } else {
                PrintColourAt(hdc, 1, 7, COLOUR_GREY, "Distance     :%8.1f m", to.distance);
            }
            DrawEngagedLine(hdc);
            DrawFlightDirector(hdc, displayWidth, displayHeight, charW, charH);
            return true;
        }

        default:
            return false;
    }
}

void AutopilotRecord::DrawBaseList(HDC hdc, VESSEL* v) {
    OBJHANDLE body = v->GetGravityRef();
    // A missing body counts as having no bases, so the loop below does not run and no base is
    // asked for.
    const int count = body != nullptr ? vapiGetBaseCount(body) : 0;
    WrapCursor(count);  // an empty list keeps the cursor at 1
    for (int i = 0; i < count; ++i) {
        char name[32];
        CopyName(vapiGetBaseByIndex(body, i), name, static_cast<int>(sizeof name));
        const bool highlighted = i + 1 == cursor;
        if (highlighted) {
            // The choice is stored at each drawing, not on a key press, so index and name already
            // match the cursor when Proceed comes. An empty list leaves both at their former
            // values.
            baseIndex = i;
            // Copies as many bytes as destBaseName holds out of a 32-byte buffer, so destBaseName
            // must not be larger than name.
            std::memcpy(destBaseName, name, sizeof destBaseName);
        }
        PrintColourAt(hdc, 5, i + 3, highlighted ? COLOUR_GREEN : COLOUR_GREY, "%s", name);
    }
    if (count > 0) PrintColourAt(hdc, 4, cursor + 2, COLOUR_GREEN, ">");
    PrintColourAt(hdc, 1, count + 4, COLOUR_GREY, "Select Base with up/down");
    PrintColourAt(hdc, 1, count + 5, COLOUR_GREY, "Proceed with >");
    navMode = NAV_LIST;
    proceedStep = count > 0 ? 1 : 0;  // nothing to proceed with from an empty list
    // Works for the alignment burn as well: 242 / 100 * 100 gives 200, the orbit menu.
    backState = state / 100 * 100;
}
