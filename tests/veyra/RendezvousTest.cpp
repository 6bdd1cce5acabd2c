// Rendezvous guidance: the wait for the phase geometry with either sign of
// the phase rate, the laws of the final approach and their guards, a vessel
// without linear thrusters that brakes with its engine and holds off, and
// plane matching that finds its engines when no program did.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "HostSteps.h"
#include "RegistryReset.h"
#include "World.h"
#include "frame/Registry.h"
#include "orbital/Conics.h"
#include "orbital/Rendezvous.h"
#include "programs/AutopilotRecord.h"
#include "programs/rendezvous/RendezvousSituation.h"

namespace {

using vantor::World;

constexpr double kDeg = M_PI / 180.0;
constexpr double kMoonRadius = 1737400;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// --- waiting for the phase geometry ---------------------------------------------

struct PhaseCase {
    const char* name;
    double phaseDeg, rate;
    double expected;  // s
};

TEST(RendezvousPhaseWait, BothSignsOfTheRateWaitForTheNextZero) {
    const double q = 1.455e-5;  // rad/s, 100 km against 120 km at the Moon
    const PhaseCase cases[] = {
        {"slower target ahead: closes in", -10, q, 10 * kDeg / q},
        {"slower target behind: a full turn less 30 deg", 30, q, 330 * kDeg / q},
        {"faster target ahead: a full turn less 10 deg", -10, -q, 350 * kDeg / q},
        {"faster target behind: closes in", 30, -q, 30 * kDeg / q},
        {"at zero phase", 0, q, 0},
    };
    for (const PhaseCase& c : cases) {
        // Relative: one division of numbers near 1e4 s.
        EXPECT_NEAR(TimeToZeroPhase(c.phaseDeg * kDeg, c.rate), c.expected, 1e-9 * (1 + c.expected)) << c.name;
    }
    EXPECT_LT(TimeToZeroPhase(0.1, 0.0), 0);  // the geometry never comes round
    EXPECT_EQ(TimeToZeroPhase(0.0, 0.0), 0);
    EXPECT_LT(TimeToZeroPhase(kNaN, q), 0);
    EXPECT_LT(TimeToZeroPhase(0.1, kNaN), 0);
}

// --- phasing orbit -------------------------------------------------------------------

// Own vessel and target on circular orbits of one plane, the own vessel
// phaseDeg ahead of the target and gap metres above it.
struct PhasingCase {
    const char* name;
    double phaseDeg, gap;
    bool higher;
};

TEST(RendezvousPhasing, AfterTheDriftTurnsTheTargetIsWhereTheBurnWas) {
    const double mu = 4.9028e12, rTarget = kMoonRadius + 100e3;
    const double targetPeriod = 2 * M_PI * std::sqrt(rTarget * rTarget * rTarget / mu);
    const int turns = 20;
    const PhasingCase cases[] = {
        {"behind by 150 deg, faster drift below", -150, 3000, false},
        {"behind by 150 deg, slower drift above", -150, 3000, true},
        {"ahead by 150 deg, slower drift above", 150, -3000, true},
        {"ahead by 10 deg, faster drift below", 10, 0, false},
        {"behind by 179 deg, same orbit", -179, 0, true},
    };
    for (const PhasingCase& c : cases) {
        const double thetaTarget = 0.3, thetaOwn = thetaTarget + c.phaseDeg * kDeg;
        const double rOwn = rTarget + c.gap;
        const double vTarget = std::sqrt(mu / rTarget), vOwn = std::sqrt(mu / rOwn);
        const VECTOR3 rt = {rTarget * std::cos(thetaTarget), rTarget * std::sin(thetaTarget), 0};
        const VECTOR3 vt = {-vTarget * std::sin(thetaTarget), vTarget * std::cos(thetaTarget), 0};
        const VECTOR3 r = {rOwn * std::cos(thetaOwn), rOwn * std::sin(thetaOwn), 0};
        const VECTOR3 along = {-std::sin(thetaOwn), std::cos(thetaOwn), 0};
        const double phase = PhaseAngle(r, rt, vt);
        // One acos of a rounded cosine.
        EXPECT_NEAR(phase, c.phaseDeg * kDeg, 1e-7) << c.name;

        const double period = DriftPeriod(phase, targetPeriod, turns, c.higher);
        EXPECT_EQ(period > targetPeriod, c.higher) << c.name;
        // The drift orbit stays near the target's: it gains less than a turn in 20.
        EXPECT_NEAR(period, targetPeriod, targetPeriod / turns) << c.name;
        const double speed = SpeedForPeriod(rOwn, period, mu);
        ASSERT_GT(speed, 0) << c.name;
        EXPECT_LT(std::fabs(speed - vOwn), 50) << c.name;  // a burn of metres per second

        VECTOR3 rEnd, vEnd, rtEnd, vtEnd;
        ASSERT_TRUE(PropagateConic(r, along * speed, mu, turns * period, rEnd, vEnd)) << c.name;
        ASSERT_TRUE(PropagateConic(rt, vt, mu, turns * period, rtEnd, vtEnd)) << c.name;
        // Back where it burned, and the target passing there, gap apart. The
        // 1 m allows for propagating 20 turns (about 1.4e5 s); the transfer
        // that follows corrects misses of kilometres.
        EXPECT_NEAR(Length(rEnd - r), 0, 1.0) << c.name;
        EXPECT_NEAR(Length(rEnd - rtEnd), std::fabs(c.gap), 1.0) << c.name;
    }
}

TEST(RendezvousPhasing, BadInputGivesNoOrbit) {
    const double mu = 4.9028e12, r = 1837400, period = 7068;
    EXPECT_EQ(DriftPeriod(1.0, period, 0, true), 0);
    EXPECT_EQ(DriftPeriod(1.0, 0, 20, true), 0);
    EXPECT_EQ(DriftPeriod(kNaN, period, 20, true), 0);
    // Behind by nothing on a single faster turn: no such orbit.
    EXPECT_EQ(DriftPeriod(0, period, 1, false), 0);
    EXPECT_EQ(SpeedForPeriod(r, 0, mu), 0);
    EXPECT_EQ(SpeedForPeriod(0, period, mu), 0);
    EXPECT_EQ(SpeedForPeriod(r, period, kNaN), 0);
    // An orbit too small to reach r (semi-major axis below r / 2).
    EXPECT_EQ(SpeedForPeriod(r, period / 4, mu), 0);
    EXPECT_EQ(PhaseAngle({0, 0, 0}, {r, 0, 0}, {0, 1600, 0}), 0);
}

// --- laws of the final approach ----------------------------------------------------

TEST(RendezvousApproachLaws, ScheduleFallsWithTheDistance) {
    const struct {
        double beyond, expected;
    } rows[] = {{7000, 12.0}, {5000, 35},   {3000, 15}, {1000, 9.23}, {500, 6.15},
                {300, 3.076}, {150, 1.538}, {60, 0.75}, {0, 0.75}};
    for (const auto& row : rows) EXPECT_EQ(ApproachSpeed(row.beyond, 12.0), row.expected) << row.beyond;
}

TEST(RendezvousApproachLaws, SteerLevelIsLimitedAndGuarded) {
    // 1 m/s too fast at 10 t on 2 kN: a level of 5, limited to 0.6.
    EXPECT_DOUBLE_EQ(SteerLevel(0, 1.0, 10000, 2000), -0.6);
    // Offset 10 m, speed -0.9 m/s: wanted -1 m/s, 0.1 m/s to go: -0.5
    // (a few ulps of the products).
    EXPECT_NEAR(SteerLevel(10, -0.9, 10000, 2000), -0.5, 1e-12);
    EXPECT_EQ(SteerLevel(10, 0.00005, 10000, 2000), 0);  // inside the speed dead band
    EXPECT_EQ(SteerLevel(10, 1.0, 10000, 0), 0);         // no thrusters on the axis
    EXPECT_EQ(SteerLevel(10, 1.0, 0, 2000), 0);
    EXPECT_EQ(SteerLevel(kNaN, 1.0, 10000, 2000), 0);
    EXPECT_EQ(SteerLevel(10, kNaN, 10000, 2000), 0);
}

TEST(RendezvousApproachLaws, BurnLengthIsGuarded) {
    // 34 m/s from 17 t on 60 kN at 4400 m/s: fuel 130.9 kg at 13.64 kg/s.
    EXPECT_NEAR(BurnLength(34, 17000, 60000, 4400), 9.597, 0.001);
    EXPECT_EQ(BurnLength(34, 17000, 0, 4400), 0);
    EXPECT_EQ(BurnLength(34, 17000, 60000, 0), 0);
    EXPECT_EQ(BurnLength(-1, 17000, 60000, 4400), 0);
    EXPECT_EQ(BurnLength(kNaN, 17000, 60000, 4400), 0);
}

// --- in a host world -------------------------------------------------------------------

// A lander with engines and rotation thrusters but no linear thrusters.
const char* kNoLinearClass = R"(
mass: 6000
propellant: 11000
pmi: [3.5, 4.0, 3.0]
size: 4
cog_elev: 2.0
isp: 4400
landing_axis: y
thrusters:
  - {pos: [0, -1.5, 0], dir: [0, 1, 0], max: 83000, group: hover}
  - {pos: [0, 0, -3], dir: [0, 0, 1], max: 60000, group: main}
  - {pos: [0, 0, 3], dir: [0, 1, 0], max: 800, isp: 2800, group: rot+x}
  - {pos: [0, 0, -3], dir: [0, -1, 0], max: 800, isp: 2800, group: rot+x}
  - {pos: [0, 0, 3], dir: [0, -1, 0], max: 800, isp: 2800, group: rot-x}
  - {pos: [0, 0, -3], dir: [0, 1, 0], max: 800, isp: 2800, group: rot-x}
  - {pos: [0, 0, 3], dir: [-1, 0, 0], max: 800, isp: 2800, group: rot+y}
  - {pos: [0, 0, -3], dir: [1, 0, 0], max: 800, isp: 2800, group: rot+y}
  - {pos: [0, 0, 3], dir: [1, 0, 0], max: 800, isp: 2800, group: rot-y}
  - {pos: [0, 0, -3], dir: [-1, 0, 0], max: 800, isp: 2800, group: rot-y}
  - {pos: [0, 2, 0], dir: [1, 0, 0], max: 800, isp: 2800, group: rot+z}
  - {pos: [0, -2, 0], dir: [-1, 0, 0], max: 800, isp: 2800, group: rot+z}
  - {pos: [0, 2, 0], dir: [-1, 0, 0], max: 800, isp: 2800, group: rot-z}
  - {pos: [0, -2, 0], dir: [1, 0, 0], max: 800, isp: 2800, group: rot-z}
)";

class RendezvousHost : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<World>();
        World::setCurrent(world.get());
        world->setStart(51544.5, 0.02);
        world->addClass("no-linear", YAML::Load(kNoLinearClass), "RendezvousTest");
        ForgetRegistry();
        mu = 6.67259e-11 * vapiGetMass(vapiGetGbodyByName("Moon"));
    }
    void TearDown() override {
        ForgetRegistry();
        World::setCurrent(nullptr);
    }

    OBJHANDLE AddInOrbit(const std::string& name, const std::string& cls, double altitude, double ta,
                         double inclination = 5) {
        vantor::VesselSpec spec;
        spec.name = name;
        spec.className = cls;
        spec.placement = vantor::OrbitPlacement{"Moon", kMoonRadius + altitude, 0, inclination, 0, 0, ta};
        return world->addVessel(spec);
    }

    OBJHANDLE AddWithState(const std::string& name, const std::string& cls, const VECTOR3& r, const VECTOR3& v) {
        vantor::VesselSpec spec;
        spec.name = name;
        spec.className = cls;
        spec.placement = vantor::StatePlacement{"Moon", r, v};
        return world->addVessel(spec);
    }

    static int IndexOf(OBJHANDLE vessel) {
        for (int k = 0; k < vapiGetVesselCount(); ++k) {
            if (vapiGetVesselByIndex(k) == vessel) return k;
        }
        return -1;
    }

    // Serves the vessel through the registry, so that the host steps drive it.
    AutopilotRecord* Serve(OBJHANDLE vessel) {
        world->setFocus(vessel);
        RegisterFocusVessel();
        StepFor(2);  // classified as orbiting
        return slotRecord[currentSlot];
    }

    void StepFor(double seconds) {
        const double end = world->simTime() + seconds;
        while (world->simTime() < end - 1e-9) {
            HostStep(*world);
        }
    }

    std::unique_ptr<World> world;
    double mu = 0;
};

TEST_F(RendezvousHost, FasterTargetAheadWaitsForTheNextTurnWithAPositiveTime) {
    // Own at 120 km, the faster target 10 deg ahead at 100 km: the phase
    // falls away from zero, so the geometry comes back after 350 deg.
    OBJHANDLE own = AddInOrbit("Eagle", "hover-lander", 120e3, 40);
    OBJHANDLE target = AddInOrbit("Station", "station", 100e3, 50);
    AutopilotRecord* record = Serve(own);
    ASSERT_NE(record, nullptr);
    record->targetIndex = IndexOf(target);
    double p, q;
    record->TargetPhase(p, q);
    ASSERT_LT(q, 0);
    ASSERT_NEAR(p, -10 * kDeg, 0.01 * kDeg);  // 2 s of drift at most

    record->state = STATE_AUTO_RENDEZVOUS;
    record->progState = 0;
    const double now = world->simTime();
    record->RendezvousStep(now);
    EXPECT_EQ(record->params[0], 0);
    // The wait is the 350 deg still to run at |q|, not a negative time.
    EXPECT_NEAR(record->rendezvousTime - now, (2 * M_PI + p) / -q, 1.0);
    EXPECT_GT(record->rendezvousTime - now, 7200);
    // Some 60 turns: a phasing orbit is planned instead. A lower, faster one
    // gains the 10 deg: a burn against the velocity, the meeting in 20 turns.
    EXPECT_EQ(record->progState, PHASING_PLAN);
    record->RendezvousStep(now + 1);
    EXPECT_EQ(record->progState, PHASING_TURN);
    VECTOR3 r, v;
    vapiGetVesselInterface(own)->GetRelativePos(vapiGetGbodyByName("Moon"), r);
    vapiGetVesselInterface(own)->GetRelativeVel(vapiGetGbodyByName("Moon"), v);
    EXPECT_LT(Dot(record->transferDv, v), 0);
    // Near the 13 m/s that takes the own orbit down to the target's period.
    EXPECT_GT(Length(record->transferDv), 5);
    EXPECT_LT(Length(record->transferDv), 20);
    const double targetPeriod = 2 * M_PI * std::sqrt(std::pow(kMoonRadius + 100e3, 3) / mu);
    // 20 turns of a drift period within 0.2 % of the target's.
    EXPECT_NEAR(record->phasingMeetTime - now, 20 * targetPeriod, 0.002 * 20 * targetPeriod);
}

TEST_F(RendezvousHost, NearlyEqualLowOrbitsDriftAboveTheFloor) {
    // Own at 22 km, the station 150 deg ahead at 20 km: the cheaper drift
    // orbit would dip about 25 km below the own orbit, into the ground, so
    // the program drifts above and lets the station gain the other 210 deg.
    OBJHANDLE own = AddInOrbit("Eagle", "hover-lander", 22e3, 40);
    OBJHANDLE target = AddInOrbit("Station", "station", 20e3, 190);
    AutopilotRecord* record = Serve(own);
    ASSERT_NE(record, nullptr);
    record->targetIndex = IndexOf(target);
    record->state = STATE_AUTO_RENDEZVOUS;
    record->progState = 0;
    const double now = world->simTime();
    record->RendezvousStep(now);
    ASSERT_EQ(record->progState, PHASING_PLAN);
    record->RendezvousStep(now + 1);
    ASSERT_EQ(record->progState, PHASING_TURN);
    VECTOR3 r, v;
    vapiGetVesselInterface(own)->GetRelativePos(vapiGetGbodyByName("Moon"), r);
    vapiGetVesselInterface(own)->GetRelativeVel(vapiGetGbodyByName("Moon"), v);
    EXPECT_GT(Dot(record->transferDv, v), 0);
    const VECTOR3 drift = v + record->transferDv;
    EXPECT_GT(OrbitTimes(r, drift, mu, kMoonRadius).periapsisAlt, 18e3);
}

TEST_F(RendezvousHost, FasterTargetBehindIsPlannedInsideTheWaitLimit) {
    // Own at 120 km, the faster target 5 deg behind: zero phase in about
    // 6000 s, inside the 2 h limit, so the plan is made at once.
    OBJHANDLE own = AddInOrbit("Eagle", "hover-lander", 120e3, 40);
    OBJHANDLE target = AddInOrbit("Station", "station", 100e3, 35);
    AutopilotRecord* record = Serve(own);
    ASSERT_NE(record, nullptr);
    record->targetIndex = IndexOf(target);
    record->state = STATE_AUTO_RENDEZVOUS;
    record->progState = 0;
    double p, q;
    record->TargetPhase(p, q);
    const double t0 = TimeToZeroPhase(p, q);
    ASSERT_GT(t0, 120);
    ASSERT_LT(t0, 7200);

    const double now = world->simTime();
    record->RendezvousStep(now);
    EXPECT_EQ(record->progState, 1);
    // The departure lies in the searched interval [lead, t0 + 1000 s].
    EXPECT_GE(record->eventTime - now, record->bestPhase);
    EXPECT_LE(record->eventTime - now, t0 + 1000);

    record->RendezvousStep(now + 1);  // plan the burn
    EXPECT_EQ(record->progState, 2);
    EXPECT_TRUE(std::isfinite(record->thrustLevel));
    EXPECT_GT(record->thrustLevel, 0);
    EXPECT_LE(record->thrustLevel, 1);
    EXPECT_TRUE(std::isfinite(Length(record->transferDv)));
    EXPECT_LT(record->rendezvousTime, now + t0 + 1000 + 0.361 * 7200);
}

TEST_F(RendezvousHost, DockedCompanionDoublesTheLeadAndCountsInTheMass) {
    OBJHANDLE own = AddInOrbit("Eagle", "hover-lander", 100e3, 40);
    OBJHANDLE target = AddInOrbit("Station", "station", 120e3, 42);
    vantor::VesselSpec cargo;
    cargo.name = "Cargo";
    cargo.className = "hover-lander";
    cargo.placement = vantor::DockedPlacement{"Eagle", 0, 0};
    world->addVessel(cargo);
    AutopilotRecord* record = Serve(own);
    ASSERT_NE(record, nullptr);
    record->targetIndex = IndexOf(target);
    record->state = STATE_AUTO_RENDEZVOUS;
    record->progState = 0;
    record->RendezvousStep(world->simTime());
    EXPECT_EQ(record->bestPhase, 240);

    RendezvousSituation s;
    ASSERT_TRUE(ReadRendezvousSituation(*record, s));
    EXPECT_TRUE(s.docked);
    EXPECT_DOUBLE_EQ(s.mass, 2 * vapiGetVesselInterface(own)->GetMass());
}

TEST_F(RendezvousHost, WithoutLinearThrustersTheEngineBrakesAndTheVesselHoldsOff) {
    // Target in a circular orbit; the own vessel 2.5 km behind it on the
    // same circle, closing at 10 m/s straight at it, in its final approach.
    const double r0 = kMoonRadius + 120e3;
    const double vc = std::sqrt(mu / r0);
    OBJHANDLE target = AddWithState("Station", "station", {r0, 0, 0}, {0, 0, vc});
    const double angle = 2500 / r0;
    const VECTOR3 rOwn = {r0 * std::cos(angle), 0, -r0 * std::sin(angle)};
    const VECTOR3 along = {std::sin(angle), 0, std::cos(angle)};
    const VECTOR3 vOwn = along * vc + Unit(VECTOR3{r0, 0, 0} - rOwn) * 10.0;
    OBJHANDLE own = AddWithState("Eagle", "no-linear", rOwn, vOwn);
    AutopilotRecord* record = Serve(own);
    ASSERT_NE(record, nullptr);
    VESSEL* v = vapiGetVesselInterface(own);
    VESSEL* t = vapiGetVesselInterface(target);
    record->targetIndex = IndexOf(target);
    record->state = STATE_AUTO_RENDEZVOUS;
    record->progState = 9;
    record->flag1 = 0;
    record->flag4 = 0;
    record->digitPos = 0;
    record->engaged = true;
    record->params[0] = 10;
    record->rendezvousTime = world->simTime() + 600;

    const double size = vapiGetSize(target);
    double closest = 1e9;
    bool braked = false;
    for (int k = 0; k < 1500; ++k) {
        StepFor(1);
        VECTOR3 ro, rt;
        v->GetGlobalPos(ro);
        t->GetGlobalPos(rt);
        closest = std::min(closest, Length(ro - rt));
        if (v->GetEngineLevel(ENGINE_MAIN) > 0) braked = true;
        ASSERT_TRUE(std::isfinite(v->GetEngineLevel(ENGINE_MAIN)));
        for (int g = THGROUP_LIN_PX; g <= THGROUP_LIN_NZ; ++g) {
            ASSERT_TRUE(std::isfinite(v->GetThrusterGroupLevel(static_cast<THGROUP_TYPE>(g))));
        }
    }
    EXPECT_TRUE(braked);
    // Braked to a stop about 2 km beyond the target's size; never near it.
    EXPECT_GT(closest, size + 1000);
    VECTOR3 vo, vt;
    v->GetGlobalVel(vo);
    t->GetGlobalVel(vt);
    // Drift trims start above 0.2 m/s; a pulse at 0.2 level leaves less.
    EXPECT_LT(Length(vo - vt), 0.3);
    EXPECT_EQ(record->progState, 9);
    EXPECT_EQ(record->digitPos, 0);  // never in station keeping
}

TEST_F(RendezvousHost, FinalApproachOnTopOfTheTargetCommandsNoNaN) {
    // Own and target at one point with one velocity: every direction and
    // distance of the approach is degenerate.
    const double r0 = kMoonRadius + 120e3;
    const double vc = std::sqrt(mu / r0);
    OBJHANDLE target = AddWithState("Station", "station", {r0, 0, 0}, {0, 0, vc});
    OBJHANDLE own = AddWithState("Eagle", "hover-lander", {r0, 0, 0}, {0, 0, vc});
    AutopilotRecord* record = Serve(own);
    ASSERT_NE(record, nullptr);
    VESSEL* v = vapiGetVesselInterface(own);
    record->targetIndex = IndexOf(target);
    record->state = STATE_AUTO_RENDEZVOUS;
    record->engaged = true;
    record->params[0] = kNaN;
    for (int flag : {0, 1}) {
        record->progState = 9;
        record->flag1 = flag;
        record->RendezvousStep(world->simTime());
        for (int g = THGROUP_MAIN; g <= THGROUP_LIN_NZ; ++g) {
            EXPECT_TRUE(std::isfinite(v->GetThrusterGroupLevel(static_cast<THGROUP_TYPE>(g)))) << g;
        }
        EXPECT_TRUE(std::isfinite(record->attError.x) && std::isfinite(record->attError.y) &&
                    std::isfinite(record->attError.z));
    }
}

TEST_F(RendezvousHost, PlaneMatchingFindsItsEnginesWhenNoProgramDid) {
    OBJHANDLE own = AddInOrbit("Eagle", "hover-lander", 100e3, 40, 5);
    OBJHANDLE target = AddInOrbit("Station", "station", 100e3, 60, 7);
    AutopilotRecord* record = Serve(own);
    ASSERT_NE(record, nullptr);
    record->targetIndex = IndexOf(target);
    record->state = STATE_MATCH_PLANE;
    record->progState = 0;  // as the rendezvous menu leaves it
    record->engineSet = 0;
    record->engaged = false;  // as the orbit menu leaves it
    record->PlaneMatchStep(world->simTime());
    EXPECT_EQ(record->engineSet, 3);  // hover engines and a usable main engine
    EXPECT_TRUE(record->engaged);
    EXPECT_TRUE(record->plusToggles);
    EXPECT_NE(std::string(vapiDebugString()).find("theta=2.000"), std::string::npos) << vapiDebugString();

    // A set left by an earlier program is kept.
    record->progState = 0;
    record->engineSet = 2;
    record->PlaneMatchStep(world->simTime());
    EXPECT_EQ(record->engineSet, 2);
}

TEST_F(RendezvousHost, PlaneMatchingWithoutEnginesNeverBurns) {
    // The no-linear class stripped of its engines is not needed: a station
    // has neither main nor hover engines.
    OBJHANDLE own = AddInOrbit("Outpost", "station", 100e3, 40, 5);
    OBJHANDLE target = AddInOrbit("Eagle", "hover-lander", 100e3, 60, 7);
    AutopilotRecord* record = Serve(own);
    ASSERT_NE(record, nullptr);
    record->targetIndex = IndexOf(target);
    record->state = STATE_MATCH_PLANE;
    record->progState = 0;
    record->engineSet = 0;
    for (int k = 0; k < 3; ++k) {
        record->PlaneMatchStep(world->simTime() + k);
        EXPECT_EQ(record->thFlag, CUTOFF_NONE);
    }
    EXPECT_NE(std::string(vapiDebugString()).find("burn=0.0"), std::string::npos) << vapiDebugString();
}

}  // namespace
