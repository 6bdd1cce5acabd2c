// The ascent to a rendezvous in a host world: launch windows of a landed
// vessel against the host's own rotation, the launch wait's choice of the
// liftoff moment and of the engines, targets that are gone or orbit another
// body, and the guards that keep not-a-number away from the commands.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "HostSteps.h"
#include "RegistryReset.h"
#include "World.h"
#include "common/VeyraConstants.h"
#include "frame/Registry.h"
#include "orbital/Conics.h"
#include "orbital/LaunchWindows.h"
#include "programs/AutopilotRecord.h"

namespace {

using vantor::World;

constexpr double kRad = M_PI / 180.0;
constexpr double kMoonRadius = 1737400;

// Main engine pushing along +y and no hover engines.
const char* kUpwardMainClass = R"(
mass: 3000
propellant: 3000
pmi: [2.0, 2.5, 2.0]
size: 3
cog_elev: 1.5
isp: 3500
landing_axis: y
thrusters:
  - {pos: [0, -1, 0], dir: [0, 1, 0], max: 30000, group: main}
  - {pos: [0, 0, 2], dir: [0, 1, 0], max: 400, group: rot+x}
  - {pos: [0, 0, -2], dir: [0, -1, 0], max: 400, group: rot+x}
  - {pos: [0, 0, 2], dir: [0, -1, 0], max: 400, group: rot-x}
  - {pos: [0, 0, -2], dir: [0, 1, 0], max: 400, group: rot-x}
  - {pos: [0, 0, 2], dir: [-1, 0, 0], max: 400, group: rot+y}
  - {pos: [0, 0, -2], dir: [1, 0, 0], max: 400, group: rot+y}
  - {pos: [0, 0, 2], dir: [1, 0, 0], max: 400, group: rot-y}
  - {pos: [0, 0, -2], dir: [-1, 0, 0], max: 400, group: rot-y}
  - {pos: [0, 1.2, 0], dir: [1, 0, 0], max: 400, group: rot+z}
  - {pos: [0, -1.2, 0], dir: [-1, 0, 0], max: 400, group: rot+z}
  - {pos: [0, 1.2, 0], dir: [-1, 0, 0], max: 400, group: rot-z}
  - {pos: [0, -1.2, 0], dir: [1, 0, 0], max: 400, group: rot-z}
)";

class AscentHost : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<World>();
        World::setCurrent(world.get());
        world->setStart(51544.5, 0.02);
        world->addClass("upward-main", YAML::Load(kUpwardMainClass), "test");
        vantor::BaseSpec base;
        base.name = "Serenity";
        base.body = "Moon";
        base.lngDeg = 20.0;
        base.latDeg = 0.5;
        base.pads = {{20.0, 0.5, 20}};
        world->addBase(base);
        ForgetRegistry(false);
    }
    void TearDown() override {
        ForgetRegistry(false);
        World::setCurrent(nullptr);
    }

    OBJHANDLE AddLanded(const std::string& name, const std::string& cls) {
        vantor::VesselSpec spec;
        spec.name = name;
        spec.className = cls;
        spec.placement = vantor::LandedAtBase{"Serenity", 1, 0};
        return world->addVessel(spec);
    }
    OBJHANDLE AddStation(const std::string& name, double lanDeg, double taDeg, const std::string& body = "Moon",
                         double a = kMoonRadius + 100e3) {
        vantor::VesselSpec spec;
        spec.name = name;
        spec.className = "station";
        spec.placement = vantor::OrbitPlacement{body, a, 0, 8, lanDeg, 0, taDeg};
        return world->addVessel(spec);
    }
    static int IndexOf(OBJHANDLE vessel) {
        for (int k = 0; k < vapiGetVesselCount(); ++k) {
            if (vapiGetVesselByIndex(k) == vessel) return k;
        }
        return -1;
    }
    void StepFor(double seconds) {
        const double end = world->simTime() + seconds;
        while (world->simTime() < end - 1e-9) {
            HostStep(*world);
        }
    }

    std::unique_ptr<World> world;
};

// Distance of the landed site from a plane t seconds from now, through the
// host's rotation of the body: the site's surface point turned by the
// rotation angle the body will have then.
double SiteOffPlane(OBJHANDLE moon, double lng, double lat, double radius, const VECTOR3& n, double t) {
    const double omega = vapiGetPlanetCurrentRotation(moon) + 2 * M_PI * t / vapiGetPlanetPeriod(moon);
    const VECTOR3 p = EquToGlobal(lat, lng, radius, vapiGetPlanetObliquity(moon), vapiGetPlanetTheta(moon), omega);
    return Dot(n, p);
}

// First time (seconds from now) in [from, to] at which the site enters (or
// leaves) the band of +-8000 m about the plane, by scanning and bisection.
double BandEdge(OBJHANDLE moon, double lng, double lat, double radius, const VECTOR3& n, double from, double to,
                bool entering) {
    auto inside = [&](double t) { return std::fabs(SiteOffPlane(moon, lng, lat, radius, n, t)) < WINDOW_HALF_WIDTH; };
    const double step = 60;
    for (double t = from; t < to; t += step) {
        if (inside(t) != inside(t + step) && inside(t + step) == entering) {
            double lo = t, hi = t + step;
            while (hi - lo > 1e-3) {
                const double mid = 0.5 * (lo + hi);
                if (inside(mid) == inside(lo))
                    lo = mid;
                else
                    hi = mid;
            }
            return 0.5 * (lo + hi);
        }
    }
    return -1;
}

TEST_F(AscentHost, WindowsOfALandedVesselFollowTheHostsRotation) {
    OBJHANDLE lander = AddLanded("Lander", "hover-lander");
    OBJHANDLE station = AddStation("Station", 265, 200);
    StepFor(0.02);
    AutopilotRecord record(IndexOf(lander), 15);
    record.targetIndex = IndexOf(station);
    record.LaunchWindows();
    ASSERT_EQ(record.windowKind, WINDOW_TWO);

    OBJHANDLE moon = vapiGetGbodyByName("Moon");
    VESSEL* v = vapiGetVesselInterface(lander);
    VECTOR3 rt, vt, r;
    vapiGetVesselInterface(station)->GetRelativePos(moon, rt);
    vapiGetVesselInterface(station)->GetRelativeVel(moon, vt);
    v->GetRelativePos(moon, r);
    const VECTOR3 n = Unit(Cross(rt, vt));
    double lng, lat, radius;
    v->GetEquPos(lng, lat, radius);
    EXPECT_NEAR(record.rotationPeriod, vapiGetPlanetPeriod(moon), 1e-6);

    const double now = world->simTime();
    const double P = record.rotationPeriod;
    const double begin1 = BandEdge(moon, lng, lat, radius, n, 0, P, true);
    const double end1 = BandEdge(moon, lng, lat, radius, n, begin1, P, false);
    const double begin2 = BandEdge(moon, lng, lat, radius, n, end1, P, true);
    const double end2 = BandEdge(moon, lng, lat, radius, n, begin2, P + begin1, false);
    ASSERT_GT(begin1, 0);
    ASSERT_GT(end2, 0);
    // The record's site is the latitude circle of the mean radius, the
    // vessel stands 2 m above it: 1e-6 of the 8000 m, 0.02 s of crossing at
    // 0.6 m/s; the scan bisects to 1e-3 s.
    const double tolerance = 0.05;
    EXPECT_NEAR(record.window1Begin, now + begin1, tolerance);
    EXPECT_NEAR(record.window1End, now + end1, tolerance);
    EXPECT_NEAR(record.window2Begin, now + begin2, tolerance);
    EXPECT_NEAR(record.window2End, now + end2, tolerance);

    // An hour later, the same windows.
    const double w1b = record.window1Begin, w1e = record.window1End, w2b = record.window2Begin;
    world->setTimeAcceleration(100);
    StepFor(3600);
    record.LaunchWindows();
    EXPECT_NEAR(record.window1Begin, w1b, tolerance);
    EXPECT_NEAR(record.window1End, w1e, tolerance);
    EXPECT_NEAR(record.window2Begin, w2b, tolerance);
}

TEST_F(AscentHost, TargetThatIsGoneOrOrbitsAnotherBodyGivesNoWindowAndNoLiftoff) {
    OBJHANDLE lander = AddLanded("Lander", "hover-lander");
    OBJHANDLE earthSat = AddStation("Far", 0, 0, "Earth", 7.0e6);
    StepFor(0.02);
    VESSEL* v = vapiGetVesselInterface(lander);
    for (int target : {IndexOf(earthSat), vapiGetVesselCount() + 3, -1}) {
        AutopilotRecord record(IndexOf(lander), 15);
        record.targetIndex = target;
        record.windowKind = WINDOW_TWO;
        record.LaunchWindows();
        EXPECT_EQ(record.windowKind, WINDOW_NONE) << target;

        // The wait with a window open now: nothing lifts off.
        record.state = STATE_LAUNCH_WAIT;
        record.engaged = true;
        record.window1Begin = world->simTime() - 10;
        record.window1End = world->simTime() + 0.5;
        double simt = world->simTime() + 2, dt = 1;
        record.Step(simt, dt);
        EXPECT_EQ(record.state, STATE_LAUNCH_WAIT) << target;
        EXPECT_EQ(v->GetEngineLevel(ENGINE_HOVER), 0) << target;
        EXPECT_EQ(v->GetEngineLevel(ENGINE_MAIN), 0) << target;

        // The ascent with it flies the plane of its launch azimuth.
        record.state = STATE_ASCENT;
        record.progState = 2;
        record.engineSet = 3;
        record.thrustLevel = 1;
        record.launchAzimuth = 90 * kRad;
        record.transferDv = {1650, 0, 60000};
        simt += 2;
        record.Step(simt, dt);
        EXPECT_TRUE(std::isfinite(record.burnEndTime)) << target;
        EXPECT_TRUE(std::isfinite(record.pitchCommand)) << target;
        EXPECT_TRUE(std::isfinite(Length(record.attError))) << target;
    }
}

// Liftoff engines and levels by vessel class. g m / thrust from the host's
// figures; levels above 1 are held at full thrust.
struct LiftoffCase {
    const char* cls;
    int engineSet;
    ENGINETYPE liftoffEngine;
    double weightFactor;  // liftoff thrust in weights
};

class LiftoffEngines : public AscentHost, public ::testing::WithParamInterface<LiftoffCase> {};

TEST_P(LiftoffEngines, LiftOffAtTheirLevel) {
    const LiftoffCase c = GetParam();
    OBJHANDLE lander = AddLanded("Lander", c.cls);
    OBJHANDLE station = AddStation("Station", 265, 200);
    StepFor(0.02);
    VESSEL* v = vapiGetVesselInterface(lander);
    AutopilotRecord record(IndexOf(lander), 15);
    record.targetIndex = IndexOf(station);
    record.state = STATE_LAUNCH_WAIT;
    record.engaged = true;
    record.bestPhase = 7.0;
    // A window about to close: liftoff now, at its start or its end.
    record.windowKind = WINDOW_ONE;
    record.window1Begin = world->simTime() - 100;
    record.window1End = world->simTime() + 0.5;
    double simt = world->simTime() + 2, dt = 1;
    record.Step(simt, dt);

    ASSERT_EQ(record.state, STATE_ASCENT_START) << c.cls;
    EXPECT_EQ(record.engineSet, c.engineSet);
    EXPECT_EQ(record.cutoffInc, 11);
    const double g = GRAVITY_CONSTANT * vapiGetMass(v->GetGravityRef()) / (kMoonRadius * kMoonRadius);
    const double weight = g * v->GetMass();
    const double expected = std::min(1.0, c.weightFactor * weight / v->GetMaxThrust(c.liftoffEngine));
    EXPECT_NEAR(v->GetEngineLevel(c.liftoffEngine), expected, 1e-9);
    EXPECT_TRUE(std::isfinite(record.thrustLevel));
    EXPECT_GT(record.thrustLevel, 0);
    EXPECT_LE(record.thrustLevel, 1.0);
    if (c.engineSet == 3) {
        EXPECT_NEAR(record.thrustLevel, std::min(1.0, 2.5 * weight / v->GetMaxThrust(ENGINE_MAIN)), 1e-9);
    }

    // It rises: ten seconds later it is off the ground and climbing.
    for (int second = 0; second < 10; ++second) {
        for (int k = 0; k < 50; ++k) {
            HostStep(*world, [&](double t, double) {
                simt = t;
                dt = 1;
                record.Step(simt, dt);
            });
        }
    }
    EXPECT_GT(v->GetAltitude(), 20.0) << c.cls;
}

INSTANTIATE_TEST_SUITE_P(Classes, LiftoffEngines,
                         ::testing::Values(LiftoffCase{"hover-lander", 3, ENGINE_HOVER, 2.5},
                                           LiftoffCase{"tail-sitter", 1, ENGINE_MAIN, 2.0},
                                           LiftoffCase{"hover-only", 2, ENGINE_HOVER, 2.5},
                                           LiftoffCase{"upward-main", 1, ENGINE_MAIN, 2.0}),
                         [](const auto& info) {
                             std::string name = info.param.cls;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

TEST_F(AscentHost, WaitTakesTheWindowsStartOrEndWhenThePhaseIsOutOfReach) {
    OBJHANDLE lander = AddLanded("Lander", "hover-lander");
    OBJHANDLE station = AddStation("Station", 265, 200);
    StepFor(0.02);
    struct Window {
        double opensIn, length;
    };
    for (const Window w : {Window{300, 200}, Window{4000, 100}, Window{0, 50}}) {
        AutopilotRecord record(IndexOf(lander), 15);
        record.targetIndex = IndexOf(station);
        record.state = STATE_LAUNCH_WAIT;
        record.engaged = false;
        record.bestPhase = 7.0;
        record.windowKind = WINDOW_ONE;
        const double now = world->simTime();
        record.window1Begin = now + w.opensIn;
        record.window1End = now + w.opensIn + w.length;
        double simt = now + 1, dt = 1;
        record.Step(simt, dt);
        const double t1 = std::max(0.0, record.window1Begin - simt);
        const double remaining = record.window1End - simt;
        ASSERT_TRUE(record.windowsReady);
        // A station period is 7070 s: the 5 deg phase lies inside these
        // windows only by chance; check whichever case applies.
        const double P =
            2 * M_PI *
            std::sqrt(std::pow(kMoonRadius + 100e3, 3) / (GRAVITY_CONSTANT * vapiGetMass(vapiGetGbodyByName("Moon"))));
        double tp = (record.currentPhase - 5 * kRad) / (2 * M_PI) * P;
        while (tp < t1) tp += P;
        if (tp < remaining) {
            EXPECT_NEAR(record.eventTime, simt + tp, 0.5);  // periods from the two-body state, not the host's
        } else {
            double p2 = record.currentPhase - 2 * M_PI * remaining / P;
            if (p2 < -2 * M_PI) p2 += 2 * M_PI;
            if (2 * M_PI - p2 < p2) p2 = 2 * M_PI - p2;
            const double p1 = record.currentPhase - 2 * M_PI * t1 / P;
            const double expected = std::fabs(p1) <= std::fabs(p2) ? simt + t1 : simt + remaining;
            EXPECT_NEAR(record.eventTime, expected, 1e-6) << w.opensIn;
        }
        EXPECT_GE(record.eventTime, record.window1Begin - 1e-6);
        EXPECT_LE(record.eventTime, record.window1End + 1e-6);
    }
}

TEST_F(AscentHost, AlwaysOpenWindowLastsARotation) {
    OBJHANDLE lander = AddLanded("Lander", "hover-lander");
    OBJHANDLE station = AddStation("Station", 265, 200);
    StepFor(0.02);
    AutopilotRecord record(IndexOf(lander), 15);
    record.targetIndex = IndexOf(station);
    record.state = STATE_LAUNCH_WAIT;
    record.bestPhase = 7.0;
    record.windowKind = WINDOW_ALWAYS;
    record.window1Begin = world->simTime();
    record.window1End = world->simTime() + ALWAYS_OPEN_LENGTH;
    record.rotationPeriod = vapiGetPlanetPeriod(vapiGetGbodyByName("Moon"));
    double simt = world->simTime() + 1, dt = 1;
    record.Step(simt, dt);
    EXPECT_EQ(record.windowRemaining, record.rotationPeriod);
    EXPECT_LT(record.eventTime - simt, 7100);  // the next pass of the phase, within a station period
}

TEST_F(AscentHost, AscentWithoutThrustCommandsNothing) {
    OBJHANDLE lander = AddLanded("Lander", "hover-lander");
    OBJHANDLE station = AddStation("Station", 265, 200);
    StepFor(0.02);
    for (double level : {0.0, std::nan("")}) {
        AutopilotRecord record(IndexOf(lander), 15);
        record.targetIndex = IndexOf(station);
        record.engaged = true;
        record.state = STATE_ASCENT;
        record.progState = 2;
        record.engineSet = 1;
        record.thrustLevel = level;
        record.transferDv = {1650, 0, 60000};
        double simt = world->simTime() + 1, dt = 1;
        record.Step(simt, dt);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(record.rotLevel[k], 0);
        EXPECT_TRUE(std::isfinite(record.pitchCommand));
        EXPECT_TRUE(std::isfinite(record.burnEndTime));
    }
}

// The confirmed line of the window list becomes window 1: window 2, or
// either one a rotation later; a single window (and the always-open one)
// has only the next rotation to offer, the always-open one not even that.
TEST_F(AscentHost, ChosenWindowLineBecomesWindowOne) {
    OBJHANDLE lander = AddLanded("Lander", "hover-lander");
    StepFor(0.02);
    const double P = 1000, b1 = 100, e1 = 200, b2 = 600, e2 = 700;
    struct Case {
        int kind, line;
        double begin, end;
    };
    for (const Case& c :
         {Case{WINDOW_TWO, 1, b1, e1}, Case{WINDOW_TWO, 2, b2, e2}, Case{WINDOW_TWO, 3, b1 + P, e1 + P},
          Case{WINDOW_TWO, 4, b2 + P, e2 + P}, Case{WINDOW_ONE, 1, b1, e1}, Case{WINDOW_ONE, 2, b1 + P, e1 + P},
          Case{WINDOW_ONE, 3, b1, e1}, Case{WINDOW_ONE, 4, b1, e1}, Case{WINDOW_ALWAYS, 2, b1, e1}}) {
        AutopilotRecord record(IndexOf(lander), 15);
        record.state = STATE_LAUNCH_WINDOW_CHOSEN;
        record.windowKind = c.kind;
        record.rotationPeriod = P;
        record.window1Begin = b1;
        record.window1End = e1;
        record.window2Begin = b2;
        record.window2End = e2;
        record.chosenItem = c.line;
        record.ChooseLaunchWindow();
        EXPECT_EQ(record.window1Begin, c.begin) << c.kind << " line " << c.line;
        EXPECT_EQ(record.window1End, c.end) << c.kind << " line " << c.line;
        EXPECT_EQ(record.state, STATE_LAUNCH_WAIT);
        EXPECT_TRUE(record.engaged);
        EXPECT_FALSE(record.windowsReady);
        EXPECT_EQ(record.bestPhase, 7.0);
        EXPECT_NEAR(record.eventTime, world->simTime() + 60, 1e-9);
    }
}

}  // namespace
