// The orbit toolkit against independent references: analytic conics and a
// classical-element Kepler propagator (KeplerReference.h).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "KeplerReference.h"
#include "orbital/Conics.h"

namespace {

constexpr double MU = 4.9028e12;  // a Moon-sized body, m^3/s^2
constexpr double R = 1737400;     // its radius, m

double Deg(double d) { return d * M_PI / 180.0; }

// Time to the next periapsis from Kepler's equation in its atan2 form.
double ReferenceTimeToPeriapsis(double rp, double e, double nu) {
    const double p = rp * (1 + e);
    const double a = p / (1 - e * e);
    if (e < 1) {
        const double n = std::sqrt(MU / (a * a * a));
        const double E = 2 * std::atan2(std::sqrt(1 - e) * std::sin(nu / 2), std::sqrt(1 + e) * std::cos(nu / 2));
        const double M = reference::Wrap2Pi(E - e * std::sin(E));
        return (2 * M_PI - M) / n;
    }
    const double n = std::sqrt(MU / (-a * -a * -a));
    const double H = 2 * std::atanh(std::sqrt((e - 1) / (e + 1)) * std::tan(nu / 2));
    return -(e * std::sinh(H) - H) / n;
}

struct ConicCase {
    const char* name;
    double rp, e, nuDeg;
};

class OrbitTimesOnConics : public ::testing::TestWithParam<ConicCase> {};

TEST_P(OrbitTimesOnConics, MatchesAnalyticConic) {
    const ConicCase c = GetParam();
    VECTOR3 r, v;
    reference::StateAt(c.rp, c.e, Deg(c.nuDeg), MU, r, v);
    const ConicTimes t = OrbitTimes(r, v, MU, R);

    const double a = c.rp / (1 - c.e);
    // Times come through acos and tan of the anomaly; 1e-6 s on periods of
    // hours is many digits more than any guidance step needs and well above
    // the rounding of these functions.
    const double timeTolerance = 1e-6;
    EXPECT_NEAR(t.periapsisAlt, c.rp - R, 1e-6);
    EXPECT_NEAR(t.timeToPeriapsis, ReferenceTimeToPeriapsis(c.rp, c.e, Deg(c.nuDeg)), timeTolerance);
    if (c.e < 1) {
        const double T = 2 * M_PI * std::sqrt(a * a * a / MU);
        EXPECT_NEAR(t.period, T, timeTolerance);
        EXPECT_NEAR(t.apoapsisAlt, a * (1 + c.e) - R, 1e-6);
        // Half a period lies between the two apsides.
        EXPECT_NEAR(std::fabs(t.timeToApoapsis - t.timeToPeriapsis), T / 2, timeTolerance);
        EXPECT_LT(t.timeToApoapsis, T);
    } else {
        EXPECT_EQ(t.period, 0);
        EXPECT_EQ(t.apoapsisAlt, 0);
        EXPECT_EQ(t.timeToApoapsis, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Conics, OrbitTimesOnConics,
    ::testing::Values(ConicCase{"EllipseJustPastPeriapsis", 1.8e6, 0.2, 0.01},
                      ConicCase{"EllipseClimbing", 1.8e6, 0.2, 90}, ConicCase{"EllipseBeforeApoapsis", 1.8e6, 0.2, 179},
                      ConicCase{"EllipseDescending", 1.8e6, 0.2, 250},
                      ConicCase{"EllipseJustBeforePeriapsis", 1.8e6, 0.2, 359.9},
                      ConicCase{"NearlyCircular", 1.9e6, 1e-5, 120}, ConicCase{"HyperbolaApproaching", 1.8e6, 1.5, -60},
                      ConicCase{"HyperbolaDeparting", 1.8e6, 1.5, 60}, ConicCase{"HyperbolaFarOut", 1.8e6, 3.0, 105}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OrbitTimes, ReachesPeriapsisWhenPropagatedByItsTime) {
    // The time to periapsis, flown by the reference propagator, ends where
    // the radius is smallest (r.v = 0).
    for (double nuDeg : {30.0, 170.0, 200.0, 330.0}) {
        VECTOR3 r, v, r1, v1;
        reference::StateAt(1.8e6, 0.3, Deg(nuDeg), MU, r, v);
        const ConicTimes t = OrbitTimes(r, v, MU, R);
        reference::Propagate(r, v, MU, t.timeToPeriapsis, r1, v1);
        // 1 m on an orbit of thousands of km: the times agree to microseconds.
        EXPECT_NEAR(Length(r1), 1.8e6, 1.0) << nuDeg;
    }
}

TEST(OrbitTimes, ExactlyCircularOrbitIsAtPeriapsisWithItsPeriod) {
    const double r0 = 1.9e6;
    const VECTOR3 r = {r0, 0, 0};
    const VECTOR3 v = {0, 0, std::sqrt(MU / r0)};
    const ConicTimes t = OrbitTimes(r, v, MU, R);
    const double T = 2 * M_PI * std::sqrt(r0 * r0 * r0 / MU);
    EXPECT_NEAR(t.period, T, 1e-6);
    EXPECT_EQ(t.timeToPeriapsis, 0);
    EXPECT_NEAR(t.timeToApoapsis, T / 2, 1e-6);
    EXPECT_NEAR(t.apoapsisAlt, r0 - R, 1e-3);  // e of rounding size only
    EXPECT_NEAR(t.periapsisAlt, r0 - R, 1e-3);
}

TEST(OrbitTimes, ParabolicAndDegenerateStatesGiveNumbers) {
    const double r0 = 2.0e6;
    // Parabola: escape speed, flying horizontally (at periapsis).
    const ConicTimes parabola = OrbitTimes({r0, 0, 0}, {0, 0, std::sqrt(2 * MU / r0)}, MU, R);
    EXPECT_EQ(parabola.period, 0);
    EXPECT_TRUE(std::isfinite(parabola.timeToPeriapsis));
    EXPECT_NEAR(parabola.periapsisAlt, r0 - R, 1e-3);
    // Radial fall, zero position, zero velocity: all numbers finite.
    for (const auto& [r, v] :
         {std::pair<VECTOR3, VECTOR3>{{r0, 0, 0}, {-100, 0, 0}}, std::pair<VECTOR3, VECTOR3>{{0, 0, 0}, {0, 0, 0}},
          std::pair<VECTOR3, VECTOR3>{{r0, 0, 0}, {0, 0, 0}}}) {
        const ConicTimes t = OrbitTimes(r, v, MU, R);
        EXPECT_TRUE(std::isfinite(t.period) && std::isfinite(t.timeToPeriapsis) && std::isfinite(t.timeToApoapsis) &&
                    std::isfinite(t.apoapsisAlt) && std::isfinite(t.periapsisAlt));
    }
}

TEST(Stumpff, SeriesLimitAtZeroAndContinuity) {
    double C, S;
    Stumpff(0, C, S);
    EXPECT_DOUBLE_EQ(C, 0.5);
    EXPECT_DOUBLE_EQ(S, 1.0 / 6.0);
    // Across the switch between series and closed form the values agree to
    // rounding (1e-12 relative is far below what the solvers can notice).
    for (double z : {0.999e-3, 1.001e-3, -0.999e-3, -1.001e-3, 0.5, -0.5}) {
        Stumpff(z, C, S);
        const double s = std::sqrt(std::fabs(z));
        const double cRef = z > 0 ? (1 - std::cos(s)) / z : (std::cosh(s) - 1) / -z;
        const double sRef = z > 0 ? (s - std::sin(s)) / (s * s * s) : (std::sinh(s) - s) / (s * s * s);
        EXPECT_NEAR(C, cRef, 1e-12) << z;
        EXPECT_NEAR(S, sRef, 1e-12) << z;
    }
}

TEST(PropagateConic, ZeroTimeReturnsTheStateAndOnePeriodComesBack) {
    VECTOR3 r0, v0, r, v;
    reference::StateAt(1.8e6, 0.25, Deg(40), MU, r0, v0);
    EXPECT_TRUE(PropagateConic(r0, v0, MU, 0, r, v));
    EXPECT_EQ(r, r0);
    EXPECT_EQ(v, v0);

    const double a = 1.8e6 / 0.75;
    const double T = 2 * M_PI * std::sqrt(a * a * a / MU);
    EXPECT_TRUE(PropagateConic(r0, v0, MU, T, r, v));
    // The period is taken off before solving; what is left is rounding of
    // T (1e-16 of it, ~1e-12 s): far below a millimetre.
    EXPECT_NEAR(Length(r - r0), 0, 1e-3);
    EXPECT_NEAR(Length(v - v0), 0, 1e-6);
}

// A state on a conic of periapsis radius rp, eccentricity e and true anomaly
// nu, flown for t; named after what made it hard before.
struct FlightCase {
    const char* name;
    double rp, e, nuDeg, t;
};

class PropagateConicCases : public ::testing::TestWithParam<FlightCase> {};

TEST_P(PropagateConicCases, AgreesWithTheReference) {
    const FlightCase c = GetParam();
    VECTOR3 r0, v0, r, v, rRef, vRef;
    reference::StateAt(c.rp, c.e, Deg(c.nuDeg), MU, r0, v0);
    ASSERT_TRUE(PropagateConic(r0, v0, MU, c.t, r, v));
    reference::Fly(r0, v0, MU, c.t, rRef, vRef);
    // Both sides are good to ~1e-13 of |r| on these arcs; 1e-9 is the bound
    // the toolkit promises, a kilometre-scale miss shows a wrong branch.
    EXPECT_LT(Length(r - rRef), 1e-9 * Length(rRef)) << c.name;
    EXPECT_LT(Length(v - vRef), 1e-9 * Length(vRef)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Conics, PropagateConicCases,
                         ::testing::Values(FlightCase{"Circle", 1.9e6, 0.0, 0, 1234.5},
                                           FlightCase{"LowEllipse", 1.8e6, 0.1, 80, 5000},
                                           FlightCase{"EllipseBackwards", 1.8e6, 0.3, 10, -3000},
                                           FlightCase{"ManyRevolutions", 1.8e6, 0.6, 200, 3.7e6},
                                           FlightCase{"HighEllipseInboundAcrossPeriapsis", 1.8e6, 0.95, -40, 900},
                                           FlightCase{"VeryHighEllipseInbound", 1.8e6, 0.995, -150, 2.0e5},
                                           FlightCase{"NearParabolicEllipse", 1.8e6, 0.9995, -120, 3.0e4},
                                           FlightCase{"ExactParabola", 1.8e6, 1.0, -100, 5000},
                                           // From far out to just before periapsis: rounding
                                           // makes the conic a vast ellipse whose anomaly
                                           // bounds cancel to nothing.
                                           FlightCase{"ExactParabolaFromFarOut", 1.8e6, 1.0, -160, 1.0e5},
                                           FlightCase{"AlmostParabolaFromFarOut", 1.8e6, 1.0 - 1e-12, -160, 1.02e5},
                                           FlightCase{"NearParabolicShortHop", 1.8e6, 1.000008, 30, 89},
                                           FlightCase{"NearParabolicHyperbola", 1.8e6, 1.0005, -120, 2.0e4},
                                           FlightCase{"SlightHyperbolaInbound", 1.8e6, 1.2, -90, 2500},
                                           FlightCase{"HyperbolaApproach", 1.8e6, 1.4, -80, 3000},
                                           FlightCase{"FastHyperbolaLongFlight", 1.8e6, 3.0, 10, 2.0e5},
                                           FlightCase{"HyperbolaBackwards", 1.8e6, 2.0, 60, -4.0e4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PropagateConic, SeededStatesOfEveryConicAgreeWithTheReference) {
    // Eccentricities 0..3 with a fifth of the cases within 1e-3 of e = 1
    // (3% exactly 1),
    // true anomalies over the ellipse or within 90% of a hyperbola's
    // asymptote, flights of 0.01..10 of a time scale in either direction:
    // the period, or for open and near-parabolic conics that of an orbit of
    // semi-major axis min(|a|, 100 rp).
    std::mt19937_64 random(1512);
    std::uniform_real_distribution<double> unit(0, 1);
    const int cases = 1500;
    int failed = 0;
    double worstRelativeError = 0;
    for (int i = 0; i < cases; ++i) {
        const double rp = 1.75e6 + 1.25e6 * unit(random);
        const double kind = unit(random);
        const double e = kind < 0.03 ? 1.0 : kind < 0.2 ? 0.999 + 0.002 * unit(random) : 3 * unit(random);
        const double nuLimit = e < 1 ? M_PI : 0.9 * std::acos(-1 / e);
        const double nu = (2 * unit(random) - 1) * nuLimit;
        const double a = e == 1 ? 100 * rp : rp / std::fabs(1 - e);
        const double scale = 2 * M_PI * std::sqrt(std::pow(std::min(a, 100 * rp), 3) / MU);
        const double t = scale * std::pow(10.0, -2 + 3 * unit(random)) * (unit(random) < 0.5 ? -1 : 1);
        VECTOR3 r0, v0, r, v, rRef, vRef;
        reference::StateAt(rp, e, nu, MU, r0, v0);
        if (!PropagateConic(r0, v0, MU, t, r, v)) {
            ++failed;
            continue;
        }
        reference::Fly(r0, v0, MU, t, rRef, vRef);
        worstRelativeError = std::max(worstRelativeError, Length(r - rRef) / Length(rRef));
    }
    std::printf("PropagateConic: %d states, %d failed, worst error %.3g of |r|\n", cases, failed, worstRelativeError);
    EXPECT_EQ(failed, 0);
    // Measured worst ~1e-11 (exact parabolas, long flights); 1e-9 is the promise.
    EXPECT_LT(worstRelativeError, 1e-9);
}

TEST(PropagateConic, RefusesWhatHasNoAnswerAndLeavesTheStart) {
    VECTOR3 r0, v0;
    reference::StateAt(1.8e6, 0.2, Deg(30), MU, r0, v0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Bad {
        const char* name;
        VECTOR3 r, v;
        double mu, t;
    };
    for (const Bad& b : {Bad{"NaNTime", r0, v0, MU, nan}, Bad{"InfiniteTime", r0, v0, MU, inf},
                         Bad{"ZeroPosition", {0, 0, 0}, v0, MU, 100}, Bad{"NoGravity", r0, v0, 0, 100},
                         Bad{"NaNVelocity", r0, {nan, 0, 0}, MU, 100},
                         // 1e300 s on a hyperbola: out past any double.
                         Bad{"OverflowingFlight", r0, 3 * v0, MU, 1e300}}) {
        VECTOR3 r, v;
        EXPECT_FALSE(PropagateConic(b.r, b.v, b.mu, b.t, r, v)) << b.name;
        EXPECT_EQ(r, b.r) << b.name;
    }
}

TEST(SolveUniversalX, ConvergesFromAnyStart) {
    // Starts far off on either side of the root: the bracket turns
    // runaway Newton steps into bisection.
    VECTOR3 r0, v0;
    reference::StateAt(1.8e6, 0.97, Deg(-60), MU, r0, v0);
    const double a = 1.8e6 / 0.03;
    const double t = 7000;
    double xRef = 0, zRef = 0;
    ASSERT_TRUE(SolveUniversalX(xRef, zRef, r0, v0, a, t, std::sqrt(MU)));
    for (double start : {-1e9, -1.0, 0.0, 1e-3, 1e4, 1e9}) {
        double x = start, z = 0;
        EXPECT_TRUE(SolveUniversalX(x, z, r0, v0, a, t, std::sqrt(MU))) << start;
        EXPECT_NEAR(x, xRef, 1e-9 * std::fabs(xRef)) << start;  // a root to ~1e-12 of itself
    }
}

TEST(LambertVelocities, PublishedExample) {
    // Earth, r1 = (5000, 10000, 2100) km, r2 = (-14600, 2500, 7000) km, one
    // hour: v1 = (-5.9925, 1.9254, 3.2456) km/s, v2 = (-3.3125, -4.1966,
    // -0.38529) km/s as printed; compared within half a unit of the last
    // printed digit.
    VECTOR3 v1, v2;
    ASSERT_TRUE(LambertVelocities({5000e3, 10000e3, 2100e3}, {-14600e3, 2500e3, 7000e3}, 3600, 398600e9, v1, v2));
    EXPECT_NEAR(v1.x, -5992.5, 0.05);
    EXPECT_NEAR(v1.y, 1925.4, 0.05);
    EXPECT_NEAR(v1.z, 3245.6, 0.05);
    EXPECT_NEAR(v2.x, -3312.5, 0.05);
    EXPECT_NEAR(v2.y, -4196.6, 0.05);
    EXPECT_NEAR(v2.z, -385.29, 0.005);
}

TEST(LambertVelocities, QuarterOfACircleGivesCircularVelocities) {
    const double r0 = 1.9e6;
    const double vc = std::sqrt(MU / r0);
    const double T = 2 * M_PI * std::sqrt(r0 * r0 * r0 / MU);
    VECTOR3 v1, v2;
    ASSERT_TRUE(LambertVelocities({r0, 0, 0}, {0, 0, r0}, T / 4, MU, v1, v2));
    // The time is matched to 1e-13 of itself: velocities to micrometres per second.
    EXPECT_NEAR(Length(v1 - VECTOR3{0, 0, vc}), 0, 1e-6);
    EXPECT_NEAR(Length(v2 - VECTOR3{-vc, 0, 0}), 0, 1e-6);
}

TEST(LambertVelocities, DegenerateGeometryIsRefused) {
    VECTOR3 v1, v2;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(LambertVelocities({2e6, 0, 0}, {-2e6, 0, 0}, 3000, MU, v1, v2));  // opposite: no plane
    EXPECT_FALSE(LambertVelocities({2e6, 0, 0}, {0, 0, 2e6}, 0, MU, v1, v2));
    EXPECT_FALSE(LambertVelocities({0, 0, 0}, {0, 0, 2e6}, 100, MU, v1, v2));
    EXPECT_FALSE(LambertVelocities({2e6, 0, 0}, {0, 0, 2e6}, nan, MU, v1, v2));
    EXPECT_FALSE(LambertVelocities({2e6, 0, 0}, {0, 0, 2e6}, 100, -MU, v1, v2));
    EXPECT_FALSE(LambertVelocities({nan, 0, 0}, {0, 0, 2e6}, 100, MU, v1, v2));
    EXPECT_EQ(v1, (VECTOR3{0, 0, 0}));
}

TEST(LambertVelocities, LongFlightsAnswerUntilTheTimeIsIllConditioned) {
    const VECTOR3 r1 = {2e6, 0, 0}, r2 = {0, 2.5e6, 0};
    VECTOR3 v1, v2;
    // About ten thousand periods: the arc climbs to ~1e9 m, where a
    // last-digit change of the departure speed moves the arrival by
    // centimetres; a tenth of a metre leaves room for that and catches the
    // cancellation of 1 - cos near the one-revolution limit (~0.2 m).
    ASSERT_TRUE(LambertVelocities(r1, r2, 1e8, MU, v1, v2));
    VECTOR3 rEnd, vEnd;
    reference::Fly(r1, v1, MU, 1e8, rEnd, vEnd);
    EXPECT_LT(Length(rEnd - r2), 0.1);
    // Longer still, no double velocity flies the arc to a part in 1e9 of
    // its time (kilometres to millions of kilometres off): refused.
    for (double t : {1e10, 1e12, 1e15}) {
        EXPECT_FALSE(LambertVelocities(r1, r2, t, MU, v1, v2)) << t;
        EXPECT_EQ(v1, (VECTOR3{0, 0, 0})) << t;
    }
}

TEST(LambertVelocities, AlmostRectilinearTransfers) {
    // Zero or almost zero transfer angle: the chord is (almost) the radial
    // difference and the parabola's y rounds to 0 or below.
    const double t = 3000;
    for (const VECTOR3& r2 : {VECTOR3{2e6, 0, 0}, VECTOR3{4e6, 0, 0}, VECTOR3{4e6, 1e-3, 0},
                              VECTOR3{2e6 * std::cos(1e-7), 2e6 * std::sin(1e-7), 0}}) {
        const VECTOR3 r1 = {2e6, 0, 0};
        VECTOR3 v1, v2;
        ASSERT_TRUE(LambertVelocities(r1, r2, t, MU, v1, v2)) << r2.x << " " << r2.y;
        VECTOR3 rEnd, vEnd;
        reference::Fly(r1, v1, MU, t, rEnd, vEnd);
        EXPECT_LT(Length(rEnd - r2), 1e-3) << r2.x << " " << r2.y;  // as the seeded transfers
    }
}

// Seeded prograde transfers around the Moon-sized body: radii 1.75e6..3e6 m,
// transfer angles and flight times (in circular periods at the mean radius)
// drawn from the given ranges. The departure velocity, flown by the
// reference for t, must arrive at r2.
struct LambertDomain {
    const char* name;
    double angleLowDeg, angleHighDeg, timeLow, timeHigh;
    int cases;
};

class LambertSeeded : public ::testing::TestWithParam<LambertDomain> {};

TEST_P(LambertSeeded, TransfersArriveAtTheirTarget) {
    const LambertDomain d = GetParam();
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> radius(1.75e6, 3.0e6);
    std::uniform_real_distribution<double> angleDeg(d.angleLowDeg, d.angleHighDeg);
    std::uniform_real_distribution<double> fraction(d.timeLow, d.timeHigh);
    std::uniform_real_distribution<double> unit(-1, 1);
    int failed = 0;
    double worstMiss = 0, worstArrivalSpeedError = 0;
    for (int i = 0; i < d.cases; ++i) {
        VECTOR3 u1 = {unit(random), unit(random), unit(random)};
        u1 = Unit(u1);
        VECTOR3 other = {unit(random), unit(random), unit(random)};
        const VECTOR3 normal = Unit(Cross(u1, other));
        const VECTOR3 side = Cross(normal, u1);
        const double angle = Deg(angleDeg(random));
        const double r1Length = radius(random), r2Length = radius(random);
        const VECTOR3 r1 = r1Length * u1;
        const VECTOR3 r2 = r2Length * (std::cos(angle) * u1 + std::sin(angle) * side);
        const double rm = (r1Length + r2Length) / 2;
        const double t = fraction(random) * 2 * M_PI * std::sqrt(rm * rm * rm / MU);

        VECTOR3 v1, v2;
        if (!LambertVelocities(r1, r2, t, MU, v1, v2)) {
            ++failed;
            continue;
        }
        VECTOR3 rEnd, vEnd;
        reference::Fly(r1, v1, MU, t, rEnd, vEnd);
        worstMiss = std::max(worstMiss, Length(rEnd - r2));
        worstArrivalSpeedError = std::max(worstArrivalSpeedError, Length(vEnd - v2));
    }
    std::printf("Lambert %s: %d cases, %d failed, worst miss %.3g m, worst arrival velocity error %.3g m/s\n", d.name,
                d.cases, failed, worstMiss, worstArrivalSpeedError);
    EXPECT_EQ(failed, 0);
    // The time is matched to 1e-13 of itself (measured worst miss ~1e-5 m
    // over a million cases); a millimetre keeps a margin for other seeds,
    // a real fault (wrong branch, a stalled iteration) misses by kilometres.
    EXPECT_LT(worstMiss, 1e-3);
    EXPECT_LT(worstArrivalSpeedError, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Conics, LambertSeeded,
                         ::testing::Values(LambertDomain{"WholeRange", 0.1, 179, 0.01, 5, 20000},
                                           // Where a first Newton step used to jump to the edge of
                                           // the one-revolution limit and then crawl.
                                           LambertDomain{"LongWayRoundTheApoapsis", 119, 165, 0.77, 0.98, 5000},
                                           LambertDomain{"ShortHopsOnHyperbolas", 0.1, 20, 0.01, 0.05, 3000},
                                           LambertDomain{"AlmostOpposite", 175, 179, 0.3, 5, 3000},
                                           // Far towards the one-revolution limit, where the start
                                           // comes from its asymptote.
                                           LambertDomain{"ManyPeriods", 0.1, 179, 5, 20, 2000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TimeToRadius, CrossingsOnAnEllipse) {
    // rp 1.8e6, ra 2.6e6; rho 2.2e6 is crossed climbing and descending.
    const double rp = 1.8e6, ra = 2.6e6, rho = 2.2e6;
    const double e = (ra - rp) / (ra + rp);
    for (double nuDeg : {20.0, 150.0, 179.0, 200.0, 300.0, 355.0}) {
        VECTOR3 r, v;
        reference::StateAt(rp, e, Deg(nuDeg), MU, r, v);
        const double t = TimeToRadius(r, v, MU, rho);
        ASSERT_GT(t, 0) << nuDeg;
        VECTOR3 r1, v1;
        reference::Propagate(r, v, MU, t, r1, v1);
        // The crossing is found by formula; at ~500 m/s of radial speed a
        // microsecond of time is sub-millimetre, so 1 m is generous.
        EXPECT_NEAR(Length(r1), rho, 1.0) << nuDeg;
        // And it is the next crossing: the radius stays on one side before it.
        const double side = Length(r) - rho;
        for (int k = 1; k < 100; ++k) {
            VECTOR3 rk, vk;
            reference::Propagate(r, v, MU, t * k / 100.0, rk, vk);
            EXPECT_GT((Length(rk) - rho) * side, 0) << nuDeg << " sample " << k;
        }
    }
}

TEST(TimeToRadius, OpenPathsAndUnreachableRadii) {
    VECTOR3 r, v;
    // Escaping above rho and climbing: never again.
    reference::StateAt(1.8e6, 1.5, Deg(60), MU, r, v);
    EXPECT_EQ(TimeToRadius(r, v, MU, 1.9e6), -1);
    // Approaching from above: the descending crossing.
    reference::StateAt(1.8e6, 1.5, Deg(-100), MU, r, v);
    const double rho = 2.5e6;
    ASSERT_GT(Length(r), rho);
    const double t = TimeToRadius(r, v, MU, rho);
    ASSERT_GT(t, 0);
    VECTOR3 r1, v1;
    reference::Propagate(r, v, MU, t, r1, v1);
    EXPECT_NEAR(Length(r1), rho, 1.0);  // as on the ellipse
    EXPECT_LT(Dot(r1, v1), 0);
    // Below periapsis or above apoapsis, and on a circle: -1.
    reference::StateAt(1.8e6, 0.1, Deg(30), MU, r, v);
    EXPECT_EQ(TimeToRadius(r, v, MU, 1.7e6), -1);
    EXPECT_EQ(TimeToRadius(r, v, MU, 5e6), -1);
    EXPECT_EQ(TimeToRadius({2e6, 0, 0}, {0, 0, std::sqrt(MU / 2e6)}, MU, 2.1e6), -1);
}

// Flying the returned time turns the position through the angle asked for,
// on circles, ellipses (through periapsis and apoapsis) and hyperbolas.
// 1e-8 rad: the reference propagation and the Kepler solves agree to about
// 1e-10 of the arc.
TEST(TimeToAngle, FlyingTheTimeTurnsThroughTheAngle) {
    struct Case {
        double e, nuDeg, angleDeg;
    };
    for (const Case c :
         {Case{0.0, 0, 90}, Case{0.0, 0, 350}, Case{0.1, 30, 200}, Case{0.1, -20, 359}, Case{0.7, -170, 300},
          Case{0.7, 100, 120}, Case{1.5, -100, 150}, Case{1.5, -100, 1}, Case{3.0, 20, 60}}) {
        VECTOR3 r, v;
        reference::StateAt(1.8e6, c.e, Deg(c.nuDeg), MU, r, v);
        const double t = TimeToAngle(r, v, MU, Deg(c.angleDeg));
        ASSERT_GE(t, 0) << c.e << " " << c.nuDeg << " " << c.angleDeg;
        VECTOR3 r1, v1;
        reference::Propagate(r, v, MU, t, r1, v1);
        const VECTOR3 n = Unit(Cross(r, v));
        double turned = std::atan2(Dot(Cross(r, r1), n), Dot(r, r1));
        if (turned < 0) turned += 2 * M_PI;
        EXPECT_NEAR(turned, Deg(c.angleDeg), 1e-8) << c.e << " " << c.nuDeg << " " << c.angleDeg;
    }
}

TEST(TimeToAngle, AnglesAnOpenPathNeverReachesAndBadInput) {
    VECTOR3 r, v;
    // e = 1.5: the asymptote lies at 131.81 deg; from -100 deg the path turns
    // at most 231.81 deg.
    reference::StateAt(1.8e6, 1.5, Deg(-100), MU, r, v);
    EXPECT_GT(TimeToAngle(r, v, MU, Deg(231)), 0);
    EXPECT_EQ(TimeToAngle(r, v, MU, Deg(232)), -1);
    EXPECT_EQ(TimeToAngle(r, v, MU, -0.1), -1);
    EXPECT_EQ(TimeToAngle(r, v, MU, 2 * M_PI), -1);
    EXPECT_EQ(TimeToAngle({0, 0, 0}, v, MU, 1.0), -1);
    EXPECT_EQ(TimeToAngle(r, v, 0, 1.0), -1);
    EXPECT_EQ(TimeToAngle(r, v, MU, 0), 0);
}

TEST(EquToGlobal, RotationAndAxisTilt) {
    // Without tilt a point on the equator turns with the rotation angle.
    const VECTOR3 p = EquToGlobal(0, 0.3, 1.0, 0, 0, 0.5);
    EXPECT_NEAR(p.x, std::cos(0.8), 1e-15);
    EXPECT_NEAR(p.y, 0, 1e-15);
    EXPECT_NEAR(p.z, std::sin(0.8), 1e-15);
    // The pole leans by the obliquity towards the axis longitude.
    const double eps = 0.4, theta = 1.1;
    const VECTOR3 pole = EquToGlobal(M_PI / 2, 0, 2.0, eps, theta, 2.0);
    EXPECT_NEAR(pole.x, -2 * std::sin(theta) * std::sin(eps), 1e-14);
    EXPECT_NEAR(pole.y, 2 * std::cos(eps), 1e-14);
    EXPECT_NEAR(pole.z, 2 * std::cos(theta) * std::sin(eps), 1e-14);
}

}  // namespace
