// Planning pieces of the orbit adjustment: the present orbit from its
// apsides (also exactly circular), the anomaly at a radius the orbit does
// not reach, the delay of the single burn, the crossing of two orbits, the
// velocity on the new orbit and the burn length without thrust.
#include <gtest/gtest.h>

#include <cmath>

#include "orbital/Conics.h"
#include "orbital/OrbitAdjust.h"

namespace {

constexpr double kMu = 4.9028e12;  // the Moon, m^3/s^2
constexpr double kR = 1737400;     // m
constexpr double kPi = 3.14159265358979;
constexpr double kRad = kPi / 180;

ApsisOrbit Present(double A, double P, double rLength, double rDotV) {
    ApsisOrbit o;
    EXPECT_TRUE(ApsisOrbitOf(A, P, kR, rLength, rDotV, kMu, o));
    return o;
}

TEST(AdjustPlanning, ExactlyCircularPresentOrbitHasItsPeriapsisAtTheVessel) {
    const ApsisOrbit o = Present(100e3, 100e3, kR + 100e3, 0.0);
    EXPECT_TRUE(o.circular);
    EXPECT_EQ(o.e, 0.0);
    EXPECT_EQ(o.nu, 0.0);
    // Next periapsis one period away; the times are those of uniform motion
    // (1e-6 s: rounding of a 7000 s period).
    EXPECT_NEAR(o.timeToPeriapsis, o.period, 1e-6);
    EXPECT_NEAR(TimeAhead(o, 90 * kRad, kMu), o.period / 4, 1e-6);
    EXPECT_EQ(AnomalyAtRadius(o, kR + 150e3), 0.0);
}

TEST(AdjustPlanning, PresentAnomalyAndTimesOfAnEllipse) {
    // 150 x 60 km; the vessel at the mean radius, once climbing, once descending.
    const double rMean = kR + 105e3;
    const ApsisOrbit up = Present(150e3, 60e3, rMean, 1.0);
    const ApsisOrbit down = Present(150e3, 60e3, rMean, -1.0);
    EXPECT_GT(up.nu, 0);
    EXPECT_NEAR(down.nu, -up.nu, 1e-12);
    // Climbing: the periapsis is behind, so it comes more than half an orbit on.
    EXPECT_GT(up.timeToPeriapsis, up.period / 2);
    EXPECT_LT(down.timeToPeriapsis, down.period / 2);
    // Both times add to one period (mirror points); rounding only.
    EXPECT_NEAR(up.timeToPeriapsis + down.timeToPeriapsis, up.period, 1e-6);
}

TEST(AdjustPlanning, RadiusOutsideTheOrbitGivesTheNearestApsis) {
    const ApsisOrbit o = Present(110e3, 90e3, kR + 100e3, 1.0);
    struct Case {
        double radius, anomaly;
    };
    const Case cases[] = {
        {kR + 110.5e3, kPi},  // above the apoapsis: the apoapsis
        {kR + 80e3, 0.0},     // below the periapsis: the periapsis
        {kR + 110e3, kPi},    // exactly the apoapsis
    };
    for (const Case& c : cases) {
        const double nu = AnomalyAtRadius(o, c.radius);
        ASSERT_TRUE(std::isfinite(nu));
        // acos near +-1 loses half the digits: 1e-6 rad.
        EXPECT_NEAR(nu, c.anomaly, 1e-6) << c.radius;
    }
    // Inside the range: the radius is met there (1 mm on 1.8e6 m).
    const double nu = AnomalyAtRadius(o, kR + 100e3);
    EXPECT_NEAR(o.p / (1 + o.e * std::cos(nu)), kR + 100e3, 1e-3);
}

TEST(AdjustPlanning, CircularBurnDelayTakesTheNextPointAtLeastTheLeadAhead) {
    const ApsisOrbit o0 = Present(150e3, 60e3, kR + 60e3, 0.0);  // at periapsis
    const double T = o0.period;
    const double tc = T / 5;  // a point a fifth of an orbit after periapsis
    struct Case {
        const char* name;
        double timeToPeriapsis, tNu, expected;
    };
    const Case cases[] = {
        // Just after periapsis, well before the outbound point.
        {"outbound before the point", T - 100, 100, tc - 100},
        // Just before the outbound point: too close, so the inbound one.
        {"outbound just before", T - tc + 50, tc - 50, T - tc + 50 - tc},
        // After the outbound point: the inbound one.
        {"after the outbound point", T / 2, T / 2, T / 2 - tc},
        // Between the inbound point and periapsis: the outbound one next.
        {"inbound past the point", 300, 300, 300 + tc},
    };
    for (const Case& c : cases) {
        ApsisOrbit o = o0;
        o.timeToPeriapsis = c.timeToPeriapsis;
        const double tb = CircularBurnDelay(o, tc, c.tNu, 120);
        EXPECT_NEAR(tb, c.expected, 1e-6) << c.name;
        EXPECT_GE(tb, 120) << c.name;
    }
}

TEST(AdjustPlanning, CrossingOfTwoEqualEllipsesTurnedByThirtyDegrees) {
    const ApsisOrbit o = Present(150e3, 60e3, kR + 60e3, 0.0);  // at periapsis, nu = 0
    const NewOrbit next = NewOrbitOf(kR + 150e3, kR + 60e3, 30 * kRad);
    double x = 0;
    ASSERT_TRUE(FindCrossing(o, next, o.nu, kR + 60e3, x));
    // Equal radii where cos x = cos(x + 30): x = 165 degrees ahead (the
    // other one, -15, is behind); the halving stops at 1 mm of radius.
    EXPECT_NEAR(x / kRad, 165.0, 1e-3);
    EXPECT_NEAR(o.p / (1 + o.e * std::cos(x)), NewRadiusAt(next, x), 1e-3);
    // Searching on from just past it finds the other one a turn later.
    double y = 0;
    ASSERT_TRUE(FindCrossing(o, next, x + 1e-6, o.p / (1 + o.e * std::cos(x + 1e-6)), y));
    EXPECT_NEAR(y / kRad, 345.0, 1e-3);
}

TEST(AdjustPlanning, NoCrossingWhenTheNewOrbitLiesInside) {
    const ApsisOrbit o = Present(150e3, 60e3, kR + 60e3, 0.0);
    const NewOrbit inside = NewOrbitOf(kR + 50e3, kR + 40e3, 0.0);
    double x = 0;
    EXPECT_FALSE(FindCrossing(o, inside, 0.0, kR + 60e3, x));
}

TEST(AdjustPlanning, VelocityAtTheCrossingPutsTheVesselOnTheNewOrbit) {
    // The vessel at radius r on some orbit; the new orbit 150 x 60 km met
    // there at new anomaly nu: the velocity handed out must give that orbit.
    const NewOrbit next = NewOrbitOf(kR + 150e3, kR + 60e3, 0.0);
    for (double nuDeg : {40.0, 165.0, 250.0}) {
        const double nu = nuDeg * kRad;
        const double r = next.p / (1 + next.e * std::cos(nu));
        const VECTOR3 r1 = {r, 0, 0};
        const VECTOR3 u1 = {0, 0, 1600};  // any velocity in the plane
        const VECTOR3 v = NewOrbitVelocity(next, nu, r1, u1, kMu);
        const ConicTimes t = OrbitTimes(r1, v, kMu, kR);
        // Rounding of the conic's apsides from state vectors: 1 m.
        EXPECT_NEAR(t.apoapsisAlt, 150e3, 1.0) << nuDeg;
        EXPECT_NEAR(t.periapsisAlt, 60e3, 1.0) << nuDeg;
        EXPECT_NEAR(TrueAnomalyOf(r1, v, kMu), nuDeg > 180 ? nu - 2 * kPi : nu, 1e-6) << nuDeg;
    }
}

TEST(AdjustPlanning, BurnTimeNeedsThrustMassAndAFiniteDeltaV) {
    struct Case {
        const char* name;
        double dv, m, F, ce;
        bool ok;
        double time;
    };
    const double rocket = (1 - std::exp(-20.0 / 4400)) * 17000 / (60000.0 / 4400);
    const Case cases[] = {
        {"rocket equation", 20, 17000, 60000, 4400, true, rocket},
        {"no exhaust speed: constant mass", 20, 17000, 60000, 0, true, 17000 * 20 / 60000.0},
        {"no thrust", 20, 17000, 0, 4400, false, 0},
        {"no mass", 20, 0, 60000, 4400, false, 0},
        {"delta-v not a number", std::nan(""), 17000, 60000, 4400, false, 0},
        {"infinite delta-v", INFINITY, 17000, 60000, 4400, false, 0},
        {"no burn", 0, 17000, 60000, 4400, true, 0},
    };
    for (const Case& c : cases) {
        double time = -1;
        EXPECT_EQ(FullThrustBurnTime(c.dv, c.m, c.F, c.ce, time), c.ok) << c.name;
        EXPECT_NEAR(time, c.time, 1e-9) << c.name;
    }
}

}  // namespace
