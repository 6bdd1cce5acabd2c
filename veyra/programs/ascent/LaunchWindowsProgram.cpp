// The launch windows of the record's own vessel for its target's orbit plane,
// for the window list of the ascent (112).
#include "common/VeyraConstants.h"
#include "orbital/LaunchWindows.h"
#include "programs/AutopilotRecord.h"

// The windows of the record's own vessel for the orbit plane of its target.
// A target that is gone, or that orbits another body, leaves no window.
void AutopilotRecord::LaunchWindows() {
    const double now = vapiGetSimTime();
    LaunchWindowTimes w;
    w.window1Begin = w.window1End = w.window2Begin = w.window2End = now;

    VESSEL* own = Vessel();
    OBJHANDLE body = own != nullptr ? own->GetGravityRef() : nullptr;
    rotationPeriod = body != nullptr ? vapiGetPlanetPeriod(body) : 0.0;
    VESSEL* target = TargetVessel();
    if (own != nullptr && body != nullptr && target != nullptr && target->GetGravityRef() == body) {
        VESSELSTATUS2 status = {};
        status.version = 2;
        status.flag = 0;
        own->GetStatusEx(&status);
        VECTOR3 rt, vt;
        target->GetRelativePos(body, rt);
        target->GetRelativeVel(body, vt);
        const VECTOR3 h = Cross(rt, vt);
        const double R = vapiGetSize(body);
        const VECTOR3 pole = EquToGlobal(PI / 2, 0, R);
        if (Length(h) > 0 && Length(pole) > 0) {
            const LaunchSite site = {status.rpos, status.rvel, status.surf_lat, R, rotationPeriod, Unit(pole), now};
            w = ComputeLaunchWindows(site, Unit(h));
        }
    }

    inPlaneTime1 = w.inPlaneTime1;
    inPlaneTime2 = w.inPlaneTime2;
    windowKind = w.windowKind;
    window1Begin = w.window1Begin;
    window1End = w.window1End;
    window2Begin = w.window2Begin;
    window2End = w.window2End;
    Log("b1=%.1f e1=%.1f b2=%.1f e2=%.1f int=%d t11=%.1f t12=%.3f\n", window1Begin, window1End, window2Begin,
        window2End, windowKind, w.plus1, w.minus1);
    Log("t11=%.1f t1=%.1f t12=%.f t21=%.1f t2=%.1f t22=%.1f down=%d st=%d b1=%.1f e1=%.1f pe=%.1f\n", w.plus1,
        inPlaneTime1, w.minus1, w.plus2, inPlaneTime2, w.minus2, w.ordering, w.caseNumber, window1Begin, window1End,
        rotationPeriod);
}
