// The navigation modes as holds: each attitude mode turns the vessel to its
// target and keeps it there, kill rotation stops a tumble and switches
// itself off, hold altitude keeps a hovering vessel in a narrow band, and
// the modes switch and release as a pilot expects.
#include <cmath>
#include <functional>

#include "NavModes.h"
#include "world_fixture.h"

namespace vantor::test {
namespace {

constexpr double kDeg = 3.14159265358979323846 / 180;

OrbitPlacement lowMoonOrbit() { return OrbitPlacement{"Moon", 1837400, 0.01, 20, 30, 0, 40}; }

VECTOR3 axisGlobal(VESSEL* v, const VECTOR3& local) {
    MATRIX3 m;
    v->GetRotationMatrix(m);
    return Mul(m, local);
}

double angleDeg(const VECTOR3& a, const VECTOR3& b) {
    return std::acos(std::clamp(Dot(a, b) / (Length(a) * Length(b)), -1.0, 1.0)) / kDeg;
}

VECTOR3 velocityOf(VESSEL* v) {
    VECTOR3 vel;
    v->GetRelativeVel(v->GetGravityRef(), vel);
    return vel;
}

VECTOR3 positionOf(VESSEL* v) {
    VECTOR3 pos;
    v->GetRelativePos(v->GetGravityRef(), pos);
    return pos;
}

// How far the vessel is from what the mode holds, degrees.
struct HoldCase {
    const char* name;
    int mode;
    std::function<double(VESSEL*)> offDeg;
};

const HoldCase kHolds[] = {
    {"level horizon", NAVMODE_HLEVEL, [](VESSEL* v) { return std::hypot(v->GetPitch(), v->GetBank()) / kDeg; }},
    {"prograde", NAVMODE_PROGRADE,
     [](VESSEL* v) {
         return angleDeg(axisGlobal(v, {0, 0, 1}), velocityOf(v));
     }},
    {"retrograde", NAVMODE_RETROGRADE,
     [](VESSEL* v) {
         return angleDeg(axisGlobal(v, {0, 0, 1}), velocityOf(v) * -1.0);
     }},
    {"normal", NAVMODE_NORMAL,
     [](VESSEL* v) {
         return angleDeg(axisGlobal(v, {0, 0, 1}), Cross(positionOf(v), velocityOf(v)));
     }},
    {"anti-normal", NAVMODE_ANTINORMAL,
     [](VESSEL* v) {
         return angleDeg(axisGlobal(v, {0, 0, 1}), Cross(positionOf(v), velocityOf(v)) * -1.0);
     }},
};

// Each hold turns a hover-lander from an attitude far from its target (up
// to about 150 degrees away, with a slow tumble) and keeps it there. The
// turn takes under a minute at the lander's rotation authority (about
// 0.07 rad/s^2 full, 0.1 rad/s top rate); after 90 s the vessel must stay
// within 0.01 degrees for the next 60 s. The hold follows the turning
// target with a feed-forward of its rate, so what is left comes from the
// rate deadband (1e-6 rad/s) and the step: a few 1e-5 degrees measured.
TEST_F(WorldTest, EachAttitudeHoldConvergesAndStays) {
    int k = 0;
    for (const auto& c : kHolds) {
        SCOPED_TRACE(c.name);
        OrbitPlacement orbit = lowMoonOrbit();
        orbit.taDeg += 20 * k;
        VESSEL* v = iface(add("V" + std::to_string(k++), "hover-lander", orbit, AttitudeSpec{30, 200, 20}));
        v->SetAttitudeRotLevel({0.5, -0.3, 0.4});
        runFor(1);
        v->SetAttitudeRotLevel({0, 0, 0});
        ASSERT_TRUE(v->ActivateNavmode(c.mode));
        runFor(90);
        double worst = 0;
        for (int s = 0; s < 60; ++s) {
            runFor(1);
            worst = std::max(worst, c.offDeg(v));
        }
        EXPECT_LT(worst, 0.01);
        EXPECT_TRUE(v->GetNavmodeState(c.mode));  // a pointing hold stays on
        v->DeactivateNavmode(c.mode);             // the next vessel flies alone
    }
}

// At time acceleration 100 a host step lasts 2 s: the hold must stay stable
// (its gains shrink with the step) and still follow the orbit. Tolerance
// 0.05 degrees: without the feed-forward one step of the orbital rate
// (about 0.001 rad/s) would already be 0.1 degrees; with it, about 2e-4
// degrees is measured.
TEST_F(WorldTest, AttitudeHoldStaysStableAtLargeSteps) {
    VESSEL* v = iface(add("V", "hover-lander", lowMoonOrbit(), AttitudeSpec{-40, 10, 60}));
    ASSERT_TRUE(v->ActivateNavmode(NAVMODE_PROGRADE));
    world->setTimeAcceleration(100);
    runFor(1200);
    double worst = 0;
    for (int s = 0; s < 20; ++s) {
        runFor(60);
        worst = std::max(worst, angleDeg(axisGlobal(v, {0, 0, 1}), velocityOf(v)));
    }
    EXPECT_LT(worst, 0.05);
}

// Kill rotation stops a tumble about all three axes within seconds (the
// lander reaches about 0.07 rad/s^2 per axis), then switches itself off and
// leaves the thrusters at rest. 1e-4 rad/s is the threshold at which it
// ends; the rate left is below it.
TEST_F(WorldTest, KillRotationStopsATumbleAndSwitchesItselfOff) {
    VESSEL* v = iface(add("V", "hover-lander", lowMoonOrbit()));
    v->SetAttitudeRotLevel({1, -0.6, 0.8});
    runFor(3);
    v->SetAttitudeRotLevel({0, 0, 0});
    VECTOR3 w;
    v->GetAngularVel(w);
    ASSERT_GT(Length(w), 0.1);
    ASSERT_TRUE(v->ActivateNavmode(NAVMODE_KILLROT));
    runFor(10);
    v->GetAngularVel(w);
    EXPECT_LT(std::fabs(w.x), 1e-4);
    EXPECT_LT(std::fabs(w.y), 1e-4);
    EXPECT_LT(std::fabs(w.z), 1e-4);
    EXPECT_FALSE(v->GetNavmodeState(NAVMODE_KILLROT));
    for (int g = THGROUP_ROT_PX; g <= THGROUP_ROT_NZ; ++g)
        EXPECT_EQ(v->GetThrusterGroupLevel(static_cast<THGROUP_TYPE>(g)), 0.0) << "group " << g;
}

struct AltitudeCase {
    const char* name;
    const char* cls;
    std::optional<AttitudeSpec> attitude;
};

// Hold altitude keeps a vessel hovering 100 m up within 0.01 m over two
// minutes (it starts at rest at its target and meets the weight of each
// step, the mass included, so the band is far narrower than that), climbs
// to a new target no faster than 10 m/s and settles within 0.01 m of it
// within a minute (its 0.5 /s outer loop leaves microns), then
// comes down to a target on the ground no faster than 2 m/s, touches down
// gently and keeps the engine off. The tail-sitter holds with its main
// engine (it has no hover engines).
TEST_F(WorldTest, HoldAltitudeKeepsAHoverInABandAndMovesToANewTarget) {
    const AltitudeCase cases[] = {
        {"hover-lander on its hover engines", "hover-lander", std::nullopt},
        {"tail-sitter on its main engine", "tail-sitter", AttitudeSpec{90, 0, 0}},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "V" + std::to_string(k);
        VESSEL* v = iface(add(name, c.cls, SurfacePlacement{"Moon", 40.0 * k, 10, 100, 0}, c.attitude));
        Vessel& vessel = *world->state().vessel(name);
        ++k;
        ASSERT_TRUE(v->ActivateNavmode(NAVMODE_HOLDALT));
        EXPECT_NEAR(vessel.holdAltitudeM, 100, 1e-6);
        double lo = 1e9, hi = -1e9;
        for (int s = 0; s < 120 * 50; ++s) {
            world->step();
            lo = std::min(lo, v->GetAltitude());
            hi = std::max(hi, v->GetAltitude());
        }
        EXPECT_GT(lo, 99.99);
        EXPECT_LT(hi, 100.01);

        setHoldAltitude(vessel, 150);
        double fastestClimb = 0;
        for (int s = 0; s < 60 * 50; ++s) {
            world->step();
            fastestClimb = std::max(fastestClimb, Dot(velocityOf(v), positionOf(v)) / Length(positionOf(v)));
        }
        EXPECT_LE(fastestClimb, 10.0 + 1e-6);
        EXPECT_NEAR(v->GetAltitude(), 150, 0.01);

        setHoldAltitude(vessel, 0);
        double fastestDescent = 0;
        for (int s = 0; s < 150 * 50 && !v->GroundContact(); ++s) {
            world->step();
            fastestDescent = std::max(fastestDescent, -Dot(velocityOf(v), positionOf(v)) / Length(positionOf(v)));
        }
        ASSERT_TRUE(v->GroundContact());
        EXPECT_LE(fastestDescent, 2.0 + 1e-6);
        ASSERT_FALSE(world->events().empty());
        EXPECT_FALSE(world->events().back().crashed);
        runFor(5);
        EXPECT_TRUE(v->GroundContact());
        EXPECT_EQ(v->GetThrusterGroupLevel(c.cls == std::string("tail-sitter") ? THGROUP_MAIN : THGROUP_HOVER), 0.0);
    }
}

// One attitude mode at a time; hold altitude goes with any. Switching an
// attitude mode off leaves the rotation thrusters at rest, so a module that
// releases the modes and then sets its own levels is not overridden.
TEST_F(WorldTest, ModesSwitchAndReleaseAsAPilotExpects) {
    VESSEL* v = iface(add("V", "hover-lander", lowMoonOrbit(), AttitudeSpec{30, 200, 20}));
    ASSERT_TRUE(v->ActivateNavmode(NAVMODE_PROGRADE));
    ASSERT_TRUE(v->ActivateNavmode(NAVMODE_HOLDALT));
    ASSERT_TRUE(v->ActivateNavmode(NAVMODE_NORMAL));
    EXPECT_FALSE(v->GetNavmodeState(NAVMODE_PROGRADE));
    EXPECT_TRUE(v->GetNavmodeState(NAVMODE_NORMAL));
    EXPECT_TRUE(v->GetNavmodeState(NAVMODE_HOLDALT));
    EXPECT_FALSE(v->ActivateNavmode(0));
    EXPECT_FALSE(v->ActivateNavmode(8));

    runFor(1);  // the hold is turning the vessel: rotation thrusters fire
    double firing = 0;
    for (int g = THGROUP_ROT_PX; g <= THGROUP_ROT_NZ; ++g)
        firing += v->GetThrusterGroupLevel(static_cast<THGROUP_TYPE>(g));
    ASSERT_GT(firing, 0);

    EXPECT_TRUE(v->DeactivateNavmode(NAVMODE_NORMAL));
    EXPECT_FALSE(v->DeactivateNavmode(NAVMODE_NORMAL));  // already off
    for (int g = THGROUP_ROT_PX; g <= THGROUP_ROT_NZ; ++g)
        EXPECT_EQ(v->GetThrusterGroupLevel(static_cast<THGROUP_TYPE>(g)), 0.0) << "group " << g;

    // A module's own command after the release stands through the step.
    v->SetAttitudeRotLevel({0.25, 0, 0});
    world->step();
    EXPECT_EQ(v->GetThrusterGroupLevel(THGROUP_ROT_PX), 0.25);
}

TEST(NavmodeNames, RoundTrip) {
    for (int mode = NAVMODE_KILLROT; mode <= NAVMODE_HOLDALT; ++mode) EXPECT_EQ(navmodeByName(navmodeName(mode)), mode);
    EXPECT_EQ(navmodeByName("hover"), 0);
    EXPECT_EQ(navmodeByName(""), 0);
}

}  // namespace
}  // namespace vantor::test
