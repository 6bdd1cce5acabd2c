// Laws of the hover and ballistic transfers, without a host: the surface
// geometry, the hover control laws and the boost plan, thrust direction,
// steering and miss cut-off, with the zero ratios real flight never reaches.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "surface/BallisticTransfer.h"
#include "surface/HoverTransfer.h"
#include "surface/TransferGeometry.h"

namespace {

constexpr double kPi = 3.14159265358979;
constexpr double kRad = kPi / 180.0;
constexpr double kMoonRadius = 1737400;
constexpr double kMoonMu = 6.67259e-11 * 7.3477e22;  // m^3/s^2, the module's G times a lunar mass
constexpr double kMoonG = kMoonMu / (kMoonRadius * kMoonRadius);

// --- surface geometry --------------------------------------------------------------

// GreatCircleTo itself is checked against worked figures with the landing
// geometry (LandingGuidanceTest).

TEST(TransferGeometry, FarAndNearAxesAgreeAtTheSwitch) {
    // A destination on the equator at longitude 0, the vessel 8 m south-west
    // of it, flying north-east at 2 m/s; body frame = global frame here.
    const double lngB = 0, latB = 0;
    const double lng = -5.0 / kMoonRadius, lat = -6.0 / kMoonRadius;
    const auto point = [](double lngP, double latP, double rho) {
        return VECTOR3{rho * std::cos(latP) * std::cos(lngP), rho * std::sin(latP),
                       rho * std::cos(latP) * std::sin(lngP)};
    };
    const VECTOR3 S = point(lngB, latB, kMoonRadius);
    const VECTOR3 I = point(-500.0 / kMoonRadius, -600.0 / kMoonRadius, kMoonRadius);  // start on the same line
    const VECTOR3 r = point(lng, lat, kMoonRadius + 110);
    const GreatCircle gc = GreatCircleTo(lng, lat, lngB, latB, kMoonRadius);
    const GreatCircle start = GreatCircleTo(-500.0 / kMoonRadius, -600.0 / kMoonRadius, lngB, latB, kMoonRadius);
    const TransferAxes axes = TransferFrame(r, S, I);
    ASSERT_TRUE(axes.valid);
    const double track = gc.bearing + 0.1;  // slightly right of the line
    const AxisState far = FarAxes(r, S, axes, 2.0, track, gc.bearing);
    const AxisState near = NearAxes(gc.distance, gc.bearing, start.bearing, 2.0, track);
    // Within 0.01 m and 0.01 m/s: the two frames differ by the curvature over
    // 8 m and the 110 m height only.
    EXPECT_NEAR(far.x, near.x, 0.01);
    EXPECT_NEAR(far.z, near.z, 0.01);
    EXPECT_NEAR(far.vx, near.vx, 0.01);
    EXPECT_NEAR(far.vz, near.vz, 0.01);
    EXPECT_LT(far.x, 0);   // before the destination
    EXPECT_LT(far.vz, 0);  // a track right of the line moves towards -z
}

TEST(TransferGeometry, DestinationInLineWithTheStartGivesNoPlaneButTheAzimuthFrameWorks) {
    const VECTOR3 S = {kMoonRadius, 0, 0};
    const TransferAxes none = TransferFrame({kMoonRadius + 110, 0, 0}, S, S);
    EXPECT_FALSE(none.valid);
    EXPECT_EQ(none.downrange, (VECTOR3{0, 0, 0}));
    // At longitude 0 on the equator north is +y and east +z (host frame).
    const TransferAxes east = AzimuthFrame({kMoonRadius, 0, 0}, {0, kMoonRadius, 0}, kPi / 2);
    ASSERT_TRUE(east.valid);
    EXPECT_NEAR(east.downrange.z, 1.0, 1e-12);                                      // rounding only
    EXPECT_FALSE(AzimuthFrame({0, kMoonRadius, 0}, {0, kMoonRadius, 0}, 0).valid);  // at the pole
}

// --- hover laws ------------------------------------------------------------------------

TEST(HoverLaws, TiltLimitByDistance) {
    struct Case {
        double D, tiltDeg;
    };
    for (const Case& c :
         {Case{0, 10}, Case{499.9, 10}, Case{500, 20}, Case{9999, 20}, Case{10000, 30}, Case{4e5, 30}}) {
        EXPECT_NEAR(HoverTiltLimit(c.D), c.tiltDeg * kRad, 1e-12) << c.D;  // exact constants
    }
}

// Flies one axis under a control law, x'' = law(x, x'), with 1 ms steps
// (semi-implicit Euler; the laws change over seconds, so the step adds
// errors of millimetres only) and keeps the extremes of x on the way.
struct AxisRun {
    double x, v, lowest, highest;
};
template <typename Law>
AxisRun FlyAxis(Law law, double x, double v, double seconds) {
    AxisRun run{x, v, x, x};
    for (int i = 0; i < static_cast<int>(seconds * 1000); ++i) {
        run.v += law(run.x, run.v) * 1e-3;
        run.x += run.v * 1e-3;
        run.lowest = std::fmin(run.lowest, run.x);
        run.highest = std::fmax(run.highest, run.x);
    }
    return run;
}

// The cross-range law brings a vessel that is off the line, or closing on
// it, back onto it within a minute, overshooting by under 5 % of the start;
// one drifting away has the drift stopped. Expected figures are of the
// closed loop (for the closing branch a damped oscillator with a 7.7 s decay
// time), not of the law's terms.
TEST(HoverLaws, CrossRangeBringsTheVesselToTheLineOrStopsItsDrift) {
    struct Case {
        const char* name;
        double z, vz;
        double endWithin;     // |z| after 60 s, m
        double farthestAway;  // largest |z| on the start's side, m
    };
    const std::vector<Case> cases = {
        {"off the line at rest", 10, 0, 0.5, 10},
        {"closing", 10, -1, 0.7, 10},
        {"closing from the other side", -10, 1, 0.7, 10},
        // Moving away: the drift is damped, the vessel stops short of
        // vz / 0.13 further out (7.7 m for 1 m/s) and is not pushed back.
        {"drifting off the line", 0, 1, 7.7, 7.7},
        {"moving away", 10, 1, 17.7, 17.7},
    };
    for (const Case& c : cases) {
        const AxisRun run = FlyAxis(HoverCrossRangeAccel, c.z, c.vz, 60);
        // Margin 0.1 m: the 1 ms Euler steps and the rounding of the figures.
        EXPECT_LT(std::fabs(run.x), c.endWithin + 0.1) << c.name;
        EXPECT_LT(std::fabs(run.v), 0.01) << c.name;
        const double away = c.z + c.vz >= 0 ? run.highest : -run.lowest;
        EXPECT_LT(away, c.farthestAway + 0.1) << c.name;
        const double overshoot = c.z + c.vz >= 0 ? -run.lowest : run.highest;
        EXPECT_LT(overshoot, 0.05 * std::fabs(c.z) + 0.1) << c.name;
    }
    // On the line at rest nothing is commanded; off it at rest (z / vz would
    // divide by 0) the push is towards the line.
    EXPECT_EQ(HoverCrossRangeAccel(0, 0), 0.0);
    EXPECT_LT(HoverCrossRangeAccel(10, 0), 0.0);
    EXPECT_GT(HoverCrossRangeAccel(-10, 0), 0.0);
}

TEST(HoverLaws, AccelerationPhaseWantsNoSpeedAtTheDestination) {
    const double alpha = 20 * kRad;
    EXPECT_EQ(HoverAccelerateAccel(0, 0, kMoonG, alpha), 0.0);  // wanted speed 0: no division
    EXPECT_NEAR(HoverAccelerateAccel(3000, 0, kMoonG, alpha), std::sin(alpha) * kMoonG, 1e-12);
    EXPECT_LT(HoverAccelerateAccel(3000, 50, kMoonG, alpha), 0);  // faster than wanted
    // Braking starts at the wanted speed, or past the destination when the
    // tilt cannot stop the vessel; at x = 0 and rest there is no ratio to form.
    EXPECT_TRUE(HoverStartBraking(3000, 41, kMoonG, alpha, -3000, 41));
    EXPECT_FALSE(HoverStartBraking(3000, 10, kMoonG, alpha, -3000, 10));
    EXPECT_TRUE(HoverStartBraking(3000, 10, kMoonG, alpha, 5, 10));
    EXPECT_FALSE(HoverStartBraking(3000, 0, kMoonG, alpha, 0, 0));
}

// The braking law stops a vessel approaching from either side at the
// destination, passing it by under 0.4 m (the law takes distances under
// 0.1 m as 0.1 m, so the last centimetres per second carry the vessel up to
// 0.3 m on), and turns back one moving away. Figures are of the closed loop:
// braking 1.4 times harder than a constant stop makes the speed fall as
// |x|^0.7, so the vessel arrives at rest in finite time.
TEST(HoverLaws, BrakingStopsTheVesselAtTheDestination) {
    struct Case {
        const char* name;
        double x, vx, seconds;
    };
    const std::vector<Case> cases = {
        {"before, approaching", -100, 10, 120},
        {"past, coming back", 100, -10, 120},
        {"close, slow", -0.5, 0.3, 60},
        {"far, fast", -3000, 41, 1200},
    };
    for (const Case& c : cases) {
        const AxisRun run = FlyAxis(HoverBrakeAccel, c.x, c.vx, c.seconds);
        EXPECT_LT(std::fabs(run.x), 0.4) << c.name;
        EXPECT_LT(std::fabs(run.v), 0.01) << c.name;
        const double passed = c.x < 0 ? run.highest : -run.lowest;
        EXPECT_LT(passed, 0.4) << c.name;
    }
    // Moving away on either side: turned back within 30 s, not far beyond
    // where it started (5 m/s against 2.8 m/s^2: 4.5 m).
    for (const double side : {1.0, -1.0}) {
        const AxisRun run = FlyAxis(HoverBrakeAccel, side * 100, side * 5, 30);
        EXPECT_LT(side * run.v, 0) << side;
        EXPECT_LT(side * (side > 0 ? run.highest : run.lowest), 100 + 5) << side;
    }
    // Exactly over the destination while still moving: finite, against the
    // motion (the distance is taken as at least 0.1 m).
    EXPECT_LT(HoverBrakeAccel(0, 0.2), 0.0);
    EXPECT_GT(HoverBrakeAccel(0, -0.2), 0.0);
    EXPECT_TRUE(std::isfinite(HoverBrakeAccel(0, 0.2)));
    EXPECT_EQ(HoverBrakeAccel(0, 0), 0.0);
}

// Flown in closed loop at lunar gravity: the height hold brings a vessel
// 30 m low back to the hover height without a noticeable overshoot (the
// loop is damped, 0.03 m over), and the descent comes down at 3 m/s, then
// slows to touch the ground at about half a metre per second (0.2 m/s
// wanted, plus what the 3 s response lags behind the slowing).
TEST(HoverLaws, HeightHoldAndDescentFlyToTheirGoals) {
    const AxisRun hold =
        FlyAxis([](double y, double v) { return HoverHoldAccel(y, v, kMoonG) - kMoonG; }, HOVER_HEIGHT - 30, 0, 120);
    EXPECT_NEAR(hold.x, HOVER_HEIGHT, 0.01);  // 120 s is 20 decay times
    EXPECT_LT(hold.highest, HOVER_HEIGHT + 0.1);

    double y = 100, v = 0, fastest = 0, seconds = 0;
    while (y > 0 && seconds < 200) {
        v += (HoverDescentAccel(y, v, kMoonG) - kMoonG) * 1e-3;
        y += v * 1e-3;
        seconds += 1e-3;
        fastest = std::fmin(fastest, v);
    }
    // Flown figures 3.02 m/s, 0.51 m/s and 42.4 s; the margins allow for
    // the Euler steps and nothing more.
    EXPECT_GT(fastest, -3.1);
    EXPECT_LT(v, -0.4);
    EXPECT_GT(v, -0.6);
    EXPECT_NEAR(seconds, 42.4, 1.0);
    // From rest high up it never pulls down harder than half gravity.
    EXPECT_NEAR(HoverDescentAccel(100, 0, kMoonG), kMoonG / 2, 1e-12);
}

// Full tilt on Mercury (a 17 t vessel on 83 kN: 1.32 times its weight): the
// downrange share never takes the engine past its limit with the height hold
// and the steering, and when the braking starts the vessel can still stop
// over the destination at what the engine leaves.
TEST(HoverLaws, FullTiltStaysWithinTheEngineAndBrakesInTime) {
    const double g = 3.70, amax = 83000.0 / 17000.0;
    struct Case {
        double ay, az;
    };
    const std::vector<Case> cases = {{g, 0}, {g + 0.5, 0.3}, {g - 0.5, -0.3}, {amax, 0}, {2 * amax, 0}, {0, 0}};
    for (const Case& c : cases) {
        const double side = HoverFullTiltSide(amax, c.ay, c.az);
        EXPECT_GE(side, 0.0) << c.ay;
        if (side > 0) {
            EXPECT_LE(std::sqrt(side * side + c.ay * c.ay + c.az * c.az), amax) << c.ay;
        }
    }
    EXPECT_EQ(HoverFullTiltSide(amax, amax, 0), 0.0);  // the hold takes it all
    EXPECT_EQ(HoverFullTiltSide(amax, 2 * amax, 0), 0.0);
    EXPECT_EQ(HoverFullTiltSide(0, g, 0), 0.0);
    EXPECT_EQ(HoverFullTiltSide(std::nan(""), g, 0), 0.0);

    const double side = HoverFullTiltSide(amax, g, 0);
    for (double x : {-1e3, -5e4, -3e5}) {
        for (double vx = 0; vx < 2000; vx += 5) {
            if (!HoverFullTiltStartBraking(x, vx, side)) continue;
            // First speed that ends the acceleration: a stop within |x|
            // takes under the side acceleration, and so does the braking's
            // first command; not far under it, or the hop is slow.
            EXPECT_LT(vx * vx / (2 * -x), 0.85 * side) << x << " " << vx;
            EXPECT_GT(vx * vx / (2 * -x), 0.7 * side) << x << " " << vx;
            EXPECT_LT(-HoverFullTiltBrakeAccel(x, vx), side) << x << " " << vx;
            EXPECT_GT(-HoverFullTiltBrakeAccel(x, vx), 0.0) << x << " " << vx;
            break;
        }
    }
    EXPECT_TRUE(HoverFullTiltStartBraking(10, 0, side));     // past the destination
    EXPECT_FALSE(HoverFullTiltStartBraking(-10, -5, side));  // moving away from it, before it
}

TEST(HoverLaws, EngineLevelIsAlwaysANumberWithinRange) {
    EXPECT_EQ(HoverLevel(1.62, 17000, 0), 0.0);  // no lifting engine
    EXPECT_EQ(HoverLevel(std::nan(""), 17000, 83000), 0.0);
    EXPECT_EQ(HoverLevel(-2, 17000, 83000), 0.0);
    EXPECT_EQ(HoverLevel(100, 17000, 83000), 1.0);
    EXPECT_NEAR(HoverLevel(2.62, 17000, 83000), 2.62 * 17000 / 83000, 1e-15);
}

// --- ballistic plan ---------------------------------------------------------------------

// A hover-lander's boost on its main engine over 600 km of the Moon.
TEST(BallisticPlan, SixHundredKilometresOnTheMoon) {
    const double D = 600e3, c = D / kMoonRadius;
    const double F = 60000, m = 17000, isp = 4400;
    const BallisticPlan p = PlanBallistic(c, D, kMoonRadius, kMoonMu, F, m, isp);
    // Minimum-energy arc: flight-path angle 45 degrees less a quarter of the
    // central angle (1e-6 rad: rounding of the asin near 1).
    EXPECT_NEAR(p.gamma, kPi / 4 - c / 4, 1e-6);
    EXPECT_NEAR(p.speed, std::sqrt(2 * std::sin(c / 2) / (1 + std::sin(c / 2)) * kMoonMu / (kMoonRadius + 80000)),
                1e-9);
    ASSERT_TRUE(p.boostRoot);
    // The thrust components have the mean thrust's length, and their
    // resultant less gravity climbs at gamma.
    EXPECT_NEAR(std::hypot(p.ax, p.ay), p.accel, 1e-9);
    EXPECT_NEAR((p.ay - kMoonG) / p.ax, std::tan(p.gamma), 1e-9);
    EXPECT_NEAR(p.s2, std::tan(p.gamma) * p.s1, 1e-6);
    EXPECT_GT(p.s1, 0);
    EXPECT_LT(p.s1, D);
    EXPECT_NEAR(p.thetaPrime, c / 2 * (D - p.s1) / D, 1e-12);
    EXPECT_GT(p.speedPrime, 0);
    EXPECT_LT(p.speedPrime, p.speed);  // the arc after the boost is shorter
    EXPECT_NEAR(p.gammaPrime, kPi / 4 - p.thetaPrime / 2, 1e-6);
}

TEST(BallisticPlan, WeakThrustOrNoDistanceGivesAFiniteBoostOfNoLength) {
    struct Case {
        const char* name;
        double D, F;
    };
    // Mean thrust acceleration below g0 cos(gamma): no real root. Between
    // g0 cos(gamma) and g0: a root, but one that pushes backwards.
    const std::vector<Case> cases = {
        {"no real root", 600e3, 0.5 * kMoonG * 17000},
        {"root behind", 600e3, 0.8 * kMoonG * 17000},
        {"no thrust", 600e3, 0},
        {"no distance", 0, 60000},
    };
    for (const Case& c : cases) {
        const BallisticPlan p = PlanBallistic(c.D / kMoonRadius, c.D, kMoonRadius, kMoonMu, c.F, 17000, 4400);
        EXPECT_FALSE(p.boostRoot && c.D > 0) << c.name;
        for (double value : {p.ax, p.ay, p.t1, p.t2, p.s1, p.s2, p.speedPrime, p.gammaPrime, p.thetaPrime}) {
            EXPECT_TRUE(std::isfinite(value)) << c.name;
        }
        EXPECT_EQ(p.s2, 0.0) << c.name;
        if (c.D > 0) {
            EXPECT_EQ(p.s1, 0.0) << c.name;
            // The second estimate is then the arc over the whole distance from the ground.
            const double s = std::sin(c.D / kMoonRadius / 2), q = 2 * s / (1 + s);
            EXPECT_NEAR(p.speedPrime, std::sqrt(q * kMoonMu / kMoonRadius), 1e-9) << c.name;
        }
    }
    // A boost longer than the hop (thrust barely above the weight) leaves no
    // arc: speed 0 and 45 degrees.
    const BallisticPlan longBoost =
        PlanBallistic(1000 / kMoonRadius, 1000, kMoonRadius, kMoonMu, 1.02 * kMoonG * 17000, 17000, 4400);
    EXPECT_GT(longBoost.s1, 1000);
    EXPECT_EQ(longBoost.thetaPrime, 0.0);
    EXPECT_EQ(longBoost.speedPrime, 0.0);
    EXPECT_NEAR(longBoost.gammaPrime, kPi / 4, 1e-12);
}

// --- boost guidance ---------------------------------------------------------------------

// The thrust direction from the quadratic in the vertical net acceleration s
// with the slope k of the velocity still to gain, as a reference.
void SlopeReference(double A, double az, double vxT, double vyT, double vx, double hy, double gNet, double& ax,
                    double& ay) {
    const double k = (vyT - hy) / (vxT - vx);
    const double a = 1 / (k * k) + 1, b = 2 * gNet, c = gNet * gNet - (A * A - az * az);
    const double s = (-b + std::sqrt(b * b - 4 * a * c)) / (2 * a);
    ax = s / k;
    ay = s + gNet;
}

TEST(BoostGuidance, InPlaneThrustPointsTheNetAccelerationAlongTheVelocityToGain) {
    struct Case {
        double vxT, vyT, vx, hy;
    };
    const double A = 4.0, az = 0.3, gNet = 1.5;
    for (const Case& c : {Case{600, 500, 100, 80}, Case{600, 500, 650, 80}, Case{600, 500, 0, 0}}) {
        const BoostThrust t = BoostInPlane(A, az, c.vxT, c.vyT, c.vx, c.hy, gNet, 0);
        ASSERT_TRUE(t.root);
        double ax, ay;
        SlopeReference(A, az, c.vxT, c.vyT, c.vx, c.hy, gNet, ax, ay);
        EXPECT_NEAR(t.ax, ax, 1e-9) << c.vx;  // same quadratic, rounding only
        EXPECT_NEAR(t.ay, ay, 1e-9) << c.vx;
        EXPECT_NEAR(std::hypot(t.ax, t.ay), std::sqrt(A * A - az * az), 1e-9);
        EXPECT_NEAR(t.pitch, std::atan(t.ay / t.ax), 1e-12);
    }
}

TEST(BoostGuidance, InPlaneThrustWithoutASlope) {
    const double A = 4.0, gNet = 1.5;
    // Horizontal speed reached (vxT = vx, the slope divides by 0): straight up.
    BoostThrust t = BoostInPlane(A, 0, 600, 500, 600, 100, gNet, 0);
    ASSERT_TRUE(t.root);
    EXPECT_NEAR(t.ax, 0, 1e-12);
    EXPECT_NEAR(t.ay, A, 1e-12);
    EXPECT_NEAR(t.pitch, kPi / 2, 1e-12);
    // Climb rate reached (slope 0): hold it, the rest along the track.
    t = BoostInPlane(A, 0, 600, 500, 100, 500, gNet, 0);
    ASSERT_TRUE(t.root);
    EXPECT_NEAR(t.ay, gNet, 1e-12);
    EXPECT_NEAR(t.ax, std::sqrt(A * A - gNet * gNet), 1e-12);
    // Both reached: no direction; the fallback vertical acceleration.
    t = BoostInPlane(A, 0, 600, 500, 600, 500, gNet, 2.5);
    EXPECT_FALSE(t.root);
    EXPECT_EQ(t.ax, 0.0);
    EXPECT_EQ(t.ay, 2.5);
    EXPECT_NEAR(t.pitch, kPi / 2, 1e-12);
    // Too weak to follow a horizontal gain against gravity: no root.
    t = BoostInPlane(1.0, 0, 600, 100, 0, 100.0001, gNet, 1.7);
    EXPECT_FALSE(t.root);
    EXPECT_EQ(t.ay, 1.7);
}

TEST(BoostGuidance, ExplicitTermsNullTheOffsetAndAreFiniteAtTheEnds) {
    const double gNet = 1.5, tau = 1000;
    // An offset or a drift to +z asks for an acceleration to -z.
    EXPECT_LT(BoostExplicitTerms(100, tau, 1000, 0, 500, 100, gNet).az, 0);
    EXPECT_LT(BoostExplicitTerms(100, tau, 0, 10, 500, 100, gNet).az, 0);
    EXPECT_GT(BoostExplicitTerms(100, tau, -1000, 0, 500, 100, gNet).az, 0);
    EXPECT_EQ(BoostExplicitTerms(100, tau, 1e6, 0, 500, 100, gNet).az, -1.0);  // limited
    EXPECT_EQ(BoostExplicitTerms(9.9, tau, 1000, 0, 500, 100, gNet).az, 0.0);  // last 10 s
    // ay0 gains the climb rate over roughly the time to go.
    EXPECT_NEAR(BoostExplicitTerms(100, tau, 0, 0, 500, 100, gNet).ay0, gNet + 400 / (-std::log(0.9) * tau), 1e-12);
    // tgo = 0 (log 1 = 0) and tgo >= tau (log of 0 or less): gravity only.
    for (double tgo : {0.0, -5.0, 1000.0, 2000.0}) {
        const BoostTerms t = BoostExplicitTerms(tgo, tau, 1000, 5, 500, 100, gNet);
        EXPECT_EQ(t.az, 0.0) << tgo;
        EXPECT_EQ(t.ay0, gNet) << tgo;
    }
}

TEST(BoostGuidance, MissCutOff) {
    struct Case {
        const char* name;
        double miss, stored;
        MissAction action;
        bool extrapolated;
        double tgo, stored_after;
    };
    const std::vector<Case> cases = {
        {"first prediction", 5000, 0, MISS_GO_ON, false, 0, 5000},
        {"growing", 5001, 5000, MISS_CUT_NOW, false, 0, 5000},
        {"standing (p = miss would divide by 0)", 5000, 5000, MISS_CUT_NOW, false, 0, 5000},
        {"shrinking", 4000, 5000, MISS_GO_ON, true, 4.0, 4000},
        {"halved in a step", 2000, 5000, MISS_HOLD, true, 2000.0 / 3000.0, 5000},
        {"hit", 0, 5000, MISS_HOLD, true, 0, 5000},
    };
    for (const Case& c : cases) {
        const MissDecision d = ExtrapolateMiss(c.miss, c.stored);
        EXPECT_EQ(d.action, c.action) << c.name;
        EXPECT_EQ(d.extrapolated, c.extrapolated) << c.name;
        if (c.extrapolated) {
            EXPECT_NEAR(d.tgo, c.tgo, 1e-12) << c.name;
        }
        EXPECT_EQ(d.stored, c.stored_after) << c.name;
    }
}

}  // namespace
