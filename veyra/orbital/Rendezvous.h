// Small laws of the rendezvous guidance shared by the transfer (phases 0-8),
// the final approach (phases 9, 10) and plane matching: pure functions of
// plain values.
//
// Units: metres, seconds, kilograms, newtons, radians.
#pragma once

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
