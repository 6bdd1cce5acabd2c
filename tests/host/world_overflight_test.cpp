// The over-base placement: a vessel placed on an orbit that passes over a
// base after a time or a lead angle is, when it coasts there, over the base
// at the altitude asked for, heading north or south as asked. The body turns
// under the orbit meanwhile, so each case checks the rotation is accounted for.
#include <gmock/gmock.h>

#include <cmath>

#include "Body.h"
#include "Geometry.h"
#include "world_fixture.h"

namespace vantor::test {
namespace {

struct OverflightCase {
    const char* name;
    const char* body;
    double baseLatDeg;
    double altM;  // over the base; 0: use periapsis and v_inf
    double periapsisAltM;
    double e;
    double vInfMps;
    double taAtBaseDeg;
    double iDeg;
    bool ascending;
    double timeS;  // time to the base (exact multiple of the step)
};

class OverflightTest : public WorldTest, public ::testing::WithParamInterface<OverflightCase> {};

// Steps of 1 s (0.02 s base step at warp 50): the vessel coasts, which the
// host propagates exactly on the conic for any step length.
void coast(World& world, double seconds) {
    world.setTimeAcceleration(50);
    const auto steps = static_cast<int>(std::lround(seconds));
    for (int k = 0; k < steps; ++k) world.step();
}

TEST_P(OverflightTest, PassesOverTheBaseAtTheTimeAndAltitudeAsked) {
    const OverflightCase& c = GetParam();
    world->setStart(51623.37, 0.02);  // an arbitrary epoch: the rotation angle is not the one at J2000
    const double baseLngDeg = 37.5;
    world->addBase({"Target", c.body, baseLngDeg, c.baseLatDeg, {}});

    OverBasePlacement p;
    p.base = "Target";
    if (c.altM > 0) {
        p.altM = c.altM;
        p.e = c.e;
    } else {
        p.periapsisAltM = c.periapsisAltM;
        if (c.vInfMps > 0)
            p.vInfMps = c.vInfMps;
        else
            p.e = c.e;
    }
    p.taAtBaseDeg = c.taAtBaseDeg;
    p.iDeg = c.iDeg;
    p.ascending = c.ascending;
    p.timeS = c.timeS;
    VESSEL* v = iface(add("Probe", "hover-lander", p));

    double radiusM = 0;
    for (const auto& b : world->bodies())
        if (b.name == c.body) radiusM = b.radiusM;
    coast(*world, c.timeS - 1);
    double lng = 0, latBefore = 0, rad = 0;
    v->GetEquPos(lng, latBefore, rad);
    coast(*world, 1);
    double lat = 0;
    v->GetEquPos(lng, lat, rad);

    const double missM = surfaceDistance(radiusM, lng, lat, baseLngDeg * kRadPerDeg, c.baseLatDeg * kRadPerDeg);
    // Exact conic and exact rotation: the miss is rounding over an orbit of
    // 1e6..1e7 m, well under a metre.
    EXPECT_LT(missM, 1.0);
    const double wantAltM =
        c.altM > 0
            ? c.altM
            : (radiusM + c.periapsisAltM) * (1 + c.e) / (1 + c.e * std::cos(c.taAtBaseDeg * kRadPerDeg)) - radiusM;
    if (c.altM > 0 || c.vInfMps == 0) {
        EXPECT_NEAR(rad - radiusM, wantAltM, 1.0);
    }
    if (c.iDeg > 0 && std::fabs(c.baseLatDeg) < c.iDeg - 1) {
        if (c.ascending) {
            EXPECT_GT(lat, latBefore);
        } else {
            EXPECT_LT(lat, latBefore);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orbits, OverflightTest,
    ::testing::Values(OverflightCase{"MoonEquatorial", "Moon", 0, 100e3, 0, 0, 0, 0, 0, true, 1200},
                      OverflightCase{"MoonInclinedAscending", "Moon", 12, 60e3, 0, 0, 0, 0, 35, true, 2500},
                      OverflightCase{"MoonInclinedDescending", "Moon", 12, 60e3, 0, 0, 0, 0, 35, false, 2500},
                      OverflightCase{"MoonPolarSouthern", "Moon", -70, 150e3, 0, 0, 0, 0, 90, false, 5000},
                      OverflightCase{"MoonRetrograde", "Moon", 20, 80e3, 0, 0, 0, 0, 140, true, 3000},
                      OverflightCase{"MoonAfterMoreThanAnOrbit", "Moon", 5, 20e3, 0, 0, 0, 0, 10, true, 9000},
                      OverflightCase{"MercuryEccentric", "Mercury", -30, 50e3, 0, 0.05, 0, 0, 60, true, 3000},
                      OverflightCase{"IoEccentricPastPeriapsis", "Io", 15, 0, 30e3, 0.05, 0, 25, 45, true, 2000},
                      OverflightCase{"EuropaHyperbolicApproach", "Europa", 0, 0, 20e3, 0, 800, 10, 5, true, 1500},
                      OverflightCase{"MarsTiltedFastSpinner", "Mars", 40, 300e3, 0, 0, 0, 0, 65, false, 4000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OverflightTest, LeadAngleIsTheAngleFlownToTheBase) {
    // Circular equatorial orbit, lead 90 degrees: a quarter period later the
    // vessel is over the base. The period is chosen from the lunar gm so the
    // quarter is a whole number of 1 s steps only approximately; the miss
    // then stays below the distance flown in half a step.
    world->addBase({"Target", "Moon", 10, 0, {}});
    OverBasePlacement p;
    p.base = "Target";
    p.altM = 100e3;
    p.leadDeg = 90;
    VESSEL* v = iface(add("Probe", "hover-lander", p));
    double gm = 0, radiusM = 0;
    for (const auto& b : world->bodies())
        if (b.name == "Moon") gm = b.gm, radiusM = b.radiusM;
    const double r = radiusM + 100e3;
    const double quarterS = 0.25 * kTwoPi * std::sqrt(r * r * r / gm);
    coast(*world, std::round(quarterS));
    double lng = 0, lat = 0, rad = 0;
    v->GetEquPos(lng, lat, rad);
    const double groundSpeedMps = std::sqrt(gm / r) * radiusM / r;
    EXPECT_LT(surfaceDistance(radiusM, lng, lat, 10 * kRadPerDeg, 0), 0.5 * groundSpeedMps + 1);
}

TEST_F(OverflightTest, RefusesABaseBeyondTheInclination) {
    world->addBase({"Target", "Moon", 0, 40, {}});
    OverBasePlacement p;
    p.base = "Target";
    p.altM = 100e3;
    p.iDeg = 30;
    p.leadDeg = 60;
    EXPECT_THAT([&] { add("Probe", "hover-lander", p); },
                ::testing::ThrowsMessage<std::invalid_argument>(::testing::HasSubstr("inclination is below")));
}

}  // namespace
}  // namespace vantor::test
