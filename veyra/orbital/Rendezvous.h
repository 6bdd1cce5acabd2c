// Pieces of the rendezvous guidance shared by the transfer (phases 0-8), the
// final approach (phases 9, 10) and plane matching: the vessel's thrust and
// mass as the programs see them, and the small laws of the approach.
//
// Units: metres, seconds, kilograms, newtons, radians.
#pragma once

#include "VantorAPI.h"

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


// Time from now until the phase angle p reaches zero (modulo a turn) while it
// changes at rate q: with a positive rate the phase grows towards 0 or 2 pi,
// with a negative rate it falls towards 0 or -2 pi. Negative when the phase
// never changes (q = 0 and p not 0).
double TimeToZeroPhase(double p, double q);

// Closing speed of the approach schedule for a distance beyond the target's
// size; at 6000 m or more the speed held so far (`current`) stays.
double ApproachSpeed(double beyondSize, double current);

// Linear thruster level (-0.6..0.6) that steers the speed along one axis
// towards -(offset)/10 s; 0 within the speed dead band or without thrust.
double SteerLevel(double offset, double speed, double mass, double thrust);

// Fuel-based length of an engine burn that changes the speed by dv: the
// rocket equation at thrust F and exhaust velocity ce. 0 when the engine or
// the exhaust velocity gives nothing to burn with.
double BurnLength(double dv, double mass, double thrust, double ce);

class AutopilotRecord;

// Own vessel and target as the rendezvous programs read them at each step:
// positions and velocities relative to the own vessel's reference body.
struct RendezvousSituation {
    VESSEL* own = nullptr;
    VESSEL* target = nullptr;
    OBJHANDLE targetHandle = nullptr;
    double mu = 0;                      // m^3/s^2 of the reference body
    VECTOR3 r = {0, 0, 0}, v = {0, 0, 0};    // own
    VECTOR3 rt = {0, 0, 0}, vt = {0, 0, 0};  // target
    double mass = 0;                    // own mass with everything docked to it
    bool docked = false;
};
// False when the own vessel, its body or the target is missing, or the target
// is the own vessel: there is nothing to fly to.
bool ReadRendezvousSituation(const AutopilotRecord& record, RendezvousSituation& s);

// Vessel axes in global orientation.
void RendezvousAxes(const VESSEL* v, VECTOR3& X, VECTOR3& Y, VECTOR3& Z);
