// The orbit adjustment and the alignment burn flown in a host world, for the
// cases the planning must survive: a vessel without engine thrust, a nearly
// circular new orbit just above the present apoapsis (no point of the
// present orbit reaches its radius) and a base already in the orbit plane.
// No command may carry a value that is not a number.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "HostSteps.h"
#include "RegistryReset.h"
#include "World.h"
#include "frame/Registry.h"
#include "orbital/Conics.h"
#include "programs/AutopilotRecord.h"

namespace {

using vantor::World;

constexpr double kMoonRadius = 1737400;

class AdjustHost : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<World>();
        World::setCurrent(world.get());
        world->setStart(51544.5, 0.02);
        ForgetRegistry();
    }
    void TearDown() override {
        ForgetRegistry();
        World::setCurrent(nullptr);
    }

    // A served vessel on an orbit of the given apsis altitudes (m).
    AutopilotRecord* Serve(const std::string& cls, double apoapsisAlt, double periapsisAlt, double inclination = 5) {
        const double rA = kMoonRadius + apoapsisAlt, rP = kMoonRadius + periapsisAlt;
        vantor::VesselSpec spec;
        spec.name = "Eagle";
        spec.className = cls;
        spec.placement = vantor::OrbitPlacement{"Moon", (rA + rP) / 2, (rA - rP) / (rA + rP), inclination, 0, 0, 40};
        handle = world->addVessel(spec);
        vessel = vapiGetVesselInterface(handle);
        world->setFocus(handle);
        RegisterFocusVessel();
        StepFor(2.0);  // classified as orbiting
        return slotRecord[0];
    }

    // Host steps with the module's step callback; every step checks that the
    // engines and rotation levels commanded so far are numbers. Stops early
    // when `done` says so.
    void StepFor(double seconds, const std::function<bool()>& done = nullptr) {
        const double end = world->simTime() + seconds;
        while (world->simTime() < end - 1e-9) {
            HostStep(*world);
            AutopilotRecord* record = slotRecord[0];
            if (record != nullptr) {
                ASSERT_TRUE(std::isfinite(vessel->GetEngineLevel(ENGINE_MAIN)));
                ASSERT_TRUE(std::isfinite(vessel->GetEngineLevel(ENGINE_HOVER)));
                for (double level : record->rotLevel) ASSERT_TRUE(std::isfinite(level));
                ASSERT_TRUE(std::isfinite(Length(record->attError)));
                maxMainLevel = std::max(maxMainLevel, vessel->GetEngineLevel(ENGINE_MAIN));
            }
            if (done && done()) return;
        }
    }

    ConicTimes Orbit() {
        OBJHANDLE moon = vessel->GetGravityRef();
        VECTOR3 r, v;
        vessel->GetRelativePos(moon, r);
        vessel->GetRelativeVel(moon, v);
        return OrbitTimes(r, v, 6.67259e-11 * vapiGetMass(moon), vapiGetSize(moon));
    }

    std::unique_ptr<World> world;
    OBJHANDLE handle = nullptr;
    VESSEL* vessel = nullptr;
    double maxMainLevel = 0;
};

TEST_F(AdjustHost, WithoutEngineThrustNeitherProgramFiresOrLeavesItsPage) {
    for (int program : {STATE_ORBIT_ADJUST, STATE_ALIGN_BURN}) {
        AutopilotRecord* record = Serve("station", 100e3, 100e3);
        ASSERT_NE(record, nullptr);
        record->state = program;
        record->progState = 0;
        record->params[1] = 150;
        record->params[2] = 60;
        record->params[3] = 0;
        record->engaged = true;
        StepFor(30);
        EXPECT_EQ(record->state, program);
        EXPECT_EQ(record->progState, -1) << program;
        EXPECT_EQ(record->thFlag, 0) << program;
        EXPECT_EQ(maxMainLevel, 0.0);
        TearDown();
        SetUp();
    }
}

TEST_F(AdjustHost, NearlyCircularOrbitAboveTheApoapsisIsReachedThere) {
    // 110 x 90 km; asked for 110.5 x 109.8 km: the present orbit never
    // reaches 110.5 km, so the burn goes to its apoapsis.
    AutopilotRecord* record = Serve("hover-lander", 110e3, 90e3);
    ASSERT_NE(record, nullptr);
    record->state = STATE_ORBIT_ADJUST;
    record->progState = 0;
    record->params[1] = 110.5;
    record->params[2] = 109.8;
    record->params[3] = 0;
    record->engaged = true;
    StepFor(5, [&] { return record->progState == 2; });
    ASSERT_EQ(record->progState, 2);
    EXPECT_EQ(record->flag1, 0);  // a single burn
    ASSERT_TRUE(std::isfinite(Length(record->transferDv)));
    // The burn is centred on the apoapsis: within a program step (1 s) of it.
    const double centre = (record->eventTime + record->burnEndTime) / 2 - world->simTime();
    EXPECT_NEAR(centre, Orbit().timeToApoapsis, 1.0);

    StepFor(20000, [&] { return record->state == STATE_ORBIT_MENU; });
    EXPECT_EQ(record->state, STATE_ORBIT_MENU);
    // Circular where the orbit came nearest to the request: the apoapsis
    // (110 km), which lies 0.5 km below the asked 110.5; a finite burn
    // and trims leave some hundred metres.
    EXPECT_NEAR(Orbit().apoapsisAlt, 110.2e3, 0.5e3);
    EXPECT_NEAR(Orbit().periapsisAlt, 110.0e3, 0.5e3);
}

TEST_F(AdjustHost, BaseInThePlaneNeedsNoBurn) {
    // An equatorial orbit and a base on the equator: the plane already runs
    // over it, so the burn direction is zero and nothing fires.
    vantor::BaseSpec base;
    base.name = "Equator";
    base.body = "Moon";
    base.lngDeg = 30;
    base.latDeg = 0;
    world->addBase(base);
    AutopilotRecord* record = Serve("hover-lander", 100e3, 100e3, 0);
    ASSERT_NE(record, nullptr);
    OBJHANDLE moon = vessel->GetGravityRef();
    int index = -1;
    for (int i = 0; i < vapiGetBaseCount(moon); ++i) {
        char name[32] = {};
        vapiGetObjectName(vapiGetBaseByIndex(moon, i), name, sizeof name);
        if (std::string(name) == "Equator") index = i;
    }
    ASSERT_GE(index, 0);
    record->baseIndex = index;
    record->state = STATE_ALIGN_BURN;
    record->progState = 0;
    record->params[1] = 1;
    record->engaged = true;
    StepFor(8000, [&] { return record->progState == 4; });
    EXPECT_EQ(record->progState, 4);
    // Rounding of the base's position against the plane: micro-metres per second.
    EXPECT_LT(Length(record->burnDv), 1e-3);
    EXPECT_EQ(maxMainLevel, 0.0);
    EXPECT_EQ(record->thFlag, 0);
}

}  // namespace
