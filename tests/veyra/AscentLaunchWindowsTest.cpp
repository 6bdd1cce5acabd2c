// Launch windows against a brute-force reference: the site is rotated step
// by step about the pole over the coming rotations, its distance from the
// target plane is sampled, and the sign changes of that distance against 0
// and +-8000 m are refined by bisection. The windows are the stretches in
// which the site lies within 8000 m of the plane.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "orbital/LaunchWindows.h"

namespace {

constexpr double kRad = M_PI / 180.0;
constexpr double kR = 1737400.0;       // Moon's mean radius, m
constexpr double kPeriod = 2360591.5;  // Moon's rotation period, s
constexpr double kNow = 5000.0;        // s
constexpr double kBand = WINDOW_HALF_WIDTH;

// A slightly tilted pole, so that no vector lies along a coordinate axis.
const VECTOR3 kPole = Unit(VECTOR3{0.03, 1.0, -0.02});
const VECTOR3 kE1 = Unit(Cross(kPole, VECTOR3{0, 0, 1}));
const VECTOR3 kE2 = Cross(kPole, kE1);

// Point at latitude lat and (inertial) longitude lng on the body.
VECTOR3 SurfacePoint(double lat, double lng) {
    return kR * (std::cos(lat) * (std::cos(lng) * kE1 + std::sin(lng) * kE2) + std::sin(lat) * kPole);
}

// Normal of a prograde orbit of inclination inc whose ascending node lies at
// longitude node.
VECTOR3 PlaneNormal(double inc, double node) {
    const VECTOR3 nodeDir = std::cos(node) * kE1 + std::sin(node) * kE2;
    return Unit(std::cos(inc) * kPole - std::sin(inc) * Cross(kPole, nodeDir));
}

// The site at latitude lat and longitude lng, moving east (its longitude grows).
LaunchSite Site(double lat, double lng) {
    const VECTOR3 r = SurfacePoint(lat, lng);
    const VECTOR3 v = (2 * M_PI / kPeriod) * Cross(kPole, r);
    return {r, v, lat, kR, kPeriod, kPole, kNow};
}

// --- the brute-force reference ----------------------------------------------

// Position of the site t seconds after `now`: turned about the pole in the
// sense of its velocity (Rodrigues' formula).
VECTOR3 SiteAt(const LaunchSite& s, double t) {
    const double sense = Dot(s.velocity, Cross(s.pole, s.position)) >= 0 ? 1.0 : -1.0;
    const double angle = sense * 2 * M_PI * t / s.period;
    const VECTOR3& k = s.pole;
    const VECTOR3& r = s.position;
    return r * std::cos(angle) + Cross(k, r) * std::sin(angle) + k * (Dot(k, r) * (1 - std::cos(angle)));
}

// Times (absolute) in [from, to] at which n.r(t) - offset changes sign.
std::vector<double> Crossings(const LaunchSite& s, const VECTOR3& n, double offset, double from, double to) {
    constexpr int kSamples = 40000;  // 59 s apart on this rotation; the cases keep crossings hours apart
    auto f = [&](double t) { return Dot(n, SiteAt(s, t - s.now)) - offset; };
    std::vector<double> times;
    const double step = (to - from) / kSamples;
    double a = from, fa = f(a);
    for (int i = 1; i <= kSamples; ++i) {
        double b = from + i * step, fb = f(b);
        if ((fa < 0) != (fb < 0)) {
            double lo = a, hi = b, flo = fa;
            while (hi - lo > 1e-4) {
                const double mid = 0.5 * (lo + hi), fm = f(mid);
                if ((fm < 0) == (flo < 0)) {
                    lo = mid;
                    flo = fm;
                } else {
                    hi = mid;
                }
            }
            times.push_back(0.5 * (lo + hi));
        }
        a = b;
        fa = fb;
    }
    return times;
}

struct Interval {
    double begin, end;
};

// The stretches within the band, over the rotation before now and two after;
// the first listed is the one open now or the next to open.
std::vector<Interval> BandIntervals(const LaunchSite& s, const VECTOR3& n) {
    const double from = s.now - s.period, to = s.now + 2 * s.period;
    std::vector<double> edges = Crossings(s, n, +kBand, from, to);
    const std::vector<double> minus = Crossings(s, n, -kBand, from, to);
    edges.insert(edges.end(), minus.begin(), minus.end());
    std::sort(edges.begin(), edges.end());
    std::vector<Interval> inside;
    auto in = [&](double t) { return std::fabs(Dot(n, SiteAt(s, t - s.now))) < kBand; };
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        if (in(0.5 * (edges[i] + edges[i + 1]))) inside.push_back({edges[i], edges[i + 1]});
    }
    std::vector<Interval> coming;
    for (const Interval& w : inside) {
        if (w.end > s.now) coming.push_back(w);
    }
    return coming;
}

// --- cases -------------------------------------------------------------------

struct WindowCase {
    const char* name;
    double latDeg, lngDeg;   // site
    double incDeg, nodeDeg;  // target plane
    int kind;                // expected windowKind
    bool openNow;
};

// q = R sin(lat) cos(inc) - R cos(lat) sin(inc) sin(lng - node): the site's
// distance from the plane. With inc 8 deg at the equator the band is 1.9 deg
// of longitude either side of the node (at 0.5 deg north it lies 1.7 to 5.5
// deg past it); the single-plane cases put the
// latitude circle's centre 5 km or 10 km off a plane tilted 0.2 deg
// (swinging +-6 km), the always-open one swings +-3 km about the plane.
const double kSmallInc = 0.2;
const double kLat5km = std::asin(5000.0 / (kR * std::cos(kSmallInc * kRad))) / kRad;
const double kLat10km = std::asin(10000.0 / (kR * std::cos(kSmallInc * kRad))) / kRad;
const double kLat3km = std::asin(3000.0 / kR) / kRad;

const WindowCase kCases[] = {
    // All three planes crossed: two windows per rotation (case 7).
    {"TwoWindowsAhead", 0.5, 30.0 - 5.0, 8.0, 30.0, WINDOW_TWO, false},
    {"TwoWindowsAheadSouthOfTheEquator", -1.0, 210.0 + 14.0, 8.0, 30.0, WINDOW_TWO, false},
    {"OpenNowBeforeThePlane", 0.0, 30.0 - 1.0, 8.0, 30.0, WINDOW_TWO, true},
    {"OpenNowPastThePlane", 0.0, 30.0 + 1.0, 8.0, 30.0, WINDOW_TWO, true},
    {"OpenNowPastThePlaneNorthOfTheEquator", 0.5, 30.0 + 4.5, 8.0, 30.0, WINDOW_TWO, true},
    {"OpenNowPastTheDescendingNode", 0.0, 210.0 + 1.2, 8.0, 30.0, WINDOW_TWO, true},
    // Only the plane 8000 m on one side is crossed (cases 1, 3, 4 and 6).
    {"OnePlaneWithTarget", -kLat5km, 30.0 + 90.0, kSmallInc, 30.0, WINDOW_ONE, false},
    {"OnePlaneWithTargetOpenNow", -kLat5km, 30.0, kSmallInc, 30.0, WINDOW_ONE, true},
    {"OtherPlaneWithTarget", kLat5km, 30.0 - 90.0, kSmallInc, 30.0, WINDOW_ONE, false},
    {"OtherPlaneWithTargetOpenNow", kLat5km, 30.0 + 180.0, kSmallInc, 30.0, WINDOW_ONE, true},
    {"OnePlaneWithoutTarget", -kLat10km, 30.0 + 90.0, kSmallInc, 30.0, WINDOW_ONE, false},
    {"OnePlaneWithoutTargetOpenNow", -kLat10km, 30.0 - 90.0, kSmallInc, 30.0, WINDOW_ONE, true},
    // Only the target plane: always within the band (case 2).
    {"AlwaysOpen", 0.0, 10.0, 0.1, 30.0, WINDOW_ALWAYS, true},
    // No crossing at all.
    {"FarFromAnEquatorialPlane", 20.0, 10.0, 0.0, 0.0, WINDOW_NONE, false},
    {"FarFromAnInclinedPlane", 30.0, 10.0, 5.0, 90.0, WINDOW_NONE, false},
    // No crossing, but the site never leaves the band: always open.
    {"NearAnEquatorialPlane", kLat3km, 10.0, 0.0, 0.0, WINDOW_ALWAYS, true},
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class LaunchWindowCases : public ::testing::TestWithParam<WindowCase> {};

// Bisection stops at 1e-4 s; acos near 0 and pi loses about 1e-8 rad, which
// is 0.004 s of this rotation.
constexpr double kTimeTolerance = 0.01;

TEST_P(LaunchWindowCases, MatchTheBruteForceScan) {
    const WindowCase c = GetParam();
    const LaunchSite site = Site(c.latDeg * kRad, c.lngDeg * kRad);
    const VECTOR3 n = PlaneNormal(c.incDeg * kRad, c.nodeDeg * kRad);
    const LaunchWindowTimes w = ComputeLaunchWindows(site, n);

    EXPECT_EQ(w.windowKind, c.kind);
    EXPECT_EQ(w.insideNow, c.openNow);

    // The crossings of the coming rotation, earlier first; 0 and 0 when none.
    const double end = kNow + kPeriod;
    struct Plane {
        double offset, first, second;
    };
    for (const Plane& p : {Plane{0, w.inPlaneTime1, w.inPlaneTime2}, Plane{+kBand, w.plus1, w.plus2},
                           Plane{-kBand, w.minus1, w.minus2}}) {
        const std::vector<double> ref = Crossings(site, n, p.offset, kNow, end);
        ASSERT_TRUE(ref.empty() || ref.size() == 2) << p.offset;
        if (ref.empty()) {
            EXPECT_EQ(p.first, 0) << p.offset;
            EXPECT_EQ(p.second, 0) << p.offset;
        } else {
            EXPECT_NEAR(p.first, ref[0], kTimeTolerance) << p.offset;
            EXPECT_NEAR(p.second, ref[1], kTimeTolerance) << p.offset;
        }
    }

    if (c.kind == WINDOW_NONE) {
        EXPECT_TRUE(BandIntervals(site, n).empty());
        EXPECT_EQ(w.window1Begin, kNow);
        EXPECT_EQ(w.window1End, kNow);
        return;
    }
    if (c.kind == WINDOW_ALWAYS) {
        EXPECT_TRUE(BandIntervals(site, n).empty());  // never leaves the band: no edges
        EXPECT_EQ(w.window1Begin, kNow);
        EXPECT_EQ(w.window1End, kNow + ALWAYS_OPEN_LENGTH);
        return;
    }
    const std::vector<Interval> ref = BandIntervals(site, n);
    ASSERT_GE(ref.size(), 2u);
    EXPECT_NEAR(w.window1Begin, ref[0].begin, kTimeTolerance);
    EXPECT_NEAR(w.window1End, ref[0].end, kTimeTolerance);
    if (c.openNow) {
        EXPECT_LT(w.window1Begin, kNow);
        EXPECT_GT(w.window1End, kNow);
    } else {
        EXPECT_GT(w.window1Begin, kNow);
    }
    if (c.kind == WINDOW_TWO) {
        EXPECT_NEAR(w.window2Begin, ref[1].begin, kTimeTolerance);
        EXPECT_NEAR(w.window2End, ref[1].end, kTimeTolerance);
        // One window per pass through the plane, each holding its in-plane time.
        const double t1 = w.inPlaneTime1, t2 = w.inPlaneTime2;
        const bool firstHoldsT1 = w.window1Begin < t1 && t1 < w.window1End;
        const bool firstHoldsT2Ago = w.window1Begin < t2 - kPeriod && t2 - kPeriod < w.window1End;
        EXPECT_TRUE(firstHoldsT1 || firstHoldsT2Ago);
    } else {
        // One window per rotation: the next one is a rotation later.
        EXPECT_NEAR(ref[1].begin - ref[0].begin, kPeriod, kTimeTolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Geometry, LaunchWindowCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LaunchWindowGeometry, LaterComputationShiftsTheTimesByTheElapsedTimeOnly) {
    const double lng0 = 25.0, elapsed = 3600.0;
    const LaunchSite early = Site(0.5 * kRad, lng0 * kRad);
    LaunchSite late = Site(0.5 * kRad, lng0 * kRad + 2 * M_PI * elapsed / kPeriod);
    late.now = kNow + elapsed;
    const VECTOR3 n = PlaneNormal(8 * kRad, 30 * kRad);
    const LaunchWindowTimes a = ComputeLaunchWindows(early, n), b = ComputeLaunchWindows(late, n);
    ASSERT_EQ(a.windowKind, WINDOW_TWO);
    ASSERT_EQ(b.windowKind, WINDOW_TWO);
    EXPECT_NEAR(b.window1Begin, a.window1Begin, kTimeTolerance);
    EXPECT_NEAR(b.window1End, a.window1End, kTimeTolerance);
    EXPECT_NEAR(b.window2Begin, a.window2Begin, kTimeTolerance);
    EXPECT_NEAR(b.window2End, a.window2End, kTimeTolerance);
    EXPECT_NEAR(b.inPlaneTime1, a.inPlaneTime1, kTimeTolerance);
}

TEST(LaunchWindowGeometry, DegenerateInputGivesNoCrossing) {
    const VECTOR3 n = PlaneNormal(8 * kRad, 30 * kRad);
    struct Degenerate {
        const char* name;
        LaunchSite site;
    };
    LaunchSite still = Site(0.5 * kRad, 25 * kRad);
    still.period = 0;
    LaunchSite atPole = Site(M_PI / 2, 0);
    LaunchSite noRadius = Site(0.5 * kRad, 25 * kRad);
    noRadius.radius = 0;
    for (const Degenerate& d : {Degenerate{"body without rotation", still}, Degenerate{"site at the pole", atPole},
                                Degenerate{"no radius", noRadius}}) {
        double first = -1, second = -1;
        EXPECT_FALSE(PlaneCrossingTimes(d.site, n, 0, first, second)) << d.name;
        EXPECT_EQ(first, 0) << d.name;
        const LaunchWindowTimes w = ComputeLaunchWindows(d.site, n);
        EXPECT_TRUE(std::isfinite(w.window1Begin) && std::isfinite(w.window1End)) << d.name;
        EXPECT_EQ(w.caseNumber, 0) << d.name;
    }
}

}  // namespace
