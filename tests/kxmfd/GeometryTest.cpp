// Scale, projection, clipping, distance text and the nearest body.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "KXMFD.h"

namespace {

// Both sizes are ints, so W / 2 and W / 4 in the tests are whole-number divisions, exact here at
// 200 and 100.
constexpr int W = 400;
constexpr int H = 400;

// ---------------------------------------------------------------------------
// Distance text

struct DistanceCase {
    double metres;
    const char* text;
};

class DistanceText : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(DistanceText, IsWrittenBySize) {
    char text[32];
    FormatDistance(GetParam().metres, text, sizeof text);
    EXPECT_STREQ(text, GetParam().text);
}

// The unit changes exactly at 1000, 1e6, 1e9 and 1e12 m, and plain metres carry no suffix. From
// 1e12 m the text is in astronomical units: 4.5e12 / 1.495978707e11 = 30.08.
INSTANTIATE_TEST_SUITE_P(Sizes, DistanceText,
                         ::testing::Values(DistanceCase{0.0, "0.00"}, DistanceCase{999.5, "999.50"},
                                           DistanceCase{1000.0, "1.00k"}, DistanceCase{421700.0, "421.70k"},
                                           DistanceCase{1e6, "1.00M"}, DistanceCase{421.7e6, "421.70M"},
                                           DistanceCase{1e9, "1.00G"}, DistanceCase{778.5e9, "778.50G"},
                                           DistanceCase{1e12, "6.68AU"}, DistanceCase{4.5e12, "30.08AU"}));

TEST(DistanceText, NeverOverrunsASmallBuffer) {
    // The array is one byte longer than the size passed on, so text[5] is a guard. "30.08AU" is
    // cut to four characters plus the terminator.
    char text[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    FormatDistance(4.5e12, text, 5);
    EXPECT_STREQ(text, "30.0");
    EXPECT_EQ(text[5], 'x');
}

// ---------------------------------------------------------------------------
// Zoom and scale

TEST(Zoom, InThenOutReturnsExactly) {
    // Doubling and halving change only a double's exponent, so the round trip is exact and needs
    // no tolerance.
    for (double zoom : {1.0, 0.25, 1024.0, 0x1p-40}) {
        EXPECT_EQ(ZoomedOut(ZoomedIn(zoom)), zoom);
        EXPECT_EQ(ZoomedIn(ZoomedOut(zoom)), zoom);
    }
    // The scale is the same product before and after.
    const VECTOR3 vessel{7.0e11, 1.0e9, -3.0e11};
    const VECTOR3 jupiter{7.0e11 + 4.2e8, 0.0, -3.0e11};
    const double before = MapScale(JUPITER, vessel, jupiter, W, 1.0);
    EXPECT_EQ(MapScale(JUPITER, vessel, jupiter, W, ZoomedOut(ZoomedIn(1.0))), before);
}

TEST(Zoom, StaysFiniteAndNonZeroAtItsLimits) {
    // At a limit the zoom stays where it is instead of passing it.
    EXPECT_EQ(ZoomedIn(ZOOM_MAX), ZOOM_MAX);
    EXPECT_EQ(ZoomedOut(ZOOM_MIN), ZOOM_MIN);
    double zoom = 1.0;
    // Unchecked, 2000 halvings would reach 2^-2000, which underflows to 0, and no doubling could
    // bring the zoom back from there.
    for (int press = 0; press < 2000; ++press) zoom = ZoomedOut(zoom);
    EXPECT_GT(zoom, 0.0);
    EXPECT_EQ(ZoomedIn(zoom), 2.0 * zoom);
}

// The vessel is at zero distance from itself, so no distance can set the scale; the zoom is used
// directly as pixels per metre.
TEST(Scale, WithTheVesselCentredIsTheZoom) { EXPECT_EQ(MapScale(SHIP, {1e11, 0, 0}, {1e11, 0, 0}, W, 0.125), 0.125); }

TEST(Scale, PutsTheVesselAQuarterWidthFromTheCentredBody) {
    const VECTOR3 io{4.0e11, 2.0e7, -6.0e11};
    // The offset is about 2.267e6 m long, so 100 px for it gives a scale near 4.41e-5 px/m. Its
    // in-plane part is about 2.247e6 m, which puts the vessel some 99.1 px from the centre.
    const VECTOR3 vessel = io + VECTOR3{1.2e6, 3.0e5, -1.9e6};
    const double scale = MapScale(IO, vessel, io, W, 1.0);
    const ScreenPoint centre = ProjectToScreen(io, io, scale, W, H);
    const ScreenPoint at = ProjectToScreen(vessel, io, scale, W, H);
    EXPECT_DOUBLE_EQ(centre.x, W / 2);
    EXPECT_DOUBLE_EQ(centre.y, H / 2);
    // The distance includes the out-of-plane part, which the top view drops:
    // the vessel lies at 100 px times the in-plane share of the distance.
    const VECTOR3 offset = vessel - io;
    const double inPlane = std::hypot(offset.x, offset.z) / Length(offset);
    // 1e-9 px: a few roundings of values near 1e11 m times a scale near 5e-5 px/m.
    EXPECT_NEAR(std::hypot(at.x - centre.x, at.y - centre.y), W / 4 * inPlane, 1e-9);
}

// A quarter width divided by a zero distance would not be finite; callers get 0 instead.
TEST(Scale, IsZeroWhenTheVesselSitsOnTheCentredBody) { EXPECT_EQ(MapScale(EARTH, {1, 2, 3}, {1, 2, 3}, W, 1.0), 0.0); }

TEST(Projection, LooksDownWithPlusZUpAndPlusXRight) {
    // Three different non-zero coordinates make a swapped axis or a missed subtraction show up in
    // the results.
    const VECTOR3 centred{5.0, 7.0, 11.0};
    const ScreenPoint east = ProjectToScreen(centred + VECTOR3{10, 0, 0}, centred, 2.0, W, H);
    const ScreenPoint up = ProjectToScreen(centred + VECTOR3{0, 0, 10}, centred, 2.0, W, H);
    const ScreenPoint north = ProjectToScreen(centred + VECTOR3{0, 10, 0}, centred, 2.0, W, H);
    EXPECT_DOUBLE_EQ(east.x, 220.0);
    EXPECT_DOUBLE_EQ(east.y, 200.0);
    EXPECT_DOUBLE_EQ(up.x, 200.0);
    // 10 m at 2 px/m is 20 px. Screen y grows downwards, so +z takes it from 200 to 180.
    EXPECT_DOUBLE_EQ(up.y, 180.0);
    EXPECT_DOUBLE_EQ(north.x, 200.0);  // ecliptic north is out of the view
    EXPECT_DOUBLE_EQ(north.y, 200.0);
}

// ---------------------------------------------------------------------------
// Clipping to the rectangle 1 ... W - 2

struct ClipCase {
    const char* name;
    ScreenPoint a, b;
    bool drawn;
    // Compared only when drawn is true; the dropped cases leave both points empty.
    ScreenPoint clippedA, clippedB;
};

class Clipping : public ::testing::TestWithParam<ClipCase> {};

TEST_P(Clipping, KeepsThePartInside) {
    const ClipCase& c = GetParam();
    // ClipLine moves the end points in place, so it works on copies and the case keeps its input.
    ScreenPoint a = c.a, b = c.b;
    ASSERT_EQ(ClipLine(a, b, 1, 1, W - 2, H - 2), c.drawn);
    if (c.drawn) {
        // 1e-9 px: the crossings come from one division each.
        EXPECT_NEAR(a.x, c.clippedA.x, 1e-9);
        EXPECT_NEAR(a.y, c.clippedA.y, 1e-9);
        EXPECT_NEAR(b.x, c.clippedB.x, 1e-9);
        EXPECT_NEAR(b.y, c.clippedB.y, 1e-9);
    }
}

// In the steep case the line rises 19900 px over 200 px of width; the top border is 199 px up, a
// hundredth of the way, hence x = 202. The corner case has its ends beyond different sides, so no
// single side rules it out: at x = 1 the line is already at y = -6.
INSTANTIATE_TEST_SUITE_P(
    Lines, Clipping,
    ::testing::Values(
        ClipCase{"BothInsideWhole", {10, 20}, {300, 390}, true, {10, 20}, {300, 390}},
        ClipCase{"OnTheBorderWhole", {1, 1}, {398, 398}, true, {1, 1}, {398, 398}},
        ClipCase{"FarPlanetToTheRightEndsAtTheBorder", {200, 200}, {4.0e9, 200}, true, {200, 200}, {398, 200}},
        ClipCase{"FarPlanetUpLeftEndsAtTheBorder", {200, 200}, {-1.0e12, -1.0e12}, true, {200, 200}, {1, 1}},
        ClipCase{"FarPlanetSteepEndsAtTheTop", {200, 200}, {400, -19700}, true, {200, 200}, {202, 1}},
        ClipCase{"ThroughTheDisplayBothEndsOutside", {-100, 100}, {500, 100}, true, {1, 100}, {398, 100}},
        ClipCase{"BothBeyondTheLeftDropped", {-5, 10}, {0, 300}, false, {}, {}},
        ClipCase{"BothBelowDropped", {10, 400}, {300, 1e9}, false, {}, {}},
        ClipCase{"PastTheCornerDropped", {-10, 5}, {5, -10}, false, {}, {}},
        ClipCase{"NotFiniteDropped", {200, 200}, {INFINITY, 200}, false, {}, {}},
        ClipCase{"NotANumberDropped", {200, NAN}, {100, 200}, false, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Nearest body

struct NearestFixture : ::testing::Test {
    VECTOR3 positions[BODY_COUNT] = {};
    // Offsets between the vessel and each body, indexed like positions; only their lengths matter
    // to these tests.
    VECTOR3 shipRelative[BODY_COUNT] = {};
    bool known[BODY_COUNT];

    NearestFixture() {
        for (bool& k : known) k = true;
        // Every body far away unless a test moves it near.
        for (int body = 0; body < BODY_COUNT; ++body) shipRelative[body] = {1e13, 0, 0};
        // At 7.8e11 m from the Sun, against 1e13 m for the other bodies, the Sun is nearest until
        // a test changes something.
        positions[SHIP] = {7.8e11, 0, 0};
    }
};

TEST_F(NearestFixture, TheSunCountsByTheVesselsDistanceFromIt) {
    EXPECT_EQ(NearestBody(positions, shipRelative, known), SUN);
    // At 2e13 m the Sun loses to the bodies at 1e13 m, and Mercury wins their tie. The Sun's own
    // shipRelative entry is still 1e13, so using it would have kept the Sun in front.
    positions[SHIP] = {2e13, 0, 0};
    EXPECT_EQ(NearestBody(positions, shipRelative, known), MERCURY);
}

TEST_F(NearestFixture, TheClosestMoonWinsAndTheEarlierEntryWinsATie) {
    shipRelative[JUPITER] = {4.2e8, 0, 0};
    // Io and Callisto are equally far, 2.0e6 m, in different directions. Io comes earlier in the
    // table, so a later body has to be strictly closer to replace it.
    shipRelative[IO] = {0, 0, 2.0e6};
    shipRelative[CALLISTO] = {2.0e6, 0, 0};
    EXPECT_EQ(NearestBody(positions, shipRelative, known), IO);
}

TEST_F(NearestFixture, BodiesUnknownToTheHostArePassedOver) {
    shipRelative[IO] = {0, 0, 2.0e6};
    shipRelative[JUPITER] = {4.2e8, 0, 0};
    // Io is over two hundred times closer than Jupiter, so Jupiter can win only if the known flag
    // is checked before the distance counts.
    known[IO] = false;
    EXPECT_EQ(NearestBody(positions, shipRelative, known), JUPITER);
    // The vessel's own entry never counts, however near.
    shipRelative[SHIP] = {0, 0, 0};
    EXPECT_EQ(NearestBody(positions, shipRelative, known), JUPITER);
}

}  // namespace
