// Orbit from state vectors against orbits built from their elements with an
// independent construction (perifocal frame, Kepler's equation through the
// half-angle formulas), and the time and node questions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Orbit.h"

namespace {

constexpr double MU_EARTH = 3.986004418e14;

struct Elements {
    const char* name;
    double a, e, incDeg, lanDeg, agpDeg, traDeg;
};

// State vectors of an orbit given by its elements, in the host frame: the
// reference plane is x-z, north is +y, longitudes run from +x towards +z and
// a prograde orbit's normal r x v points to -y.
void StateFromElements(const Elements& el, double mu, VECTOR3& r, VECTOR3& v) {
    double lan = el.lanDeg * M_PI / 180, inc = el.incDeg * M_PI / 180;
    double agp = el.agpDeg * M_PI / 180, nu = el.traDeg * M_PI / 180;
    VECTOR3 node{std::cos(lan), 0, std::sin(lan)};
    VECTOR3 ahead{-std::sin(lan) * std::cos(inc), std::sin(inc), std::cos(lan) * std::cos(inc)};
    VECTOR3 P = node * std::cos(agp) + ahead * std::sin(agp);
    VECTOR3 Q = node * -std::sin(agp) + ahead * std::cos(agp);
    double p = el.a * (1 - el.e * el.e);
    double radius = p / (1 + el.e * std::cos(nu));
    r = P * (radius * std::cos(nu)) + Q * (radius * std::sin(nu));
    v = (P * -std::sin(nu) + Q * (el.e + std::cos(nu))) * std::sqrt(mu / p);
}

// Mean anomaly by the half-angle formulas (not the arccosine route of the module).
double MeanAnomaly(double nu, double e) {
    if (e < 1) {
        double E = 2 * std::atan(std::sqrt((1 - e) / (1 + e)) * std::tan(nu / 2));
        return E - e * std::sin(E);
    }
    double H = 2 * std::atanh(std::sqrt((e - 1) / (e + 1)) * std::tan(nu / 2));
    return e * std::sinh(H) - H;
}

double Wrap(double x) {
    x = std::fmod(x, 2 * M_PI);
    return x < 0 ? x + 2 * M_PI : x;
}

// Angles are recovered through acos of unit-vector products of vectors near
// 7e6 m; 1e-7 rad (under a metre along the orbit) covers that rounding.
constexpr double ANGLE_TOL = 1e-7;

class OrbitFromState : public ::testing::TestWithParam<Elements> {};

TEST_P(OrbitFromState, RecoversTheElements) {
    const Elements& el = GetParam();
    VECTOR3 r{}, v{};
    StateFromElements(el, MU_EARTH, r, v);
    Orbit orbit;
    orbit.SetFromState(r, v, MU_EARTH, true);

    // Relative 1e-9: a and e come from squares of speeds of about 7e3 m/s.
    EXPECT_NEAR(orbit.a, el.a, std::fabs(el.a) * 1e-9);
    EXPECT_NEAR(orbit.e, el.e, 1e-9);
    EXPECT_NEAR(orbit.inc, el.incDeg * RAD, ANGLE_TOL);
    EXPECT_NEAR(orbit.rad, Length(r), 1e-6);
    double lan = el.incDeg == 0 ? 0 : el.lanDeg * RAD;
    EXPECT_NEAR(orbit.lan, lan, ANGLE_TOL);
    if (el.e > 0) {
        // In the reference plane the node longitude is folded into agp.
        EXPECT_NEAR(orbit.agp, Wrap((el.agpDeg + (el.incDeg == 0 ? el.lanDeg : 0)) * RAD), ANGLE_TOL);
        EXPECT_NEAR(orbit.tra, Wrap(el.traDeg * RAD), ANGLE_TOL);
    }
    // The true longitude is lan + agp + tra whatever the degenerate cases do.
    double trl = Wrap((el.lanDeg + el.agpDeg + el.traDeg) * RAD);
    EXPECT_NEAR(std::remainder(orbit.trl - trl, PI2), 0, ANGLE_TOL);
    // The position at the current true longitude is the state's own position.
    VECTOR3 back = orbit.PositionAtTrL(orbit.trl);
    EXPECT_NEAR(Length(back - r), 0, Length(r) * 1e-9);
    EXPECT_NEAR(orbit.RadiusAtTrL(orbit.trl), Length(r), Length(r) * 1e-9);
    if (el.e < 1) {
        EXPECT_NEAR(orbit.Period(), 2 * M_PI * std::sqrt(el.a * el.a * el.a / MU_EARTH), 1e-6);
        EXPECT_NEAR(orbit.mna, Wrap(MeanAnomaly(el.traDeg * RAD, el.e)), 1e-7);
    } else {
        // An open orbit counts the mean anomaly from -inf to +inf through periapsis.
        double nu = Wrap(el.traDeg * RAD);
        if (nu > PI) nu -= 2 * M_PI;
        EXPECT_NEAR(orbit.mna, MeanAnomaly(nu, el.e), 1e-7);
    }
}

TEST_P(OrbitFromState, TimeToTrLMatchesKepler) {
    const Elements& el = GetParam();
    VECTOR3 r{}, v{};
    StateFromElements(el, MU_EARTH, r, v);
    Orbit orbit;
    orbit.SetFromState(r, v, MU_EARTH, true);
    double n = std::sqrt(MU_EARTH / std::fabs(el.a * el.a * el.a));
    // 40 degrees of true anomaly ahead: independent time from the mean anomalies.
    double nu0 = el.traDeg * RAD, nu1 = nu0 + 40 * RAD;
    double expected;
    if (el.e < 1)
        expected = Wrap(MeanAnomaly(nu1, el.e) - MeanAnomaly(nu0, el.e)) / n;
    else
        expected = (MeanAnomaly(nu1, el.e) - MeanAnomaly(nu0, el.e)) / n;
    // 1e-6 relative: the anomalies agree to about 1e-9 rad over times of 1e3 s.
    EXPECT_NEAR(orbit.TimeToTrL(orbit.trl + 40 * RAD), expected, expected * 1e-6);
    EXPECT_NEAR(orbit.SignedTimeToTrL(orbit.trl + 40 * RAD), expected, expected * 1e-6);
    // 20 degrees behind: the signed time is the time since.
    double back;
    if (el.e < 1)
        back = -Wrap(MeanAnomaly(nu0, el.e) - MeanAnomaly(nu0 - 20 * RAD, el.e)) / n;
    else
        back = (MeanAnomaly(nu0 - 20 * RAD, el.e) - MeanAnomaly(nu0, el.e)) / n;
    EXPECT_NEAR(orbit.SignedTimeToTrL(orbit.trl - 20 * RAD), back, std::fabs(back) * 1e-6);
    if (el.e < 1) {
        // On a closed orbit a point passed is reached again one period later.
        EXPECT_NEAR(orbit.TimeToTrL(orbit.trl - 20 * RAD), back + orbit.Period(), orbit.Period() * 1e-9);
        EXPECT_EQ(orbit.TimeToTrL(orbit.trl), 0);
        EXPECT_NEAR(orbit.TimeToTrL(orbit.trl - 1e-9), orbit.Period(), 1e-3);
    }
}

const Elements ORBITS[] = {
    {"CircularEquatorial", 6771e3, 0, 0, 0, 0, 30},  {"CircularInclined", 6771e3, 0, 51.6, 40, 0, 100},
    {"Elliptic", 8000e3, 0.1, 28.5, 300, 45, 200},   {"EllipticEquatorial", 9000e3, 0.2, 0, 0, 70, 120},
    {"Retrograde", 7000e3, 0.05, 150, 120, 250, 80}, {"Polar", 6900e3, 0.01, 90, 200, 10, 330},
    {"Hyperbolic", -10000e3, 1.5, 30, 60, 20, 50},   {"HyperbolicInbound", -12000e3, 2.0, 70, 10, 100, -60},
};

INSTANTIATE_TEST_SUITE_P(KnownOrbits, OrbitFromState, ::testing::ValuesIn(ORBITS),
                         [](const ::testing::TestParamInfo<Elements>& info) { return std::string(info.param.name); });

TEST(Orbit, CircularEquatorialHasZeroElementsAndAngleFromX) {
    // Prograde from +x towards +z: the true anomaly is the angle from +x.
    double speed = std::sqrt(MU_EARTH / 7e6);
    double angle = 1.0;
    VECTOR3 r{7e6 * std::cos(angle), 0, 7e6 * std::sin(angle)};
    VECTOR3 v{-speed * std::sin(angle), 0, speed * std::cos(angle)};
    Orbit orbit;
    orbit.SetFromState(r, v, MU_EARTH, true);
    EXPECT_EQ(orbit.e, 0);
    EXPECT_EQ(orbit.inc, 0);
    EXPECT_EQ(orbit.lan, 0);
    EXPECT_EQ(orbit.agp, 0);
    EXPECT_EQ(orbit.majv, (VECTOR3{1, 0, 0}));
    EXPECT_NEAR(orbit.tra, angle, ANGLE_TOL);
}

TEST(Orbit, RetrogradeEquatorialIsNotANumberFree) {
    // The plane normal is exactly +y: the node line is undefined and the
    // x axis stands in for it.
    double speed = std::sqrt(MU_EARTH / 7e6);
    Orbit orbit;
    orbit.SetFromState({7e6, 0, 0}, {0, 0, -speed}, MU_EARTH, true);
    EXPECT_NEAR(orbit.inc, PI, ANGLE_TOL);
    EXPECT_TRUE(std::isfinite(orbit.trl));
    EXPECT_TRUE(std::isfinite(orbit.NodeTrL({0, -1, 0})));
    EXPECT_NEAR(Length(orbit.PositionAtTrL(orbit.trl) - VECTOR3{7e6, 0, 0}), 0, 1e-3);
}

TEST(Orbit, NodeTrLAgainstTheEclipticIsTheAscendingNode) {
    VECTOR3 r{}, v{};
    StateFromElements({"", 7e6, 0.02, 51.6, 80, 30, 10}, MU_EARTH, r, v);
    Orbit orbit;
    orbit.SetFromState(r, v, MU_EARTH, true);
    EXPECT_NEAR(orbit.NodeTrL({0, -1, 0}), 80 * RAD, ANGLE_TOL);
}

// Against a tilted plane the point at the node longitude lies in both planes,
// also for an orbit in the ecliptic, whose true longitudes count from the x
// axis and not from its periapsis.
TEST_P(OrbitFromState, NodeTrLLiesInBothPlanes) {
    VECTOR3 r{}, v{};
    StateFromElements(GetParam(), MU_EARTH, r, v);
    Orbit orbit;
    orbit.SetFromState(r, v, MU_EARTH, true);
    for (const VECTOR3& tilted : {VECTOR3{0.3, -0.9, 0.2}, VECTOR3{-0.5, -0.7, 0.4}}) {
        const VECTOR3 q = Unit(tilted);
        const VECTOR3 p = Unit(orbit.PositionAtTrL(orbit.NodeTrL(q)));
        // The direction is built from unit vectors: 1e-9 covers its rounding.
        EXPECT_NEAR(Dot(p, q), 0, 1e-9);
        EXPECT_NEAR(Dot(p, orbit.norv), 0, 1e-9);
    }
}

TEST(Orbit, TimeToUnwrappedTrLCountsWholeTurns) {
    VECTOR3 r{}, v{};
    StateFromElements({"", 7e6, 0.05, 20, 0, 0, 30}, MU_EARTH, r, v);
    Orbit orbit;
    orbit.SetFromState(r, v, MU_EARTH, true);
    double T = orbit.Period();
    EXPECT_EQ(orbit.TimeToUnwrappedTrL(orbit.trl - 0.1), 0);
    double ahead = orbit.TimeToTrL(orbit.trl + 1.0);
    EXPECT_NEAR(orbit.TimeToUnwrappedTrL(orbit.trl + 1.0), ahead, 1e-6);
    EXPECT_NEAR(orbit.TimeToUnwrappedTrL(orbit.trl + 1.0 + 2 * PI2), ahead + 2 * T, 1e-6);
}

TEST(Orbit, HyperbolicLimitIsAtFiftyAU) {
    VECTOR3 r{}, v{};
    StateFromElements({"", -10000e3, 1.5, 30, 60, 20, 50}, MU_EARTH, r, v);
    Orbit orbit;
    orbit.SetFromState(r, v, MU_EARTH, true);
    double numax = orbit.HyperbolicLimit();
    EXPECT_NEAR(orbit.RadiusAtTrL(orbit.lpe + numax), HYPERBOLIC_LIMIT_DIST, HYPERBOLIC_LIMIT_DIST * 1e-9);
    // Beyond the limit no time is given.
    EXPECT_EQ(orbit.TimeToTrL(orbit.lpe + (numax + PI) / 2 + 0.3), -1e21);
    // A point passed on the way in has a negative time.
    EXPECT_LT(orbit.TimeToTrL(orbit.trl - 10 * RAD), 0);
}

TEST(Orbit, InvalidOrbitHasNoPeriod) {
    Orbit orbit;
    orbit.a = 0;
    EXPECT_EQ(orbit.Period(), 0);
    EXPECT_EQ(orbit.MeanMotion(), 0);
}

TEST(Angles, LimitTable) {
    EXPECT_EQ(Limit(PI2), PI2);
    EXPECT_EQ(Limit(-PI2), PI2);
    EXPECT_DOUBLE_EQ(Limit(7), 7 - PI2);
    EXPECT_DOUBLE_EQ(Limit(-1), PI2 - 1);
    EXPECT_EQ(Limit(0), 0);
    EXPECT_TRUE(std::isnan(Limit(NAN)));
}

TEST(Angles, AngleBetweenParallelIsZero) {
    // The computed cosine of these two parallel vectors rounds above 1.
    VECTOR3 a{0.1, 0.7, 0.3};
    EXPECT_EQ(AngleBetween(a, a * 3.0), 0);
    // acos(-1) is the library's pi, a few 1e-15 from the module's constant.
    EXPECT_NEAR(AngleBetween({1, 0, 0}, {-2, 0, 0}), PI, 1e-14);
}

TEST(Angles, AngleAroundAndForwardAngle) {
    // From +x about -y towards (-y) x (+x) = +z.
    // atan2 uses the library's pi; the module's constant differs by 3e-15.
    EXPECT_NEAR(AngleAround({0, 0, 1}, {1, 0, 0}, {0, -1, 0}), PI / 2, 1e-14);
    EXPECT_NEAR(AngleAround({0, 0, -1}, {1, 0, 0}, {0, -1, 0}), 3 * PI / 2, 1e-14);
    EXPECT_DOUBLE_EQ(ForwardAngle(1, 2, true), 1);
    EXPECT_DOUBLE_EQ(ForwardAngle(2, 1, true), PI2 - 1);
    EXPECT_DOUBLE_EQ(ForwardAngle(1, 1, true), PI2);
    EXPECT_DOUBLE_EQ(ForwardAngle(1, 2, false), PI2 - 1);
}

}  // namespace
