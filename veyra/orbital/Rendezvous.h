// Small laws of the rendezvous guidance shared by the transfer (phases 0-8),
// the final approach (phases 9, 10) and plane matching: pure functions of
// plain values.
//
// Units: metres, seconds, kilograms, newtons, radians.
#pragma once

#include "VantorTypes.h"

// Angle between the own position r and the target's position rt (radians,
// 0..pi), positive when the own vessel is ahead of the target along the
// target's velocity vt, negative when behind. 0 when a vector has no length.
double PhaseAngle(const VECTOR3& r, const VECTOR3& rt, const VECTOR3& vt);

// Time from now until the phase angle p reaches zero (modulo a turn) while it
// changes at rate q: with a positive rate the phase grows towards 0 or 2 pi,
// with a negative rate it falls towards 0 or -2 pi. Negative when the phase
// never changes (q = 0 and p not 0).
double TimeToZeroPhase(double p, double q);

// Period (s) of a drift orbit that closes the phase in whole turns: the own
// vessel, `phase` ahead of the target (radians, negative when behind), leaves
// its present place on the drift orbit and is back there after `revolutions`
// turns just as the target, of period targetPeriod, passes it. On a higher
// (slower) drift orbit the target gains the phase; on a lower (faster) one
// the own vessel gains a turn less the phase. 0 for bad input.
double DriftPeriod(double phase, double targetPeriod, int revolutions, bool higher);

// Speed (m/s) at radius r on an orbit of the given period around mu; 0 when
// no orbit of that period reaches r.
double SpeedForPeriod(double r, double period, double mu);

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
