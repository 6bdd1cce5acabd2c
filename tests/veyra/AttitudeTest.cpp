// The attitude control law and the pointing errors, without a host.
#include <gtest/gtest.h>

#include <cmath>

#include "orbital/Attitude.h"

namespace {

constexpr double kRad = M_PI / 180.0;

TEST(AttitudeLaw, ErrorBeyondHalfATurnIsTakenTheShortWay) {
    EXPECT_NEAR(WrapError(200 * kRad), -160 * kRad, 1e-12);
    EXPECT_NEAR(WrapError(-200 * kRad), 160 * kRad, 1e-12);
    EXPECT_NEAR(WrapError(170 * kRad), 170 * kRad, 1e-12);
}

struct LevelCase {
    const char* name;
    double eDeg, wDegPerS, alpha;
    double level;
    bool fullPulse;
};

class AxisLevelCases : public ::testing::TestWithParam<LevelCase> {};

TEST_P(AxisLevelCases, GivesTheLevel) {
    const LevelCase c = GetParam();
    bool full = false, settled = false;
    const double level = AxisLevel(c.eDeg * kRad, c.wDegPerS * kRad, c.alpha, 0, full, settled);
    EXPECT_NEAR(level, c.level, 1e-12);
    EXPECT_EQ(full, c.fullPulse);
}

INSTANTIATE_TEST_SUITE_P(Law, AxisLevelCases,
                         ::testing::Values(
                             // Settled (below 0.01 deg) but turning: a braking level -w/alpha.
                             LevelCase{"SettledBrakes", 0.005, 0.001, 0.5, -0.001 * kRad / 0.5, false},
                             // Settled and still: nothing.
                             LevelCase{"SettledAndStill", 0.005, 0.00001, 0.5, 0, false},
                             // Far off and still: the target rate hits the limit, full level.
                             LevelCase{"FarOffFullPositive", 90, 0, 0.05, 1, true},
                             LevelCase{"FarOffFullNegative", -90, 0, 0.05, -1, true},
                             // Turning at exactly the target rate (a third of the error per
                             // second) inside the dead band: no command.
                             LevelCase{"OnTargetRate", 3, 1, 0.5, 0, false},
                             // No thrust on the axis: nothing to command.
                             LevelCase{"NoThrust", 45, 0, 0, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// One axis as a rigid body driven by the law once per second, levels held
// in between: the error falls below 1 degree within 90 s and stays there.
TEST(AttitudeLaw, ClosedLoopSettlesWithinNinetySeconds) {
    for (double alpha : {0.01, 0.05, 0.2, 1.0}) {
        for (double startDeg : {150.0, -100.0, 30.0}) {
            double angleError = startDeg * kRad, rate = 0, lastLevel = 0;
            double settledAt = -1, worstAfter = 0;
            for (int second = 0; second < 200; ++second) {
                bool full, settled;
                const double level = AxisLevel(angleError, rate, alpha, lastLevel, full, settled);
                lastLevel = level;
                // A positive rate removes a positive error.
                for (int k = 0; k < 100; ++k) {
                    rate += level * alpha * 0.01;
                    angleError -= rate * 0.01;
                }
                if (settledAt < 0 && std::fabs(angleError) < 1 * kRad) settledAt = second + 1;
                if (settledAt >= 0) worstAfter = std::max(worstAfter, std::fabs(angleError));
            }
            EXPECT_GT(settledAt, 0) << alpha << " " << startDeg;
            EXPECT_LE(settledAt, 90) << alpha << " " << startDeg;
            EXPECT_LT(worstAfter, 1 * kRad) << alpha << " " << startDeg;
        }
    }
}

const BodyAxes kIdentity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

TEST(PointAxis, DirectionAlongTheAxisGivesNoError) {
    for (int axis = 0; axis < 3; ++axis) {
        const VECTOR3 d = axis == 0 ? kIdentity.X : (axis == 1 ? kIdentity.Y : kIdentity.Z);
        const VECTOR3 e = PointAxisErrors(d, axis, kIdentity);
        EXPECT_EQ(e, (VECTOR3{0, 0, 0})) << axis;
    }
}

struct SignCase {
    const char* name;
    int axis;
    VECTOR3 d;
    VECTOR3 expectedSign;  // sign of each error, 0 for none
};

class PointAxisSigns : public ::testing::TestWithParam<SignCase> {};

// A small offset of the direction towards a body axis asks for the rate that
// turns the pointing axis that way (host signs: +x raises Z toward +Y, +y
// turns Z toward -X, +z rolls Y toward +X).
TEST_P(PointAxisSigns, ErrorsTurnTheRightWay) {
    const SignCase c = GetParam();
    const VECTOR3 e = PointAxisErrors(Unit(c.d), c.axis, kIdentity);
    auto sign = [](double v) { return std::fabs(v) < 1e-15 ? 0.0 : (v > 0 ? 1.0 : -1.0); };
    EXPECT_EQ(sign(e.x), c.expectedSign.x);
    EXPECT_EQ(sign(e.y), c.expectedSign.y);
    EXPECT_EQ(sign(e.z), c.expectedSign.z);
}

INSTANTIATE_TEST_SUITE_P(
    Signs, PointAxisSigns,
    ::testing::Values(SignCase{"ZUp", 2, {0, 0.1, 1}, {1, 0, 0}}, SignCase{"ZRight", 2, {0.1, 0, 1}, {0, -1, 0}},
                      SignCase{"YRight", 1, {0.1, 1, 0}, {0, 0, 1}}, SignCase{"YForward", 1, {0, 1, 0.1}, {-1, 0, 0}},
                      SignCase{"XForward", 0, {1, 0, 0.1}, {0, 1, 0}}, SignCase{"XUp", 0, {1, 0.1, 0}, {0, 0, -1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PointAxis, DirectionBehindFoldsBothAngles) {
    // 80 degrees towards X and about 5.7 towards Y, behind the vessel.
    const double dx = std::sin(80 * kRad), dy = 0.1;
    const VECTOR3 d = {dx, dy, -std::sqrt(1 - dx * dx - dy * dy)};
    const VECTOR3 e = PointAxisErrors(d, 2, kIdentity);
    EXPECT_NEAR(e.y, -100 * kRad, 1e-9);
    EXPECT_NEAR(e.x, M_PI - std::asin(dy), 1e-9);
    EXPECT_EQ(e.z, 0);
}

TEST(PointAxis, DirectionExactlyBehindStillTurns) {
    const VECTOR3 e = PointAxisErrors({0, 0, -1}, 2, kIdentity);
    EXPECT_NEAR(std::fabs(e.x) + std::fabs(e.y), M_PI, 1e-12);
    // Behind in the Y-Z plane: only the pitch folds, no spurious yaw.
    const VECTOR3 f = PointAxisErrors(Unit(VECTOR3{0, 0.5, -0.8}), 2, kIdentity);
    EXPECT_EQ(f.y, 0);
    EXPECT_GT(f.x, M_PI / 2);
}

TEST(PointAxisRoll, RollErrorTowardsTheReference) {
    struct Case {
        int axis, rollAxis;
        VECTOR3 d, reference;
        double rollDeg;  // expected roll error component
    };
    const double b = 10 * kRad, big = 170 * kRad;
    for (const Case& c : {
             // Y pointing, Z should lie towards the reference (Z turned towards +X).
             Case{1, 2, {0, 1, 0}, {std::sin(b), 0, std::cos(b)}, -10},
             Case{1, 2, {0, 1, 0}, {std::sin(big), 0, std::cos(big)}, -170},
             // Z pointing, Y should lie towards the reference (Y turned towards +X).
             Case{2, 1, {0, 0, 1}, {std::sin(b), std::cos(b), 0}, 10},
         }) {
        const VECTOR3 e = PointAxisRollErrors(c.d, c.axis, c.reference, c.rollAxis, kIdentity);
        const double roll = c.axis == 1 ? e.y : e.z;
        EXPECT_NEAR(roll, c.rollDeg * kRad, 1e-9) << c.axis << " " << c.rollDeg;
    }
    // A reference along the direction leaves the roll alone.
    const VECTOR3 e = PointAxisRollErrors({0, 0, 1}, 2, {0, 0, 5}, 1, kIdentity);
    EXPECT_EQ(e, (VECTOR3{0, 0, 0}));
}

TEST(PointAxis, OrbitalFrameAxes) {
    // r along x, moving along +z: track +z, radial +x, normal r x v = -y.
    const VECTOR3 r = {2e6, 0, 0}, v = {0, 0, 1600};
    EXPECT_EQ(OrbitalToGlobal({1, 0, 0}, r, v), (VECTOR3{0, 0, 1}));
    EXPECT_EQ(OrbitalToGlobal({0, 1, 0}, r, v), (VECTOR3{1, 0, 0}));
    EXPECT_EQ(OrbitalToGlobal({0, 0, 1}, r, v), (VECTOR3{0, -1, 0}));
}

}  // namespace
