// Planning pieces of the orbit adjustment and the plane burns: the present
// orbit seen from its apsides, times along it, the crossing with a new
// coplanar orbit, and the length of a burn. All pure; the record methods
// (OrbitAdjustStep, AlignBurnStep) read the vessel and call these.
//
// Units: metres, seconds, radians; mu in m^3/s^2. Anomalies are true
// anomalies, any real value (they are wrapped where it matters).
#pragma once

#include "VantorAPI.h"

// The present orbit as the adjustment sees it: built from its apoapsis and
// periapsis altitudes, with the vessel's true anomaly on it.
struct ApsisOrbit {
    double e = 0;                // eccentricity
    double a = 0;                // semi-major axis, m
    double p = 0;                // semi-latus rectum, m
    double nu = 0;               // true anomaly of the vessel, negative while descending
    double period = 0;           // s
    double timeToPeriapsis = 0;  // s, in (0, period]
    bool circular = false;       // no periapsis of its own: measured from the vessel
};

// Present orbit from apoapsis and periapsis altitudes A and P above a body of
// radius R, the vessel's distance from the centre and the sign of r.v. An
// orbit below CIRCULAR_ECCENTRICITY has its periapsis where the vessel is now
// (anomaly 0, next periapsis one period away), so no anomaly comes from a
// division by a vanishing eccentricity. Returns false (and a zero orbit)
// when the figures give no closed orbit.
bool ApsisOrbitOf(double A, double P, double R, double rLength, double rDotV, double mu, ApsisOrbit& orbit);

// Time from periapsis to anomaly x on the outbound half: x is folded into
// 0..pi first (t(x) of the adjustment).
double OutboundTime(const ApsisOrbit& orbit, double x, double mu);

// Time from periapsis to anomaly x going round the whole orbit: 0..period.
double TimeSincePeriapsis(const ApsisOrbit& orbit, double x, double mu);

// Time from the vessel's present anomaly forward to anomaly x: 0..period.
double TimeAhead(const ApsisOrbit& orbit, double x, double mu);

// Anomaly at which the orbit reaches the distance `radius` on its outbound
// half. A radius the orbit does not reach gives the apsis nearest to it
// (0 below the periapsis, pi above the apoapsis); a circular orbit gives 0.
double AnomalyAtRadius(const ApsisOrbit& orbit, double radius);

// Delay of the single burn onto a nearly circular orbit at the point of
// outbound time tc: the next of the two points at that distance that is at
// least `minLead` ahead (tNu: outbound time of the vessel's anomaly).
double CircularBurnDelay(const ApsisOrbit& orbit, double tc, double tNu, double minLead);

// The new orbit: its apsis distances from the centre and the phase offset
// (its anomaly in any direction is the present one there plus `phase`).
struct NewOrbit {
    double rA = 0, rP = 0;
    double e = 0, a = 0, p = 0;
    double phase = 0;  // rad
};
NewOrbit NewOrbitOf(double rA, double rP, double phase);

// Distance of the new orbit from the centre at present anomaly x.
double NewRadiusAt(const NewOrbit& orbit, double x);

// Next crossing of the two orbits at or after present anomaly `start`, where
// the present radius is `startRadius`: steps of 10 degrees over at most one
// turn, refined by halving to 0.001 m or 32 halvings. Returns false when the
// radii keep their order all the way round.
bool FindCrossing(const ApsisOrbit& present, const NewOrbit& next, double start, double startRadius, double& x);

// Velocity on the new orbit where the vessel at r1 meets it at new anomaly
// nuNew, in the plane of (r1, u1): radial and horizontal parts from the new
// orbit's angular momentum.
VECTOR3 NewOrbitVelocity(const NewOrbit& orbit, double nuNew, const VECTOR3& r1, const VECTOR3& u1, double mu);

// True anomaly of (r, v) from its eccentricity vector, negative while
// descending; 0 for an orbit below CIRCULAR_ECCENTRICITY.
double TrueAnomalyOf(const VECTOR3& r, const VECTOR3& v, double mu);

// Time a burn of `dv` takes at full thrust F for a vessel of mass m with
// exhaust speed ce, by the rocket equation (a ce of 0 counts the mass as
// constant). Returns false, with a time of 0, when no finite burn exists:
// no thrust, no mass, or a dv that is negative or not finite.
bool FullThrustBurnTime(double dv, double m, double F, double ce, double& time);
