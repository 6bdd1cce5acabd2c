// Reading the own vessel, its target and its engines for the rendezvous programs.
#include "programs/rendezvous/RendezvousSituation.h"

#include "common/VeyraConstants.h"
#include "programs/DockingWalk.h"

// Gathers from the host the thrusts, body-relative states and axes a burn is computed from.
// ReadThrustConfig reduces the engines to engineSet, and the accessors choose by that number
// alone: only 2, hover without a usable main engine, selects hover, while 3 and even 0 give the
// main engine's answers. ReadRendezvousSituation fills its result step by step, so after false
// some fields may be stale.
int ThrustConfig::BurnCutoff() const { return engineSet == 2 ? 2 : 1; }

double GroupMaxThrust(const VESSEL* v, THGROUP_TYPE group) {
    double thrust = 0;
    const int count = v->GetGroupThrusterCount(group);
    for (int i = 0; i < count; ++i) {
        THRUSTER_HANDLE thruster = v->GetGroupThruster(group, i);
        if (thruster != nullptr) thrust += v->GetThrusterMax(thruster);
    }
    return thrust;
}

ThrustConfig ReadThrustConfig(const VESSEL* v, double directionLimit) {
    ThrustConfig config;
    config.hover = v->GetMaxThrust(ENGINE_HOVER);
    config.main = v->GetMaxThrust(ENGINE_MAIN);
    if (config.main > 0) {
        // A main engine that pushes mostly upwards is of no use for a burn.
        THRUSTER_HANDLE first =
            v->GetGroupThrusterCount(THGROUP_MAIN) > 0 ? v->GetGroupThruster(THGROUP_MAIN, 0) : nullptr;
        VECTOR3 direction = {0, 0, 0};
        if (first != nullptr) v->GetThrusterDir(first, direction);
        // Without a group thruster the direction stays zero, so a limit of 0 or more keeps main.
        if (direction.y > directionLimit) config.main = 0;
    }
    // The negated test also turns NaN into 0.
    if (!(config.hover > 0)) config.hover = 0;
    if (!(config.main > 0)) config.main = 0;
    // Needs the cleared main: hover 5000 with main 0 gives 2, with main 8000 it gives 3.
    config.engineSet = (config.hover > 0 ? 2 : 0) + (config.main > 0 ? 1 : 0);
    return config;
}

bool ReadRendezvousSituation(const AutopilotRecord& record, RendezvousSituation& s) {
    s.own = record.Vessel();
    if (s.own == nullptr || record.targetIndex < 0 || record.targetIndex == record.vesselIndex) return false;
    s.targetHandle = vapiGetVesselByIndex(record.targetIndex);
    s.target = s.targetHandle != nullptr ? vapiGetVesselInterface(s.targetHandle) : nullptr;
    OBJHANDLE body = s.own->GetGravityRef();
    if (s.target == nullptr || body == nullptr) return false;
    s.mu = GRAVITY_CONSTANT * vapiGetMass(body);
    // Both states use the own vessel's body, so r and rt can be subtracted directly.
    s.own->GetRelativePos(body, s.r);
    s.own->GetRelativeVel(body, s.v);
    s.target->GetRelativePos(body, s.rt);
    s.target->GetRelativeVel(body, s.vt);
    s.mass = AssemblyMass(s.own, s.docked);
    return s.mu > 0 && s.mass > 0;
}

void RendezvousAxes(const VESSEL* v, VECTOR3& X, VECTOR3& Y, VECTOR3& Z) {
    VECTOR3 origin, x, y, z;
    v->Local2Global({0, 0, 0}, origin);
    v->Local2Global({1, 0, 0}, x);
    v->Local2Global({0, 1, 0}, y);
    v->Local2Global({0, 0, 1}, z);
    // Local2Global yields positions; subtracting the origin leaves a pure direction.
    X = x - origin;
    Y = y - origin;
    Z = z - origin;
}
