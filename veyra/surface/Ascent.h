// The explicit steering law of the powered ascent (state 116).
#pragma once

#include "VantorTypes.h"

// Cross-plane acceleration the law asks for is limited to this, m/s^2.
constexpr double MAX_PLANE_ACCEL = 2.0;

// Accelerations (m/s^2) along the track (x), up (y) and across the plane (z)
// of the explicit law for the time-to-go tgo, the burn's time constant tau
// (mass over mass flow), the wanted burnout state (vertical speed vyT,
// altitude yT) and the present one (altitude y, vertical speed hy, plane
// offset z and its rate vz, horizontal speed hh), with thrust acceleration A,
// gravity g and the body's radius R. Not finite when the terms are not.
VECTOR3 ExplicitAccel(double tgo, double tau, double vyT, double yT, double y, double hy, double z, double vz,
                      double hh, double A, double g, double R);
