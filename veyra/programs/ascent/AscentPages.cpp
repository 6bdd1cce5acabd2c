// Pages of the ascent to a rendezvous (states 110-116): the target list,
// the launch-window list, the launch wait, the ascent start and the ascent,
// and the choices confirmed on the lists (111, 113). The target list also
// serves the rendezvous path (225).
#include <cmath>

#include "common/VeyraConstants.h"
#include "orbital/LaunchWindows.h"
#include "programs/AutopilotRecord.h"
#include "programs/DisplaySize.h"
#include "programs/TextOutput.h"

namespace {

// The launch wait's first step sets the liftoff time: any phase is below this.
constexpr double PHASE_ABOVE_ANY = 7.0;
// The wait starts this long after a window is chosen, s.
constexpr double WAIT_START_DELAY = 60.0;
// The window list offers four lines (two rotations of up to two windows).
constexpr int WINDOW_LINES = 4;
// Off-plane distance shown in red from this on, m.
constexpr double OFFPLANE_WARNING = 8000.0;

// A time span as hours, minutes and seconds, truncated to whole seconds;
// spans below 0 (or not a number) show as 0, very long ones are capped.
struct Hms {
    int h, m, s;
};
Hms SplitTime(double t) {
    if (!(t > 0)) t = 0;
    if (t > 2.0e9) t = 2.0e9;
    const int total = static_cast<int>(t);
    return {total / 3600, (total % 3600) / 60, total % 60};
}

const char* NameOf(VESSEL* v) {
    const char* name = v != nullptr ? v->GetName() : nullptr;
    return name != nullptr ? name : "";
}

// Vessel i of the host's list, when it is a target for the record's own
// vessel: another vessel, in flight, about the same body.
VESSEL* Candidate(int ownIndex, OBJHANDLE body, int i) {
    if (i == ownIndex || body == nullptr) return nullptr;
    OBJHANDLE handle = vapiGetVesselByIndex(i);
    VESSEL* v = handle != nullptr ? vapiGetVesselInterface(handle) : nullptr;
    if (v == nullptr) return nullptr;
    VESSELSTATUS2 status = {};
    status.version = 2;
    v->GetStatusEx(&status);
    if (status.status != 0 || v->GetGravityRef() != body) return nullptr;
    return v;
}

// Off-plane distance of the own vessel from the target's orbit plane, m; 0
// when there is no target about the own body.
double OffPlaneDistance(AutopilotRecord& rec, VESSEL* own) {
    VESSEL* target = rec.TargetVessel();
    OBJHANDLE b = own->GetGravityRef();
    if (target == nullptr || b == nullptr || target->GetGravityRef() != b) return 0;
    VECTOR3 r, rt, vt;
    own->GetRelativePos(b, r);
    target->GetRelativePos(b, rt);
    target->GetRelativeVel(b, vt);
    const VECTOR3 h = Cross(rt, vt);
    return Length(h) > 0 ? Dot(r, Unit(h)) : 0;
}

}  // namespace

// --- target list (110, 225) ---------------------------------------------------

int AutopilotRecord::CandidateTargetIndex(int m) {
    VESSEL* own = Vessel();
    OBJHANDLE body = own != nullptr ? own->GetGravityRef() : nullptr;
    if (m < 1) return -1;
    const int count = vapiGetVesselCount();
    int found = 0;
    for (int i = 0; i < count; ++i) {
        if (Candidate(vesselIndex, body, i) == nullptr) continue;
        if (++found == m) return i;
    }
    return -1;
}

void AutopilotRecord::DrawTargetList(HDC hdc, VESSEL* v) {
    plusToggles = false;
    engaged = false;

    OBJHANDLE body = v != nullptr ? v->GetGravityRef() : nullptr;
    const int count = vapiGetVesselCount();
    int candidates = 0;
    for (int i = 0; i < count; ++i) {
        if (Candidate(vesselIndex, body, i) != nullptr) ++candidates;
    }
    if (candidates == 0) {
        PrintColourAt(hdc, 1, 4, COLOUR_RED, "No Targets Exist");
        PrintColourAt(hdc, 1, 5, COLOUR_GREY, "Go Back with <-");
        proceedStep = 0;
        navMode = NAV_LIST;
        return;
    }
    WrapCursor(candidates);
    int m = 0;
    for (int i = 0; i < count; ++i) {
        VESSEL* c = Candidate(vesselIndex, body, i);
        if (c == nullptr) continue;
        ++m;
        DrawOption(hdc, m, m + 2, NameOf(c));
    }
    PrintColourAt(hdc, 4, cursor + 2, COLOUR_GREEN, ">");
    PrintColourAt(hdc, 1, count + 4, COLOUR_GREY, "Select Target with up/down");
    PrintColourAt(hdc, 1, count + 5, COLOUR_GREY, "Proceed with ->");
    navMode = NAV_LIST;
    proceedStep = 1;
}

// State 111: the confirmed line names the target; its windows follow. A
// line whose vessel has gone leads back to the list.
void AutopilotRecord::ChooseAscentTarget() {
    const int index = CandidateTargetIndex(chosenItem);
    cursor = 1;
    if (index < 0) {
        ChangeState(STATE_ASCENT_TARGET_LIST, BY_PROGRAM);
        return;
    }
    targetIndex = index;
    ChangeState(STATE_LAUNCH_WINDOW_LIST, BY_PROGRAM);
    LaunchWindows();
}

// --- launch windows (112, 113) ---------------------------------------------------

void AutopilotRecord::DrawLaunchWindowList(HDC hdc) {
    navMode = NAV_LIST;
    if (inPlaneTime1 < 0 || windowKind == WINDOW_NONE) {
        // No window to wait for: Proceed stays here.
        PrintColourAt(hdc, 1, 3, COLOUR_GREY, "Target does not pass over Base. ");
        proceedStep = 0;
        return;
    }
    PrintColourAt(hdc, 5, 1, COLOUR_GREY, "Next Launch Windows");
    PrintColourAt(hdc, 5, 2, COLOUR_GREY, "HHHH:MM:SS    Duration");
    WrapCursor(WINDOW_LINES);

    const double now = vapiGetSimTime();
    const double P = rotationPeriod;
    int line = 1;
    auto drawWindow = [&](double start, double length) {
        const Hms s = SplitTime(start), d = SplitTime(length);
        const COLORREF colour = line == cursor ? COLOUR_GREEN : COLOUR_GREY;
        PrintColourAt(hdc, 5, line + 2, colour, "%4d:%02d:%02d  %4d:%02d:%02d", s.h, s.m, s.s, d.h, d.m, d.s);
        ++line;
    };
    const int rotations = windowKind == WINDOW_ALWAYS ? 1 : 2;
    for (int k = 0; k < rotations; ++k) {
        double start = k * P + window1Begin - now;
        double length = window1End - window1Begin;
        if (start < 0) {
            // Open already: it shows from now to its end.
            start = 0;
            length = window1End - now;
        }
        if (windowKind == WINDOW_ALWAYS) {
            const Hms s = SplitTime(start);
            PrintColourAt(hdc, 5, line + 2, COLOUR_GREEN, "%4d:%02d:%02d   Always", s.h, s.m, s.s);
            ++line;
        } else {
            drawWindow(start, length);
        }
        if (windowKind > WINDOW_ONE) drawWindow(k * P + window2Begin - now, window2End - window2Begin);
    }
    PrintColourAt(hdc, 4, cursor + 2, COLOUR_GREEN, ">");
    PrintColourAt(hdc, 1, 8, COLOUR_GREY, "Select Launch Window with up/down");
    PrintColourAt(hdc, 1, 9, COLOUR_GREY, "Engage Autopilot with ->");
    proceedStep = 1;
}

// State 113: the confirmed line becomes window 1, and the wait begins.
void AutopilotRecord::ChooseLaunchWindow() {
    const double P = rotationPeriod;
    if (windowKind == WINDOW_TWO) {
        if (chosenItem == 2) {
            window1Begin = window2Begin;
            window1End = window2End;
        } else if (chosenItem == 3) {
            window1Begin += P;
            window1End += P;
        } else if (chosenItem == 4) {
            window1Begin = window2Begin + P;
            window1End = window2End + P;
        }
    } else if (windowKind == WINDOW_ONE && chosenItem == 2) {
        // An always-open window needs no later rotation.
        window1Begin += P;
        window1End += P;
    }
    eventTime = vapiGetSimTime() + WAIT_START_DELAY;
    bestPhase = PHASE_ABOVE_ANY;
    ChangeState(STATE_LAUNCH_WAIT, BY_PROGRAM);
    windowsReady = false;
    engaged = true;
}

// --- launch wait, ascent start, ascent (114-116) ----------------------------------

void AutopilotRecord::DrawLaunchWaitPage(HDC hdc, VESSEL* v) {
    VESSEL* target = TargetVessel();
    if (target == nullptr || target->GetGravityRef() != v->GetGravityRef()) {
        PrintColourAt(hdc, 5, 3, COLOUR_DARK_RED, "No Target Orbiting %s", bodyName);
        PrintColourAt(hdc, 5, 9, COLOUR_GREY, "Go Back with <");
        return;
    }
    if (!windowsReady) return;
    const double now = vapiGetSimTime();
    const double q = OffPlaneDistance(*this, v);

    if (windowKind == WINDOW_ALWAYS) {
        PrintColourAt(hdc, 5, 6, COLOUR_GREY, "Window Always Open");
    } else {
        PrintColourAt(hdc, 5, 6, COLOUR_GREY, "Window remaining:%8.1f sec", windowRemaining);
    }
    PrintColourAt(hdc, 5, 2, COLOUR_GREY, "HHHH:MM:SS          Phase");
    const Hms t = SplitTime(eventTime - now);
    PrintColourAt(hdc, 5, 3, COLOUR_DARK_GREEN, "%4d:%02d:%02d          %5.1f deg", t.h, t.m, t.s, currentPhase * DEG);
    PrintColourAt(hdc, 5, 5, std::fabs(q) >= OFFPLANE_WARNING ? COLOUR_DARK_RED : COLOUR_DARK_GREEN,
                  "Offplane Dist:   %8.1f m", q);
    PrintColourAt(hdc, 5, 4, COLOUR_GREY, "Liftoff Phase:   %8.1f deg", liftoffPhase * DEG);
    PrintColourAt(hdc, 5, 7, COLOUR_GREY, "Liftoff Azimuth: %8.1f deg", launchAzimuth * DEG);
    // Go Back leaves the wait once the autopilot is disengaged.
    if (!ProgramFlying()) PrintColourAt(hdc, 5, 9, COLOUR_GREY, "Go Back with <");
    PrintColourAt(hdc, 5, 10, COLOUR_GREY, "Toggle Auto/FD with +");
    DrawEngagedLine(hdc);
}

void AutopilotRecord::DrawAscentStartPage(HDC hdc) {
    PrintColourAt(hdc, 1, 5, COLOUR_DARK_GREEN, "Ascend and Yaw to %.1f deg", launchAzimuth * DEG);
    PrintColourAt(hdc, 5, 10, COLOUR_GREY, "Toggle Auto/FD with +");
    DrawEngagedLine(hdc);
    DrawFlightDirector(hdc, displayWidth, displayHeight, charW, charH);
}

void AutopilotRecord::DrawAscentPage(HDC hdc, VESSEL* v) {
    const double q = OffPlaneDistance(*this, v);
    if (params[0] == 0) params[0] = 1.2 * std::fabs(q);
    const double now = vapiGetSimTime();
    OBJHANDLE b = v->GetGravityRef();
    const double R = b != nullptr ? vapiGetSize(b) : 0;
    VECTOR3 r = {0, 0, 0}, vel = {0, 0, 0};
    if (b != nullptr) {
        v->GetRelativePos(b, r);
        v->GetRelativeVel(b, vel);
    }

    const double toGo = burnEndTime - now;
    DrawBar(hdc, 4, toGo, bestPhase, false);
    PrintColourAt(hdc, 1, 3, COLOUR_DARK_GREEN, "Ascending to Orbit");
    PrintColourAt(hdc, 1, 4, COLOUR_GREY, "Time-to-go");
    PrintColourAt(hdc, 14, 4, COLOUR_GREY, "%4.0f s", toGo);

    const double altitudeKm = (Length(r) - R) / 1000.0;
    PrintColourAt(hdc, 1, 6, COLOUR_GREY, "Altitude ");
    DrawBar(hdc, 6, altitudeKm, transferDv.z / 1000.0, false);
    PrintColourAt(hdc, 14, 6, COLOUR_GREY, "%4.0f km", altitudeKm);

    const double speed = Length(vel);
    PrintColourAt(hdc, 1, 8, COLOUR_GREY, "Velocity  ");
    DrawBar(hdc, 8, speed, transferDv.x, false);
    PrintColourAt(hdc, 14, 8, COLOUR_GREY, "%4.0f m/s", speed);

    DrawEngagedLine(hdc);
    DrawFlightDirector(hdc, displayWidth, displayHeight, charW, charH);
}
