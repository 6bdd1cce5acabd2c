// The rotating surface of the reference body: axes at a future time, surface
// points, the ground point under a position, ground velocity and burn times.
#include <cmath>

#include "Orbit.h"

RotatingBody RotatingBody::FromHost(OBJHANDLE body) {
    RotatingBody b;
    b.obliquity = vapiGetPlanetObliquity(body);
    b.theta = vapiGetPlanetTheta(body);
    b.rotation = vapiGetPlanetCurrentRotation(body);
    b.period = vapiGetPlanetPeriod(body);
    b.radius = vapiGetSize(body);
    return b;
}

void PlanetAxes(double obliquity, double theta, double rotation, double period, double days, VECTOR3& A, VECTOR3& M) {
    // N: the equator's ascending node on the ecliptic; A: the rotation axis,
    // tilted by the obliquity away from (0, -1, 0).
    VECTOR3 N{std::cos(theta), 0, std::sin(theta)};
    A = VECTOR3{std::sin(obliquity) * std::sin(theta), -std::cos(obliquity), -std::sin(obliquity) * std::cos(theta)};
    // A body without a rotation period keeps its present angle.
    double turned = (period != 0) ? PI2 * days * DAY / period : 0;
    double phi = Limit(turned + rotation);
    M = N * std::cos(phi) + Unit(Cross(A, N)) * std::sin(phi);
}

void PlanetAxes(const RotatingBody& body, double days, VECTOR3& A, VECTOR3& M) {
    PlanetAxes(body.obliquity, body.theta, body.rotation, body.period, days, A, M);
}

VECTOR3 SurfacePoint(const VECTOR3& A, const VECTOR3& M, double lng, double lat) {
    VECTOR3 E = Unit(Cross(A, M));
    return Unit(Unit(M) * (std::cos(lat) * std::cos(lng)) + E * (std::cos(lat) * std::sin(lng)) -
                Unit(A) * std::sin(lat));
}

void GroundPoint(const VECTOR3& x, const VECTOR3& A, const VECTOR3& M, double& lng, double& lat) {
    lng = AngleAround(x, M, A);
    if (lng > PI) lng -= PI2;
    lat = -std::asin(Dot(x, A) / (Length(x) * Length(A)));
}

VECTOR3 GroundVelocity(OBJHANDLE body, VESSEL* vessel) {
    RotatingBody b = RotatingBody::FromHost(body);
    VECTOR3 A{}, M{};
    PlanetAxes(b, 0, A, M);
    VECTOR3 r{}, v{};
    vessel->GetRelativePos(body, r);
    vessel->GetRelativeVel(body, v);
    VECTOR3 vSurface = v * (b.radius / Length(r));
    double surfaceSpeed = (b.period != 0) ? std::cos(AngleBetween(A, r) - PI / 2) * PI2 * b.radius / b.period : 0;
    return Unit(Cross(A, r)) * surfaceSpeed - vSurface;
}

double BurnTime(double dv, double isp, double mass, double thrust) {
    if (dv == 0) return 0;
    if (!(thrust > 0) || !(isp > 0)) return NAN;
    return (1 - std::exp(-dv / isp)) * mass * isp / thrust;
}

double BurnTime(double dv, VESSEL* vessel) {
    if (!vessel) return NAN;
    return BurnTime(dv, vessel->GetISP(), vessel->GetMass(), vessel->GetMaxThrust(ENGINE_MAIN));
}
