// The own vessel, its target and its engines as the rendezvous programs read
// them from the host at each step: the transfer (phases 0-8), the final
// approach (phases 9, 10) and plane matching.
//
// Units: metres, seconds, kilograms, newtons, radians.
#pragma once

#include "VantorAPI.h"
#include "programs/AutopilotRecord.h"

// Engines of a vessel for a burn. A main engine whose first thruster pushes
// with a y component above the direction limit counts as unusable.
struct ThrustConfig {
    double hover = 0;   // N, maximum thrust of the hover engines
    double main = 0;    // N, of the usable main engines (0 when unusable)
    int engineSet = 0;  // 2 when hover engines exist, plus 1 for usable main engines
    // Thrust and burn axis (1 y, 2 z) of the engines a burn uses.
    double BurnThrust() const { return engineSet == 2 ? hover : main; }
    int BurnAxis() const { return engineSet == 2 ? 1 : 2; }
    ENGINETYPE BurnEngine() const { return engineSet == 2 ? ENGINE_HOVER : ENGINE_MAIN; }
    int BurnCutoff() const;
};
ThrustConfig ReadThrustConfig(const VESSEL* v, double directionLimit);

// Sum of the maximum thrusts of a thruster group's own thrusters, N.
double GroupMaxThrust(const VESSEL* v, THGROUP_TYPE group);

// Own vessel and target as the rendezvous programs read them at each step:
// positions and velocities relative to the own vessel's reference body.
struct RendezvousSituation {
    VESSEL* own = nullptr;
    VESSEL* target = nullptr;
    OBJHANDLE targetHandle = nullptr;
    double mu = 0;                           // m^3/s^2 of the reference body
    VECTOR3 r = {0, 0, 0}, v = {0, 0, 0};    // own
    VECTOR3 rt = {0, 0, 0}, vt = {0, 0, 0};  // target
    double mass = 0;                         // own mass with everything docked to it
    bool docked = false;
};
// False when the own vessel, its body or the target is missing, or the target
// is the own vessel: there is nothing to fly to.
bool ReadRendezvousSituation(const AutopilotRecord& record, RendezvousSituation& s);

// Vessel axes in global orientation.
void RendezvousAxes(const VESSEL* v, VECTOR3& X, VECTOR3& Y, VECTOR3& Z);
