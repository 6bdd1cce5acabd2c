// Control laws of the hover transfer: a hop to a nearby pad at a hover
// height, flown on the hover engines (or, for a tail-sitter, on the main
// engine standing on its tail). Every law returns a finite value for any
// finite input, including the zero ratios real flight never reaches.
//
// Units: metres, seconds, radians; accelerations in m/s^2.
#pragma once

// Height of the transfer above the ground, m.
constexpr double HOVER_HEIGHT = 110.0;
// Touchdown is declared at this height of the landing gear, m.
constexpr double HOVER_TOUCHDOWN = 0.2;

// Phases (progState).
enum { HOVER_START = 0, HOVER_ASCENT = 1, HOVER_TRANSFER = 2, HOVER_LANDED = 3 };

// Tilt limit of the acceleration phase for a ground distance D to go.
double HoverTiltLimit(double D);

// Acceleration towards the line to the destination from the cross-range
// offset z and its rate vz.
double HoverCrossRangeAccel(double z, double vz);

// Downrange acceleration while accelerating: towards the ground speed from
// which the vessel can still stop over the destination (D to go, ground
// speed h, local gravity g, tilt limit alpha). 0 when no speed is wanted.
double HoverAccelerateAccel(double D, double h, double g, double alpha);

// True when the accelerating phase is over: the ground speed h has reached
// the wanted speed, or, past the destination (x > 0), the tilt can no longer
// stop the vessel within x at the rate vx.
bool HoverStartBraking(double D, double h, double g, double alpha, double x, double vx);

// Downrange acceleration while braking, from the downrange position x
// (negative before the destination) and rate vx.
double HoverBrakeAccel(double x, double vx);

// Vertical thrust acceleration holding the hover height: y the height of the
// landing gear above the ground, ydot the climb rate, g the local gravity.
double HoverHoldAccel(double y, double ydot, double g);

// Vertical thrust acceleration of the final descent.
double HoverDescentAccel(double y, double ydot, double g);

// Full-tilt profile, for a hop the laws above cannot afford: a weak engine
// (thrust under twice the weight) hovering for half an hour spends most of
// its propellant on holding the height. Accelerating with all the thrust the
// height hold and the cross-range steering leave, and braking at a share of
// it, takes less than half the time and of the delta-v.
//
// Downrange acceleration available beside the vertical ay and cross-range
// az thrust accelerations to an engine of at most amax: 0 when they take it
// all.
double HoverFullTiltSide(double amax, double ay, double az);

// True when the full-tilt acceleration is over: the downrange rate vx has
// reached the speed from which braking at a share of `side` stops the vessel
// at the destination (x negative before it), or the vessel is past it.
bool HoverFullTiltStartBraking(double x, double vx, double side);

// Downrange acceleration of the full-tilt braking: as HoverBrakeAccel, with
// a gain of 1.1 on the stopping deceleration instead of 1.4.
double HoverFullTiltBrakeAccel(double x, double vx);

// Engine level for the thrust acceleration `accel` of a vessel of mass m
// with the maximum thrust F: limited to 0..1, and 0 when it cannot be formed.
double HoverLevel(double accel, double m, double F);
