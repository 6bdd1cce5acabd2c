// Conic orbits about a body and the geometry of its rotating surface.
//
// Vectors are in the host's global frame (y to ecliptic north, ordinary
// cross product), so a prograde orbit's normal and a prograde body's
// rotation axis point to -y. Angles are radians, times seconds.
#pragma once

#include "VantorAPI.h"

// ---------------------------------------------------------------------------
// Constants
constexpr double GRAVITY_CONST = 6.67259e-11;
constexpr double PI = 3.14159265358979;
constexpr double PI2 = 6.28318530717958;
constexpr double AU = 149597870691.0;  // 299792458 x 499.004783806 m
constexpr double RAD = PI / 180.0;     // degrees to radians
constexpr double DEG = 180.0 / PI;     // radians to degrees
constexpr double DAY = 86400.0;
// Distance at which an open orbit is no longer drawn or searched: 50 AU.
constexpr double HYPERBOLIC_LIMIT_DIST = 7479893534550.0;

// ---------------------------------------------------------------------------
// Angles and vectors
// Maps an angle into 0 ... 2 pi (both ends kept as they are).
double Limit(double x);
VECTOR3 SetLength(const VECTOR3& v, double length);
// Angle travelled from `from` to `to` moving forwards (a full turn when they
// are equal); with forward false the remaining part of the turn.
double ForwardAngle(double from, double to, bool forward);
// Angle between two vectors, 0 ... pi (the cosine is clamped).
double AngleBetween(const VECTOR3& a, const VECTOR3& b);
// Angle of x about `axis`, measured from `ref` towards axis x ref, 0 ... 2 pi.
double AngleAround(const VECTOR3& x, const VECTOR3& ref, const VECTOR3& axis);

// ---------------------------------------------------------------------------
// Anomalies
double TrueToEccentric(double tra, double e);
double EccentricToMean(double ecc, double e);
double TrueToMean(double tra, double e);

// ---------------------------------------------------------------------------
// A conic orbit about a body, rebuilt from state vectors on every update.
struct Orbit {
    double a = 0;                        // semi-major axis, m (negative for a hyperbola)
    double e = 0;                        // eccentricity
    double lan = 0;                      // longitude of the ascending node
    double agp = 0;                      // argument of periapsis
    double inc = 0;                      // inclination against the ecliptic (normal from (0, -1, 0))
    double tra = 0;                      // true anomaly
    double trl = 0;                      // true longitude = lpe + tra
    double lpe = 0;                      // longitude of periapsis = lan + agp
    double rad = 0;                      // distance from the body centre, m
    double vel = 0;                      // speed, m/s
    double mu = 0;                       // gravitational parameter, m^3/s^2
    double mna = 0;                      // mean anomaly
    double par = 0;                      // semi-latus rectum, m
    double angMom = 0;                   // specific angular momentum, m^2/s
    double meanMotion = 0;               // rad/s
    VECTOR3 norv{}, majv{}, minv{};      // plane normal, towards periapsis, 90 degrees ahead
    VECTOR3 axisA{}, axisB{}, centre{};  // drawing: semi-axes and centre offset, m
    VECTOR3 screenU{}, screenV{};        // drawing plane
    VECTOR3 position{}, velocity{};      // state vectors the orbit was built from

    Orbit() { SetDefault(); }

    // Circular orbit of 1 AU about a body with mu = 1.327e20.
    void SetDefault();
    // Elements from position and velocity relative to the body.
    void SetFromState(VECTOR3 r, VECTOR3 v, double mu, bool setPlane);
    // Orbit of `object` about `body`; unchanged when either is missing.
    void SetFromHandles(OBJHANDLE object, OBJHANDLE body);
    // Circular orbit at the surface in the body's equator plane, moving with
    // its rotation.
    void SetEquator(OBJHANDLE body);
    // Drawing plane = this orbit's own plane, true longitude 0 to the right.
    void SetOwnPlane();

    bool Valid() const { return a != 0; }
    bool Closed() const { return e < 1; }
    double Period() const;
    double MeanMotion() const;
    double PeDistance() const;
    double RadiusAtTrL(double trl) const;
    VECTOR3 PositionAtTrL(double trl) const;
    // Time until true longitude L is reached: 0 < t <= one period on a closed
    // orbit; on an open one negative for points passed, -1e21 beyond 50 AU.
    double TimeToTrL(double L) const;
    // Time to L or minus the time since L, whichever lies within half a period.
    double SignedTimeToTrL(double L) const;
    // Time until a true longitude counted on past 2 pi (L - trl whole turns ahead).
    double TimeToUnwrappedTrL(double L) const;
    // True longitude of the line where this plane meets the plane of normal q.
    double NodeTrL(const VECTOR3& q) const;
    // True longitude of the projection of x onto this plane.
    double ProjectedTrL(const VECTOR3& x) const;
    // True anomaly at which an open orbit is 50 AU from the body.
    double HyperbolicLimit() const;

private:
    double MeanAtTrL(double L) const;
};

// ---------------------------------------------------------------------------
// The rotating body as the ground track needs it.
struct RotatingBody {
    double obliquity = 0;  // rad
    double theta = 0;      // longitude of the axis, rad
    double rotation = 0;   // rotation angle now, rad
    double period = 0;     // rotation period, s (negative: rotates backwards; 0: none)
    double radius = 0;     // mean radius, m

    // Reads the figures of `body` from the host.
    static RotatingBody FromHost(OBJHANDLE body);
};

// Rotation axis A (to the south pole of a prograde body) and prime-meridian
// direction M, `days` days from now.
void PlanetAxes(double obliquity, double theta, double rotation, double period, double days, VECTOR3& A, VECTOR3& M);
void PlanetAxes(const RotatingBody& body, double days, VECTOR3& A, VECTOR3& M);
// Unit vector to a surface point (east longitude, north latitude).
VECTOR3 SurfacePoint(const VECTOR3& A, const VECTOR3& M, double lng, double lat);
// Longitude (-pi ... pi) and latitude under the position x.
void GroundPoint(const VECTOR3& x, const VECTOR3& A, const VECTOR3& M, double& lng, double& lat);
// Velocity of the surface under the vessel less the vessel's velocity brought
// down to the surface, m/s.
VECTOR3 GroundVelocity(OBJHANDLE body, VESSEL* vessel);
// Burn time of a velocity change with the main engines, s; not a number when
// the vessel has no main thrust or no exhaust speed.
double BurnTime(double dv, VESSEL* vessel);
double BurnTime(double dv, double isp, double mass, double thrust);
