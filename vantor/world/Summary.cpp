// Final-state figures of a vessel for the report and the expectations.
#include <cmath>

#include "Kepler.h"
#include "WorldState.h"

namespace vantor {

// Reads the vessel's own state for the orbit and the host interface for position, attitude and
// airspeed. An unknown handle gives a default summary instead of an error.
VesselSummary World::summarize(OBJHANDLE handle) const {
    VesselSummary out;
    const WorldState& s = *state_;
    const Vessel* v = s.asVessel(handle);
    if (!v) return out;
    const VESSEL& iface = *v->iface;
    const Vessel* root = v->rootOrSelf();
    out.name = v->name;
    out.className = v->cls.name;
    out.body = v->ref->name;
    // Only the root of an assembly carries the landed flag, so a vessel docked to a landed one is
    // reported as landed too.
    out.landed = root->landed;
    out.crashed = root->crashed || v->crashed;
    if (out.landed) {
        VESSELSTATUS2 st{};
        st.version = 2;
        iface.GetStatusEx(&st);
        if (auto* base = s.asBase(st.base)) {
            out.base = base->name;
            // The status counts pads from 0, the summary from 1 with 0 for none, so port 0 becomes
            // pad 1.
            out.pad = st.port >= 0 ? st.port + 1 : 0;
        }
    }
    double lng, lat, rad;
    iface.GetEquPos(lng, lat, rad);
    out.lngDeg = lng * kDegPerRad;
    out.latDeg = lat * kDegPerRad;
    out.altM = iface.GetAltitude();
    out.rM = v->rM;
    out.vMps = v->vMps;
    const StateVector sv{v->rM, v->vMps};
    const OrbitFigures fig = orbitFigures(sv, v->ref->gm);
    out.periapsisAltM = fig.periapsisM - v->ref->radiusM;
    // An open orbit has no finite apoapsis; that value is passed on without subtracting the
    // radius.
    out.apoapsisAltM = std::isfinite(fig.apoapsisM) ? fig.apoapsisM - v->ref->radiusM : fig.apoapsisM;
    // Column 1 is the axis of the body's equatorial frame, so the inclination counts from its
    // equator.
    out.inclinationDeg = inclinationAgainst(sv, column(v->ref->precession(), 1)) * kDegPerRad;
    out.massKg = v->massKg();
    out.propellantKg = v->propellantKg;
    out.propellantUsedKg = v->propellantUsedKg;
    out.deltaVUsedMps = v->deltaVUsedMps;
    out.pitchDeg = iface.GetPitch() * kDegPerRad;
    out.headingDeg = iface.GetYaw() * kDegPerRad;
    out.bankDeg = iface.GetBank() * kDegPerRad;
    out.speedMps = Length(v->vMps);
    VECTOR3 air;
    iface.GetHorizonAirspeedVector(air);
    // In the horizon frame y points up while x and z lie level: (3, -2, 4) gives a vertical speed
    // of -2 and a ground speed of 5.
    out.verticalSpeedMps = air.y;
    out.groundSpeedMps = std::hypot(air.x, air.z);
    out.mainLevel = iface.GetThrusterGroupLevel(THGROUP_MAIN);
    out.hoverLevel = iface.GetThrusterGroupLevel(THGROUP_HOVER);
    out.dynPressurePa = iface.GetDynPressure();
    out.cameraOffsetM = v->cameraVessel;
    return out;
}

}  // namespace vantor
