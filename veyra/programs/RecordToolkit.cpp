// The orbit toolkit bound to the own vessel: its reference body gives mu and R.
#include <cmath>

#include "common/VeyraConstants.h"
#include "orbital/Rendezvous.h"
#include "programs/AutopilotRecord.h"

ConicTimes AutopilotRecord::OrbitTimes(const VECTOR3& r, const VECTOR3& v) {
    return ::OrbitTimes(r, v, BodyMu(), BodyRadius());
}

double AutopilotRecord::TimeToRadius(double rho) {
    VESSEL* v = Vessel();
    if (v == nullptr) return -1;
    OBJHANDLE body = v->GetGravityRef();
    VECTOR3 r = {0, 0, 0}, vel = {0, 0, 0};
    v->GetRelativePos(body, r);
    v->GetRelativeVel(body, vel);
    return ::TimeToRadius(r, vel, BodyMu(), rho);
}

void AutopilotRecord::TargetPhase(double& phase, double& phaseRate) {
    phase = 0;
    phaseRate = 0;
    VESSEL* own = Vessel();
    OBJHANDLE targetHandle = targetIndex >= 0 ? vapiGetVesselByIndex(targetIndex) : nullptr;
    VESSEL* target = targetHandle != nullptr ? vapiGetVesselInterface(targetHandle) : nullptr;
    if (own == nullptr || target == nullptr) return;
    OBJHANDLE body = own->GetGravityRef();
    VECTOR3 ro, vo, rt, vt;
    own->GetRelativePos(body, ro);
    own->GetRelativeVel(body, vo);
    target->GetRelativePos(body, rt);
    target->GetRelativeVel(body, vt);
    if (!(Length(ro) > 0) || !(Length(rt) > 0) || !(Length(vt) > 0)) return;

    // Angle between the two positions, positive when the own vessel is ahead.
    phase = PhaseAngle(ro, rt, vt);

    // Rate at which the phase grows, positive when the own orbit is faster.
    const double periodTarget = OrbitTimes(rt, vt).period;
    const double periodOwn = OrbitTimes(ro, vo).period;
    if (periodOwn > 0) phaseRate = 2.0 * PI * (periodTarget - periodOwn) / (periodOwn * periodOwn);
}

VECTOR3 AutopilotRecord::EquToGlobal(double lat, double lng, double radius) {
    OBJHANDLE b = Body();
    if (b == nullptr) return ::EquToGlobal(lat, lng, radius, 0, 0, 0);
    return ::EquToGlobal(lat, lng, radius, vapiGetPlanetObliquity(b), vapiGetPlanetTheta(b),
                         vapiGetPlanetCurrentRotation(b));
}
