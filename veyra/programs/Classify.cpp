// Classification of a newly served vessel: landed, in a closed orbit,
// approaching on an open path, or departing on one.
#include "programs/AutopilotRecord.h"

void AutopilotRecord::Classify(const VESSELSTATUS2& status) {
    if (status.status == 1) {
        state = STATE_GROUND_MENU;
    } else {
        VESSEL* v = Vessel();
        VECTOR3 r = {0, 0, 0}, vel = {0, 0, 0};
        if (v != nullptr) {
            OBJHANDLE body = v->GetGravityRef();
            v->GetRelativePos(body, r);
            v->GetRelativeVel(body, vel);
        }
        const ConicTimes times = OrbitTimes(r, vel);
        if (times.period > 0) {
            state = STATE_ORBIT_MENU;
        } else {
            state = times.timeToPeriapsis >= 0 ? STATE_APPROACH_MENU : STATE_DEPARTURE;
        }
    }
    cursor = 1;
}
