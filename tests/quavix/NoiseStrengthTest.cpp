// The noise and the effect strengths as plain functions of numbers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "ShakeEffect.h"
#include "ShakeSettings.h"

namespace {

// Reference values computed once, independently of this code, with Python's
// unbounded integers and an explicit wrap to 32 bits after every operation:
//   x = n & 0xFFFFFFFF; x = (x ^ (x << 13)) & 0xFFFFFFFF
//   h = (x * ((x*x*15731 + 789221) & 0xFFFFFFFF) - 771171059) & 0x7FFFFFFF
//   noise = 1 - h / 2**30
// The results are exact in double (h fits in 31 bits), hence EXPECT_DOUBLE_EQ.
struct NoiseCase {
    int32_t n;
    double expected;
};

const NoiseCase kNoiseCases[] = {
    {0, -0.2817909838631749},
    {1, -0.2263730512931943},
    {2, 0.29363288078457117},
    {-1, 0.9001262886449695},
    {12345, -0.8928926484659314},
    {1000000, 0.9486312149092555},
    {std::numeric_limits<int32_t>::max(), 0.9001262886449695},
    {std::numeric_limits<int32_t>::min(), -0.2817909838631749},
};

TEST(NoiseTest, MatchesIndependentlyComputedValues) {
    for (const NoiseCase& c : kNoiseCases) EXPECT_DOUBLE_EQ(Noise(c.n), c.expected) << "n = " << c.n;
}

TEST(NoiseTest, StaysWithinMinusOneAndOne) {
    for (int32_t n = -50000; n <= 50000; ++n) {
        const double value = Noise(n);
        ASSERT_GT(value, -1.0) << n;
        ASSERT_LE(value, 1.0) << n;
    }
}

// Same Python session: smooth(n) = noise(n)/2 + (noise(n-1) + noise(n+1))/4,
// interp(x) with the cosine blend and pi written as 3.1415927. Sums of a few
// exact values, so they agree to the last bits; 1e-15 covers the rounding of
// the sums and of cos.
TEST(NoiseTest, SmoothAndInterpolatedNoiseMatchReferenceValues) {
    EXPECT_NEAR(SmoothNoise(0), 0.027542817406356335, 1e-15);
    EXPECT_NEAR(SmoothNoise(7), -0.06390848429873586, 1e-15);
    EXPECT_NEAR(InterpolatedNoise(2.5), 0.058591346781586576, 1e-15);
    EXPECT_EQ(InterpolatedNoise(0.0), SmoothNoise(0));
    EXPECT_EQ(InterpolatedNoise(7.0), SmoothNoise(7));
    // Neighbours of the extreme integers wrap instead of overflowing.
    EXPECT_TRUE(std::isfinite(SmoothNoise(std::numeric_limits<int32_t>::max())));
    EXPECT_TRUE(std::isfinite(SmoothNoise(std::numeric_limits<int32_t>::min())));
}

TEST(NoiseTest, TimesBeyondTheIntegerRangeStayFinite) {
    for (const double x : {3.0e9, -3.0e9, 1.0e19, -1.0e300, std::numeric_limits<double>::infinity()}) {
        const double value = InterpolatedNoise(x);
        EXPECT_TRUE(std::isfinite(value)) << x;
        EXPECT_LE(std::fabs(value), 1.0) << x;
    }
}

TEST(ShakeTest, DisplacementIsAPureFunctionOfTimeAndStrengths) {
    ShakeSettings s = DefaultSettings();
    const ShakeStrengths f{0.7, 0.3, 0.5};

    const VECTOR3 first = ShakeDisplacement(123.456, s, f);
    const VECTOR3 again = ShakeDisplacement(123.456, s, f);
    EXPECT_EQ(first.x, again.x);
    EXPECT_EQ(first.y, again.y);
    EXPECT_EQ(first.z, again.z);

    // It moves with time, and each axis draws on other noise.
    const VECTOR3 later = ShakeDisplacement(123.5, s, f);
    EXPECT_NE(first.x, later.x);
    EXPECT_NE(first.x, first.y);
    EXPECT_NE(first.y, first.z);
}

TEST(ShakeTest, DisplacementStaysWithinTheAmplitudes) {
    // |noise| <= 1, so each axis is bounded by the strength-weighted sum of
    // the amplitudes of every effect.
    ShakeSettings s = DefaultSettings();
    const ShakeStrengths f{1, 0.5, 0.25};
    const double bound = (0.001 + 0.004) * 1 + (0.001 + 0.003) * 0.5 + (0.001 + 0.003) * 0.25;
    for (double t = 0; t < 20; t += 0.013) {
        const VECTOR3 d = ShakeDisplacement(t, s, f);
        ASSERT_LE(std::fabs(d.x), bound) << t;
        ASSERT_LE(std::fabs(d.y), bound) << t;
        ASSERT_LE(std::fabs(d.z), bound) << t;
    }
}

TEST(ShakeTest, ZeroStrengthsGiveNoDisplacement) {
    const VECTOR3 d = ShakeDisplacement(50, DefaultSettings(), ShakeStrengths{});
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.z, 0);
}

TEST(ShakeTest, ZeroFrequencyComponentIsConstantNotSilent) {
    const ShakeComponent components[2] = {{0, 0.01}, {0, 0.02}};
    // A frequency of 0 samples the noise at 0 whatever the time.
    const double expected = SmoothNoise(0) * (0.01 + 0.02);
    for (const double t : {0.0, 1.5, 1000.0, 86400.25}) EXPECT_DOUBLE_EQ(ShakeSum(t, components, 2), expected) << t;
    EXPECT_NE(expected, 0);
}

struct StrengthCase {
    const char* name;
    double (*strength)(double, double);
    double a, b;
    double expected;
};

// Strengths are ratios of plain numbers; 1e-12 covers their rounding.
const StrengthCase kStrengthCases[] = {
    {"ThrustFull", ThrustStrength, 32000, 32000, 1},
    {"ThrustHalf", ThrustStrength, 16000, 32000, 0.5},
    {"ThrustNone", ThrustStrength, 0, 32000, 0},
    {"ThrustNoThrusters", ThrustStrength, 0, 0, 0},
    {"ThrustAboveMaximum", ThrustStrength, 40000, 32000, 1},
    {"AtmosHalf", AtmosStrength, 900, 100000, 0.5},          // q*v = 9e7
    {"AtmosBelowThreshold", AtmosStrength, 300, 100000, 0},  // q*v = 3e7
    {"AtmosAtThreshold", AtmosStrength, 400, 100000, 0},     // q*v = 4e7
    {"AtmosFull", AtmosStrength, 1400, 100000, 1},           // q*v = 1.4e8
    {"AtmosAboveFull", AtmosStrength, 20000, 100000, 1},
    {"GroundHalf", GroundStrength, 50, 100, 0.5},
    {"GroundAboveMaximum", GroundStrength, 250, 100, 1},
    {"GroundAtRest", GroundStrength, 0, 100, 0},
    {"GroundZeroMaxMoving", GroundStrength, 0.1, 0, 1},
    {"GroundZeroMaxAtRest", GroundStrength, 0, 0, 0},
    {"GroundNegativeMax", GroundStrength, 10, -5, 0},
};

class StrengthTest : public ::testing::TestWithParam<StrengthCase> {};

TEST_P(StrengthTest, IsTheLimitedRatio) {
    const StrengthCase& c = GetParam();
    EXPECT_NEAR(c.strength(c.a, c.b), c.expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, StrengthTest, ::testing::ValuesIn(kStrengthCases),
                         [](const ::testing::TestParamInfo<StrengthCase>& info) { return info.param.name; });

}  // namespace
