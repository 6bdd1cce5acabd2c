// The quartic guidance of the landing program without a host: the fit of one
// axis against the polynomial it defines, the time-to-go iteration, the
// commanded acceleration, the great-circle geometry, the guards against
// divisions real flight never reaches, and the once-per-second program pass.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "programs/AutopilotRecord.h"
#include "surface/Landing.h"
#include "surface/SurfaceGeometry.h"

namespace {

constexpr double kPi = 3.14159265358979;
constexpr double kRad = kPi / 180.0;
constexpr double kMoonRadius = 1737400;
constexpr int kNoVessel = 9999;

struct FitCase {
    const char* name;
    double pT, vT, aT, p, v, tau0;
};

// Braking-like, approach-like and vertical-mode-like axes.
const std::vector<FitCase> kFitCases = {
    {"BrakingDownrange", -4000, 100, -3.6, -360000, 1628, -470}, {"BrakingVertical", 2000, -55, 0.2, 100000, 0, -470},
    {"ApproachDownrange", -100, 7, -0.235, -4100, 105, -90},     {"ApproachVertical", 50, -3, 0.75, 2100, -56, -90},
    {"VerticalModeAllZero", 0, 0, 0, 12000, -300, -120},
};

// The fitted quartic meets the present state at tau0 and the target at 0.
TEST(LandingQuartic, FitPassesThroughTargetAndPresentState) {
    for (const FitCase& c : kFitCases) {
        AxisFit axis{c.pT, c.vT, c.aT, 0, 0};
        ASSERT_TRUE(FitQuartic(c.pT, c.vT, c.aT, c.p, c.v, c.tau0, axis.jerk, axis.snap)) << c.name;
        // Sums of terms up to ~1e6 m: relative rounding 1e-12 of the largest.
        EXPECT_NEAR(QuarticPosition(axis, c.tau0), c.p, 1e-9 * std::fabs(c.p) + 1e-9) << c.name;
        EXPECT_NEAR(QuarticVelocity(axis, c.tau0), c.v, 1e-9 * (std::fabs(c.p) + std::fabs(c.v))) << c.name;
        EXPECT_NEAR(QuarticPosition(axis, 0), c.pT, 1e-12) << c.name;
        EXPECT_NEAR(QuarticAcceleration(axis, 0), c.aT, 1e-12) << c.name;
    }
}

// Moving the target along the quartic and refitting gives back the same
// quartic, shifted: the refit's jerk is the old quartic's third derivative
// at the offset, its snap the old snap, and it still meets the present state.
TEST(LandingQuartic, MoveAxisTargetMovesTheTargetAlongTheSameQuartic) {
    for (const FitCase& c : kFitCases) {
        for (double delta : {60.0, 12.0}) {
            AxisFit before{c.pT, c.vT, c.aT, 0, 0};
            FitQuartic(c.pT, c.vT, c.aT, c.p, c.v, c.tau0, before.jerk, before.snap);
            AxisFit axis{c.pT, c.vT, c.aT, 0, 0};
            double firstJerk = 0, firstSnap = 0;
            MoveAxisTarget(axis, c.p, c.v, c.tau0, delta, firstJerk, firstSnap);
            EXPECT_EQ(firstJerk, before.jerk) << c.name;
            EXPECT_EQ(firstSnap, before.snap) << c.name;
            const double scale = std::fabs(c.p) + std::fabs(c.pT) + 1;
            EXPECT_NEAR(axis.position, QuarticPosition(before, delta), 1e-12 * scale) << c.name;
            EXPECT_NEAR(axis.velocity, QuarticVelocity(before, delta), 1e-12 * scale) << c.name;
            EXPECT_NEAR(axis.acceleration, QuarticAcceleration(before, delta), 1e-12 * scale) << c.name;
            // Jerk and snap come out of divisions by tau0^3 and tau0^4 of
            // differences of ~1e6 m: relative 1e-9.
            EXPECT_NEAR(axis.jerk, before.jerk + before.snap * delta, 1e-9 * std::fabs(before.jerk) + 1e-15) << c.name;
            EXPECT_NEAR(axis.snap, before.snap, 1e-9 * std::fabs(before.snap) + 1e-18) << c.name;
            EXPECT_NEAR(QuarticPosition(axis, c.tau0 - delta), c.p, 1e-9 * scale) << c.name;
        }
    }
}

// A state taken off the stored quartic at tau* is recognised as tau*: the
// quartic through it with the stored target has the stored jerk exactly there.
TEST(LandingQuartic, TimeToGoIterationFindsThePointOnTheQuartic) {
    struct Case {
        const char* name;
        FitCase fit;
        double tauStar, start;
    };
    const std::vector<Case> cases = {
        {"BrakingEarly", kFitCases[0], -400, -401},
        {"BrakingLate", kFitCases[0], -70, -75},
        {"ApproachFromMinus100", kFitCases[2], -40, -100},
        {"VerticalAxis", kFitCases[3], -60, -61},
    };
    for (const Case& c : cases) {
        AxisFit axis{c.fit.pT, c.fit.vT, c.fit.aT, 0, 0};
        FitQuartic(c.fit.pT, c.fit.vT, c.fit.aT, c.fit.p, c.fit.v, c.fit.tau0, axis.jerk, axis.snap);
        double tau = c.start;
        const bool converged =
            IterateTimeToGo(axis, QuarticPosition(axis, c.tauStar), QuarticVelocity(axis, c.tauStar), tau);
        EXPECT_TRUE(converged) << c.name;
        EXPECT_NEAR(tau, c.tauStar, 0.01) << c.name;  // converged means the last step was below 0.001 s
    }
}

TEST(LandingQuartic, TimeToGoIterationGivesUpWithoutNaN) {
    // A flat axis (all zero, at rest): f' is 0, no step can be made.
    AxisFit flat{0, 0, 0, 0, 0};
    double tau = -30;
    EXPECT_FALSE(IterateTimeToGo(flat, 0, 0, tau));
    EXPECT_EQ(tau, -30);
    // A quartic the state is far off: ten steps without convergence, tau finite.
    AxisFit axis{0, 0, 0, 1e-9, 0};
    tau = -1;
    IterateTimeToGo(axis, 1e6, 0, tau);
    EXPECT_TRUE(std::isfinite(tau));
}

// The commanded acceleration is the acceleration, one second ahead, of the
// quartic joining the present state to the target.
TEST(LandingQuartic, CommandedAccelerationIsTheQuarticOneSecondAhead) {
    for (const FitCase& c : kFitCases) {
        AxisFit axis{c.pT, c.vT, c.aT, 0, 0};
        FitQuartic(c.pT, c.vT, c.aT, c.p, c.v, c.tau0, axis.jerk, axis.snap);
        const double a = GuidanceAcceleration(c.tau0, c.pT, c.vT, c.aT, c.p, c.v);
        // Gains up to 1/tau0^4 times 1e6 m: relative rounding 1e-9.
        EXPECT_NEAR(a, QuarticAcceleration(axis, c.tau0 + 1), 1e-9 * (std::fabs(a) + 1)) << c.name;
    }
    // Known states: on a straight coast to the target (v = vT, no
    // acceleration) nothing is commanded. At rest 10 m short of a target at
    // rest with 10 s to go, by hand: p(tau) = j tau^3 / 6 + s tau^4 / 24 with
    // p(-10) = -10 and p'(-10) = 0 gives j = 10 s / 3, s = 0.072 m/s^4 and
    // j = 0.24 m/s^3; one second ahead p''(-9) = -9 j + 81 s / 2 = 0.756 m/s^2,
    // forward. Exact decimals: only the rounding of the fit, 1e-12.
    EXPECT_NEAR(GuidanceAcceleration(-20, 0, 5, 0, -100, 5), 0, 1e-12);
    EXPECT_NEAR(GuidanceAcceleration(-10, 0, 0, 0, -10, 0), 0.756, 1e-12);
}

TEST(LandingQuartic, NoTimeLeftGivesTheTargetValuesNotNaN) {
    double jerk = 1, snap = 1;
    EXPECT_FALSE(FitQuartic(0, 0, 0, 5, 1, 0, jerk, snap));
    EXPECT_EQ(jerk, 0);
    EXPECT_EQ(snap, 0);
    EXPECT_EQ(GuidanceAcceleration(0, 10, 1, 0.75, 0, 0), 0.75);
    AxisFit axis{50, -3, 0.75, 0, 0};
    double firstJerk = 0, firstSnap = 0;
    MoveAxisTarget(axis, 60, -3, 12, 12, firstJerk, firstSnap);  // tau0 - delta = 0
    for (double value : {axis.position, axis.velocity, axis.acceleration, axis.jerk, axis.snap}) {
        EXPECT_TRUE(std::isfinite(value));
    }
}

// --- great circle -------------------------------------------------------------------

TEST(SurfaceGeometry, DistanceAndBearing) {
    struct Case {
        const char* name;
        double lng, lat, lngDest, latDest;  // degrees
        double distance;                    // m
        double bearingDeg;
    };
    const double degree = kMoonRadius * kRad;
    const std::vector<Case> cases = {
        {"North", 10, 0, 10, 1, degree, 0},
        {"South", 10, 20, 10, 19, degree, 180},
        {"East", 10, 0, 11, 0, degree, 90},
        {"West", 10, 0, 9, 0, degree, 270},
        {"SouthFromTheEquator", 10, 0, 10, -1, degree, 180},
        // Worked with unit vectors (not the haversine): the destination's
        // components along east and north at the start give atan2(-1.6292e-5,
        // 0.0174524) = -0.053493 deg, and the angle between the two position
        // vectors 0.0174533 rad of the lunar radius.
        {"SlightlyWestOfNorth", 10, 20, 9.999, 21, 30323.364, 359.946507},
        {"AcrossTheDateLine", 179.5, 0, -179.5, 0, degree, 90},
        {"SamePoint", 10, 20, 10, 20, 0, 0},
    };
    for (const Case& c : cases) {
        const GreatCircle gc =
            GreatCircleTo(c.lng * kRad, c.lat * kRad, c.lngDest * kRad, c.latDest * kRad, kMoonRadius);
        // 1e-3 m: the worked distance is rounded to the millimetre; the
        // trigonometry itself rounds at 1e-9 m of 30 km.
        EXPECT_NEAR(gc.distance, c.distance, 1e-3) << c.name;
        // 1e-6 deg: the worked bearing is rounded to that.
        EXPECT_NEAR(gc.bearing / kRad, c.bearingDeg, 1e-6) << c.name;
        EXPECT_GE(gc.bearing, 0) << c.name;
        EXPECT_LT(gc.bearing, 2 * kPi) << c.name;
    }
}

// --- program pass once a second --------------------------------------------------

// The host's clock is exact: a pass that comes exactly one second after the
// last run runs the program again (it was skipped before, so programs ran
// every other second).
TEST(LandingCadence, PassOneSecondAfterTheLastRunRuns) {
    AutopilotRecord record(kNoVessel, 14);
    double simt = 500.0, dt = 1.0;
    record.Step(simt, dt);
    EXPECT_EQ(record.nextStepTime, 501.0);
    for (double t : {501.0, 502.0, 503.0}) {
        simt = t;
        dt = 1.0;
        record.Step(simt, dt);
        EXPECT_EQ(record.nextStepTime, t + 1.0) << t;
    }
    simt = 503.9;
    record.Step(simt, dt);
    EXPECT_EQ(record.nextStepTime, 504.0);  // not within the second
}

}  // namespace
