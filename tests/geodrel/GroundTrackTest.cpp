// Surface geometry against the host's rotation formula, the closest-passage
// search against a brute-force scan, and the de-orbit solution.
#include <gtest/gtest.h>

#include <cmath>

#include "GeodrelMFD.h"

namespace {

constexpr double MU_EARTH = 3.986004418e14;
constexpr double R_EARTH = 6371e3;

// The host's body rotation: a body point (cos lat cos lng, sin lat, cos lat sin lng)
// goes to global as P * Q * p.
VECTOR3 HostSurfaceDirection(double eps, double theta, double omega, double lng, double lat) {
    MATRIX3 P{std::cos(theta),
              -std::sin(theta) * std::sin(eps),
              -std::sin(theta) * std::cos(eps),
              0,
              std::cos(eps),
              -std::sin(eps),
              std::sin(theta),
              std::cos(theta) * std::sin(eps),
              std::cos(theta) * std::cos(eps)};
    MATRIX3 Q{std::cos(omega), 0, -std::sin(omega), 0, 1, 0, std::sin(omega), 0, std::cos(omega)};
    VECTOR3 p{std::cos(lat) * std::cos(lng), std::sin(lat), std::cos(lat) * std::sin(lng)};
    return Mul(Mul(P, Q), p);
}

struct AxesCase {
    double epsDeg, thetaDeg, rotDeg, period, days;
};

TEST(SurfaceGeometry, PlanetAxesAndSurfacePointFollowTheHostRotation) {
    const AxesCase cases[] = {
        {23.44, 0, 0, 86164.1, 0},      {23.44, 30, 100, 86164.1, 0.3}, {6.68, 250, 10, 2360591.5, 2.5},
        {177.4, 40, 200, -20997360, 1}, {0, 0, 0, 86400, 0.25},
    };
    const double points[][2] = {{0, 0}, {45, 30}, {-120, -60}, {179, 89}};
    for (const AxesCase& c : cases) {
        VECTOR3 A{}, M{};
        PlanetAxes(c.epsDeg * RAD, c.thetaDeg * RAD, c.rotDeg * RAD, c.period, c.days, A, M);
        double omega = c.rotDeg * RAD + 2 * M_PI * c.days * 86400 / c.period;
        // The axis points to the south pole of a body that turns prograde.
        EXPECT_NEAR(Length(A + HostSurfaceDirection(c.epsDeg * RAD, c.thetaDeg * RAD, omega, 0, PI / 2)), 0, 1e-12);
        for (const auto& pt : points) {
            VECTOR3 mine = SurfacePoint(A, M, pt[0] * RAD, pt[1] * RAD);
            VECTOR3 host = HostSurfaceDirection(c.epsDeg * RAD, c.thetaDeg * RAD, omega, pt[0] * RAD, pt[1] * RAD);
            // Unit vectors; rounding of the rotation angle over days of spin.
            EXPECT_NEAR(Length(mine - host), 0, 1e-9) << "eps " << c.epsDeg << " lng " << pt[0];
            double lng = 0, lat = 0;
            GroundPoint(host * 6.4e6, A, M, lng, lat);
            EXPECT_NEAR(lng, pt[0] * RAD, 1e-9);
            EXPECT_NEAR(lat, pt[1] * RAD, 1e-9);
        }
    }
}

TEST(SurfaceGeometry, BodyWithoutRotationPeriodKeepsItsAngle) {
    VECTOR3 A{}, M{}, A0{}, M0{};
    PlanetAxes(0.1, 0.2, 0.3, 0, 5, A, M);
    PlanetAxes(0.1, 0.2, 0.3, 86400, 0, A0, M0);
    EXPECT_NEAR(Length(M - M0), 0, 1e-15);
}

TEST(SurfaceGeometry, BurnTime) {
    // Rocket equation: 1 - exp(-dv/c) of the mass is burnt at F/c kg/s.
    EXPECT_EQ(BurnTime(0, 3000, 10000, 20000), 0);
    EXPECT_NEAR(BurnTime(100, 3000, 10000, 20000), (1 - std::exp(-100.0 / 3000)) * 10000 * 3000 / 20000, 1e-12);
    // No main thrust: no burn time, and no division by zero.
    EXPECT_TRUE(std::isnan(BurnTime(100, 3000, 10000, 0)));
    EXPECT_TRUE(std::isnan(BurnTime(100, 0, 10000, 20000)));
    EXPECT_EQ(FormatValue(BurnTime(100, 3000, 10000, 0)), "n/a");
}

// ---------------------------------------------------------------------------
// Closest passage

RotatingBody Earth() {
    RotatingBody b;
    b.obliquity = 23.44 * RAD;
    b.theta = 0;
    b.rotation = 1.0;
    b.period = 86164.1;
    b.radius = R_EARTH;
    return b;
}

Orbit CircularOrbit(double radius, double incDeg, double lanDeg, double uDeg) {
    // Inclined against the body's equator: build it in the equator frame of
    // Earth() (axis longitude 0: the equator's node is +x, tilted by the obliquity).
    double eps = 23.44 * RAD;
    VECTOR3 xAxis{1, 0, 0};
    VECTOR3 north{0, std::cos(eps), std::sin(eps)};  // -A of Earth()
    VECTOR3 zAxis = Cross(north, xAxis) * -1.0;      // completes east-up-north: x, north, z
    // zAxis: 90 degrees east of x in the equator.
    double lan = lanDeg * RAD, inc = incDeg * RAD, u = uDeg * RAD;
    VECTOR3 node = xAxis * std::cos(lan) + zAxis * std::sin(lan);
    VECTOR3 ahead = (xAxis * -std::sin(lan) + zAxis * std::cos(lan)) * std::cos(inc) + north * std::sin(inc);
    double speed = std::sqrt(MU_EARTH / radius);
    VECTOR3 r = (node * std::cos(u) + ahead * std::sin(u)) * radius;
    VECTOR3 v = (node * -std::sin(u) + ahead * std::cos(u)) * speed;
    Orbit orbit;
    orbit.SetFromState(r, v, MU_EARTH, true);
    return orbit;
}

// Ground distance (rad) from the sub-orbit point to the rotating target at time t,
// propagating the circular orbit by its mean motion.
double GroundAngleAt(const RotatingBody& b, const Orbit& orbit, double lng, double lat, double t) {
    VECTOR3 A{}, M{};
    PlanetAxes(b, t / 86400, A, M);
    VECTOR3 p = orbit.PositionAtTrL(orbit.trl + orbit.MeanMotion() * t);
    return AngleBetween(p, SurfacePoint(A, M, lng, lat));
}

TEST(ClosestPassage, MatchesABruteForceScan) {
    RotatingBody b = Earth();
    Orbit orbit = CircularOrbit(R_EARTH + 400e3, 51.6, 30, 0);
    // A target the coming revolutions pass near.
    double lng = 0, lat = 0;
    {
        VECTOR3 A{}, M{};
        PlanetAxes(b, 1500.0 / 86400, A, M);
        VECTOR3 p = orbit.PositionAtTrL(orbit.trl + orbit.MeanMotion() * 1500);
        GroundPoint(p, A, M, lng, lat);
        lng += 1.5 * RAD;  // 1.5 degrees east of the track
    }
    double start = orbit.trl;
    for (int k = 0; k < 4; ++k) {
        double d = 0, t = 0, h = 0, end = 0;
        bool found = ClosestPassage(b, orbit, lng, lat, start, d, t, h, end);
        start = end + PI / 2;
        if (!found) continue;
        // Brute force: the local minimum of the ground angle around t, 0.1 s grid.
        double bestT = t, bestD = 1e9;
        for (double s = t - 300; s <= t + 300; s += 0.1) {
            double g = GroundAngleAt(b, orbit, lng, lat, s);
            if (g < bestD) {
                bestD = g;
                bestT = s;
            }
        }
        // The search uses the in-plane ground speed, not the exact range
        // derivative: seconds in time and tens of metres on the ground.
        EXPECT_NEAR(t, bestT, 3.0) << "pass " << k;
        EXPECT_NEAR(d * R_EARTH, bestD * R_EARTH, 100.0) << "pass " << k;
        EXPECT_LT(d, 90 * RAD);
    }
}

TEST(ClosestPassage, SearchWithoutAMinimumGivesZerosAndSkipsARevolution) {
    // A target that is no point (latitude not a number) never shows a minimum.
    RotatingBody b = Earth();
    Orbit orbit = CircularOrbit(R_EARTH + 400e3, 51.6, 0, 0);
    double d = 1, t = 1, h = 1, end = 0;
    EXPECT_FALSE(ClosestPassage(b, orbit, 0, NAN, 1.0, d, t, h, end));
    EXPECT_EQ(d, 0);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(h, 0);
    // The next search (end + pi/2) starts one revolution after this one.
    EXPECT_DOUBLE_EQ(end + PI / 2, 1.0 + PI2);
}

TEST(Crossings, OutOfReachNorthAndSouth) {
    EXPECT_TRUE(LatitudeOutOfReach(0.1 * RAD, 0.05 * RAD));
    EXPECT_TRUE(LatitudeOutOfReach(-60 * RAD, 51.6 * RAD));
    EXPECT_FALSE(LatitudeOutOfReach(-50 * RAD, 51.6 * RAD));
    // A retrograde orbit reaches 180 - inclination.
    EXPECT_TRUE(LatitudeOutOfReach(60 * RAD, 130 * RAD));
    EXPECT_FALSE(LatitudeOutOfReach(49 * RAD, 130 * RAD));
}

// ---------------------------------------------------------------------------
// De-orbit

TEST(Deorbit, WorkedExample) {
    double mu = 3.986e14, r0 = 6571e3, rE = 6411e3;
    double arc = 0, vApo = 0;
    DeorbitSolve(mu, r0, rE, 2 * RAD, arc, vApo);
    // The figures are given to 5 digits.
    EXPECT_NEAR(vApo, 7644.1, 0.05);
    EXPECT_NEAR(arc * DEG, 69.77, 0.005);
    EXPECT_NEAR(std::sqrt(mu / r0) - vApo, 144.4, 0.05);
    // Independently: the ellipse with that apoapsis speed meets rE at 2 degrees,
    // and has a = 6338.1 km, e' = 0.03674.
    double a = 1 / (2 / r0 - vApo * vApo / mu);
    EXPECT_NEAR(a, 6338.1e3, 50);
    EXPECT_NEAR(r0 / a - 1, 0.03674, 5e-6);
    double h = r0 * vApo;
    double vE = std::sqrt(2 * mu / rE - mu / a);
    EXPECT_NEAR(std::acos(h / (rE * vE)) * DEG, 2.0, 1e-9);
}

TEST(Deorbit, BurnPointLiesBeforeTheBestPass) {
    SyncState state;
    state.bestTrL = 100 * RAD;
    SyncUpdate u;
    u.planet.radius = 6371e3;
    double speed = std::sqrt(3.986e14 / 6571e3);
    u.ship.SetFromState({6571e3, 0, 0}, {0, 0, speed}, 3.986e14, true);
    DeorbitResult d = ComputeDeorbit(state, u);
    EXPECT_NEAR(d.dv, 144.4, 0.05);
    // 72.77 degrees before: anticipation 3 + arc 69.77.
    EXPECT_NEAR(state.deorbitTrL * DEG, 100 - 72.77, 0.005);
    EXPECT_TRUE(std::isnan(d.burnTime));  // no vessel, no engine
}

TEST(Deorbit, ShallowEntryIsHohmannLike) {
    double arc = 0, vApo = 0;
    DeorbitSolve(3.986e14, 6571e3, 6411e3, 0, arc, vApo);
    EXPECT_DOUBLE_EQ(arc, PI);
    EXPECT_NEAR(vApo, std::sqrt(2 * 3.986e14 / 6571e3 - 3.986e14 / ((6571e3 + 6411e3) / 2)), 1e-9);
}

TEST(Deorbit, ImpossibleEllipsesAreNotNumbers) {
    double arc = 0, vApo = 0;
    // Entry interface above the orbit.
    DeorbitSolve(3.986e14, 6571e3, 6700e3, 2 * RAD, arc, vApo);
    EXPECT_TRUE(std::isnan(arc));
    EXPECT_TRUE(std::isnan(vApo));
    // Entry interface at the orbit's own radius.
    DeorbitSolve(3.986e14, 6571e3, 6571e3, 2 * RAD, arc, vApo);
    EXPECT_TRUE(std::isnan(arc));
    EXPECT_EQ(FormatValue(arc * DEG, true), "n/a");
    EXPECT_EQ(FormatValue(std::sqrt(3.986e14 / 6571e3) - vApo), "n/a");
}

}  // namespace
