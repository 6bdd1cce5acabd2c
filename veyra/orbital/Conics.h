// Two-body toolkit shared by the guidance programs: times and altitudes of a
// conic, time to reach a radius, universal-variable propagation, the Lambert
// problem and the surface-to-global rotation. Everything here is pure: the
// record methods (AutopilotRecord) look up mu, R and the vessel and call these.
//
// Units: metres, seconds, radians; mu in m^3/s^2. Vectors relative to the
// body's centre in the host's global orientation.
#pragma once

#include "VantorTypes.h"

// Times and altitudes of the conic through (r, v).
struct ConicTimes {
    double period = 0;           // s; 0 for an open conic
    double apoapsisAlt = 0;      // m above R; 0 for an open conic
    double timeToApoapsis = 0;   // s; 0 for an open conic
    double periapsisAlt = 0;     // m above R
    double timeToPeriapsis = 0;  // s; negative once past periapsis on an open conic
};

// Below this eccentricity an orbit counts as circular: the anomaly is measured
// from the current position, so the vessel is at periapsis now.
constexpr double CIRCULAR_ECCENTRICITY = 1e-9;

// C(z) and S(z) of the universal variable formulation.
void Stumpff(double z, double& C, double& S);

// Solves the universal Kepler equation of the conic (r0, u0) with semi-major
// axis a (negative for a hyperbola, infinite for a parabola) for time t:
// x in is the start, x and z = x^2/a out. Newton's method inside a bracket
// of the root, with bisection when a step would leave it. Returns false when
// it did not converge (x then holds the last iterate) or the input is not usable.
[[nodiscard]] bool SolveUniversalX(double& x, double& z, const VECTOR3& r0, const VECTOR3& u0, double a, double t,
                                   double sqrtMu);

// Position and velocity after time t (may be negative) on the conic of
// (r0, u0): ellipses of any eccentricity, parabolas and hyperbolas, any
// time. Returns false when there is no answer to give (a zero or non-finite
// state, mu <= 0, a non-finite time, an arc so long that it overflows) or
// the solve did not converge; r and v are then r0 and u0, never a wrong state.
[[nodiscard]] bool PropagateConic(const VECTOR3& r0, const VECTOR3& u0, double mu, double t, VECTOR3& r, VECTOR3& v);

// Velocities that join r1 to r2 in time t the short way (transfer angle at
// most pi), on a single revolution: every such problem has one answer, and
// the solver finds it. Returns false, with v1 and v2 zero, when the geometry
// has no solution (a zero position, opposite positions, t <= 0, mu <= 0,
// non-finite input), the time was not matched to 1e-9 of it or no double
// velocity flies it that well (far-reaching arcs close to a full revolution).
// Near 180 degrees the transfer plane rests on the small r1 x r2: ill-conditioned.
[[nodiscard]] bool LambertVelocities(const VECTOR3& r1, const VECTOR3& r2, double t, double mu, VECTOR3& v1,
                                     VECTOR3& v2);

// OrbitTimes of (r, v) around a body of gravitational parameter mu and radius R.
// Never returns NaN: degenerate input gives zeros.
ConicTimes OrbitTimes(const VECTOR3& r, const VECTOR3& v, double mu, double R);

// Time from now until the conic of (r, v) next passes the distance rho from the
// centre, or -1 when it never does.
double TimeToRadius(const VECTOR3& r, const VECTOR3& v, double mu, double rho);

// Time from now until the conic of (r, v) has turned through `angle` (rad,
// 0 ... 2 pi) in its direction of motion, or -1 when it never does (an open
// conic leaves along its asymptote first) or the input is not usable.
double TimeToAngle(const VECTOR3& r, const VECTOR3& v, double mu, double angle);

// Surface point (latitude, longitude, radius) of a body with obliquity eps, axis
// longitude theta and rotation angle omega, as a vector in global orientation.
VECTOR3 EquToGlobal(double lat, double lng, double radius, double eps, double theta, double omega);
