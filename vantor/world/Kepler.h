// Two-body orbits: exact propagation on the conic with universal variables,
// elements to state, and the figures of an orbit (apsides, inclination).
#pragma once

#include "VantorTypes.h"

namespace vantor {

struct StateVector {
    VECTOR3 rM{};    // position relative to the central body, global orientation
    VECTOR3 vMps{};  // velocity relative to the central body
};

// State after dtS seconds on the conic through (r0, v0) about a body of
// gravitational parameter mu. Exact for any dtS (ellipse, parabola,
// hyperbola, radial fall), to the precision of doubles.
StateVector propagateKepler(const StateVector& s0, double mu, double dtS);

// Orbit elements in a reference frame given by its x axis, its north axis and
// z = the axis 90 degrees east of x. The node is measured from x toward z, i
// from the reference plane (i < pi/2: prograde, the orbit normal r x v then
// points to -north), aop and ta in the direction of motion. e == 1 takes aM as
// the periapsis distance; e > 1 needs aM < 0 or takes |aM|.
StateVector stateFromElements(double mu, double aM, double e, double iRad, double lanRad, double aopRad, double taRad,
                              const VECTOR3& xAxis, const VECTOR3& northAxis, const VECTOR3& zAxis);

// True anomaly of the mean anomaly M on an ellipse of eccentricity e < 1.
double trueAnomalyFromMean(double meanAnomalyRad, double e);

struct OrbitFigures {
    double periapsisM = 0;  // distance from the centre
    double apoapsisM = 0;   // +inf for an open orbit
    double eccentricity = 0;
    double semiMajorAxisM = 0;  // negative for a hyperbola, inf for a parabola
    double periodS = 0;         // +inf for an open orbit
};

OrbitFigures orbitFigures(const StateVector& s, double mu);

// Angle between the orbit plane and the plane whose prograde normal is
// -northAxis: 0 for a prograde equatorial orbit, pi for a retrograde one.
double inclinationAgainst(const StateVector& s, const VECTOR3& northAxis);

}  // namespace vantor
