// Classification of a newly served vessel: landed, in a closed orbit,
// approaching on an open path, or departing on one.
#include "programs/AutopilotRecord.h"

void AutopilotRecord::Classify(const VESSELSTATUS2& status) {
    int root = STATE_GROUND_MENU;
    if (status.status != 1) {
        VESSEL* v = Vessel();
        VECTOR3 r = {0, 0, 0}, vel = {0, 0, 0};
        if (v != nullptr) {
            OBJHANDLE body = v->GetGravityRef();
            v->GetRelativePos(body, r);
            v->GetRelativeVel(body, vel);
        }
        const ConicTimes times = OrbitTimes(r, vel);
        if (times.period > 0) {
            root = STATE_ORBIT_MENU;
        } else {
            root = times.timeToPeriapsis >= 0 ? STATE_APPROACH_MENU : STATE_DEPARTURE;
        }
    }
    ChangeState(root, BY_PROGRAM);
    cursor = 1;
}
