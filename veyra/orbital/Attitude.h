// Pure parts of the attitude controller: the per-axis control law and the
// angle errors that point a body axis along a direction. The record methods
// (AttitudeControl, PointAxis, PointAxisRoll) read the vessel and call these.
#pragma once

#include "VantorTypes.h"

// Brings an angle error into -pi..pi (one turn at most).
double WrapError(double e);

// Turn-rate limit of one axis for error e (rad), rate w (rad/s), angular
// acceleration alpha at full level (rad/s^2) and the level last commanded.
double RateLimit(double e, double w, double alpha, double lastLevel);

// Level (-1..1) of one axis for error e and rate w. `fullPulse` is set when the
// target rate hit the limit and the axis is driven at full level; `settled` is
// set when the error is inside the settle band (the axis then only stops its
// rotation). An axis without usable thrust (alpha not positive) gets 0.
double AxisLevel(double e, double w, double alpha, double lastLevel, bool& fullPulse, bool& settled);

// Body axes of the vessel in global orientation.
struct BodyAxes {
    VECTOR3 X, Y, Z;
};

// Angle errors (about x, y, z) that turn body axis `axis` (0 x, 1 y, 2 z)
// along the unit direction d.
VECTOR3 PointAxisErrors(const VECTOR3& d, int axis, const BodyAxes& b);

// As PointAxisErrors, and rolls about the pointing axis so that `rollAxis`
// lines up with the part of `reference` normal to d. Pairs (2, 1) and (1, 2);
// any other pair, or a reference along d, gives the errors of PointAxisErrors.
VECTOR3 PointAxisRollErrors(const VECTOR3& d, int axis, const VECTOR3& reference, int rollAxis, const BodyAxes& b);

// Direction given in the orbital frame of (r, v) (x along the track, y
// radial, z orbit normal) turned into global orientation, not normalised.
VECTOR3 OrbitalToGlobal(const VECTOR3& direction, const VECTOR3& r, const VECTOR3& v);
