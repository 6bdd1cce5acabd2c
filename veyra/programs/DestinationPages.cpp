// Pages that choose a surface destination: the base list, the list of free
// pads and the destination confirmation, of the ground (130-132), orbit
// (210-212) and approach (310-312) paths; the base list also serves the
// alignment burn (242).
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
    const int count = vapiGetBasePadCount(base);
    int listed = 0;
    for (int k = 0; k < count; ++k) {
        int status = 1;
        if (!vapiGetBasePadStatus(base, k, &status) || status != 0) continue;
        if (++listed == m) return k;
    }
    return -1;
}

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
    if (body == nullptr || index < 0 || index >= vapiGetBaseCount(body)) return nullptr;
    return vapiGetBaseByIndex(body, index);
}

}  // namespace

// A base without pads: straight on to confirm the base itself.
void AutopilotRecord::SkipPadListWithoutPads() {
    OBJHANDLE base = BaseOf(Body(), baseIndex);
    if (base == nullptr || vapiGetBasePadCount(base) > 0) return;
    CopyName(base, destBaseName, nameLen);
    padIndex = -1;
    progState = 0;
    ChangeState(ProceedTarget(), BY_KEY);
}

void AutopilotRecord::DrawPadList(HDC hdc, VESSEL* v) {
    OBJHANDLE base = BaseOf(v->GetGravityRef(), baseIndex);
    navMode = NAV_LIST;
    progState = 0;
    if (base == nullptr) {
        // No base chosen (the body has none): only the way back.
        proceedStep = 0;
        PrintColourAt(hdc, 1, 2, COLOUR_GREY, "No Base Selected");
        PrintColourAt(hdc, 1, 4, COLOUR_GREY, "Go Back with <-");
        return;
    }
    proceedStep = 1;
    CopyName(base, destBaseName, nameLen);
    const int n = vapiGetBasePadCount(base);
    const int free = FreePadCount(base);
    if (free == 0) {
        PrintColourAt(hdc, 1, 2, COLOUR_GREY, "No Pads Available");
        PrintColourAt(hdc, 1, n + 5, COLOUR_GREY, "Go Back with <-");
        return;
    }
    WrapCursor(free);
    flag1 = cursor;
    for (int m = 1; m <= free; ++m) {
        PrintColourAt(hdc, 5, m + 2, m == cursor ? COLOUR_GREEN : COLOUR_GREY, "Pad %d", FreePad(base, m) + 1);
    }
    PrintColourAt(hdc, 1, 2, COLOUR_GREY, "%s Pad(s) Available", destBaseName);
    PrintColourAt(hdc, 4, cursor + 2, COLOUR_GREEN, ">");
    PrintColourAt(hdc, 1, n + 4, COLOUR_GREY, "Select Option with up/down");
    PrintColourAt(hdc, 1, n + 5, COLOUR_GREY, "Proceed with ->");
}

void AutopilotRecord::DrawDestinationConfirm(HDC hdc, VESSEL* v, const VESSELSTATUS2& status) {
    OBJHANDLE body = v->GetGravityRef();
    OBJHANDLE base = BaseOf(body, baseIndex);
    navMode = NAV_LIST;
    progState = 0;
    if (base == nullptr) {
        proceedStep = 0;  // nothing to engage
        PrintColourAt(hdc, 1, 2, COLOUR_GREY, "No Base Selected");
        PrintColourAt(hdc, 1, 4, COLOUR_GREY, "Go Back with <-");
        return;
    }
    CopyName(base, destBaseName, nameLen);
    padIndex = FreePad(base, flag1);
    PrintColourAt(hdc, 1, 3, COLOUR_GREEN, "Confirm Destination:");
    PrintDestination(hdc, 4, COLOUR_GREY, destBaseName, padIndex, false);

    if (backState == STATE_GROUND_MENU) {
        // A transfer from the ground: hover or ballistic by the distance.
        double lng = 0, lat = 0, radius = 0;
        DestinationEquPos(body, baseIndex, padIndex, lng, lat, radius);
        const GreatCircle to = GreatCircleTo(status.surf_lng, status.surf_lat, lng, lat, radius);
        adjustCount = to.distance > HOVER_RANGE ? 1 : 0;
        launchAzimuth = to.bearing;
        if (to.distance < 10000) {
            PrintColourAt(hdc, 1, 5, COLOUR_GREY, "Distance: %7.1f m", to.distance);
        } else {
            PrintColourAt(hdc, 1, 5, COLOUR_GREY, "Distance: %7.1f km", to.distance / 1000);
        }
        PrintColourAt(hdc, 1, 6, COLOUR_GREY, "Bearing : %7.1f deg", to.bearing * DEG);
        PrintColourAt(hdc, 1, 7, COLOUR_GREY, "C Angle : %7.1f deg", to.centralAngle * DEG);
        PrintColourAt(hdc, 1, 8, COLOUR_GREY, adjustCount == 1 ? "Ballistic Trajectory" : "Hover to Destination");
    }
    PrintColourAt(hdc, 1, 12, COLOUR_GREEN, "Engage with ->");
    proceedStep = 1;
    bestPhase = 0;
    engaged = true;
    plusToggles = true;
}

void AutopilotRecord::DrawBaseList(HDC hdc, VESSEL* v) {
    OBJHANDLE body = v->GetGravityRef();
    const int count = body != nullptr ? vapiGetBaseCount(body) : 0;
    WrapCursor(count);  // an empty list keeps the cursor at 1
    for (int i = 0; i < count; ++i) {
        char name[32];
        CopyName(vapiGetBaseByIndex(body, i), name, static_cast<int>(sizeof name));
        const bool highlighted = i + 1 == cursor;
        if (highlighted) {
            baseIndex = i;
            std::memcpy(destBaseName, name, sizeof destBaseName);
        }
        PrintColourAt(hdc, 5, i + 3, highlighted ? COLOUR_GREEN : COLOUR_GREY, "%s", name);
    }
    if (count > 0) PrintColourAt(hdc, 4, cursor + 2, COLOUR_GREEN, ">");
    PrintColourAt(hdc, 1, count + 4, COLOUR_GREY, "Select Base with up/down");
    PrintColourAt(hdc, 1, count + 5, COLOUR_GREY, "Proceed with >");
    navMode = NAV_LIST;
    proceedStep = count > 0 ? 1 : 0;  // nothing to proceed with from an empty list
}
