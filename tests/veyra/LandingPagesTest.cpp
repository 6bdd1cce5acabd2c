// The surface pages on a host display, driven by keys as a pilot would: the
// base list, the pad list (no pads, all occupied, the first occupied), the
// destination confirmation with distance, bearing and the hover/ballistic
// choice, the landing page of each phase; and the landing program stepped in
// degenerate states that real flight never reaches, which must command
// nothing that is not a number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "HostSteps.h"
#include "RegistryReset.h"
#include "World.h"
#include "display/DisplaySystem.h"
#include "frame/Registry.h"
#include "programs/AutopilotRecord.h"

namespace {

using vantor::World;
using vantor::display::DisplaySystem;

constexpr int KEY_UP = 0xC8;
constexpr int KEY_DOWN = 0xD0;
constexpr int KEY_LEFT = 0xCB;
constexpr int KEY_RIGHT = 0xCD;
constexpr double kPi = 3.14159265358979;
constexpr double kMoonRadius = 1737400;
// The vessel stands here; the test bases lie around it.
constexpr double kLng = 20.0, kLat = 10.0;

// Latitude (deg) that lies `metres` south of kLat along the meridian.
double SouthBy(double metres) { return kLat - metres / kMoonRadius * 180.0 / kPi; }

class LandingPages : public ::testing::Test {
protected:
    void Start(const std::string& body) {
        if (world) Finish();  // a second start in one test
        world = std::make_unique<World>();
        World::setCurrent(world.get());
        world->setStart(51544.5, 0.02);
        AddBase("Bare", kLng + 0.5, kLat, {});
        AddBase("Full", kLng + 1.0, kLat, {{kLng + 1.0, kLat + 0.002, 20}, {kLng + 1.002, kLat, 20}});
        AddBase("Half", kLng + 1.5, kLat,
                {{kLng + 1.5, kLat + 0.002, 20}, {kLng + 1.502, kLat, 20}, {kLng + 1.5, kLat - 0.002, 20}});
        AddBase("South399", kLng, SouthBy(399000), {});
        AddBase("South401", kLng, SouthBy(401000), {});
        // Vessels standing on both pads of Full and on pad 1 of Half.
        AddLanded("Parked1", vantor::LandedAtBase{"Full", 1, 0});
        AddLanded("Parked2", vantor::LandedAtBase{"Full", 2, 0});
        AddLanded("Parked3", vantor::LandedAtBase{"Half", 1, 0});
        world->setFocus(AddLanded("Lander", vantor::LandedAtPoint{body, kLng, kLat, 0}));
        ForgetRegistry(true);  // as in a freshly loaded module
        DisplaySystem::instance().reset();
        DisplaySystem::instance().configure({});
        vpcDLLInit(nullptr);
        vpcOpenRenderViewport(nullptr, 800, 600, false);
        ASSERT_TRUE(DisplaySystem::instance().open(0, "VeyraMFD").ok);
        StepFor(2.0);  // classification, then a refresh
        record = CurrentRecord();
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->state, STATE_GROUND_MENU);
    }
    void TearDown() override {
        if (world) Finish();
    }
    void Finish() {
        DisplaySystem::instance().closeAll();
        vpcDLLExit(nullptr);
        DisplaySystem::instance().reset();
        World::setCurrent(nullptr);
        world.reset();
    }

    void AddBase(const std::string& name, double lng, double lat, std::vector<vantor::PadSpec> pads) {
        vantor::BaseSpec base;
        base.name = name;
        base.body = "Moon";
        base.lngDeg = lng;
        base.latDeg = lat;
        base.pads = std::move(pads);
        world->addBase(base);
    }
    template <typename Placement>
    OBJHANDLE AddLanded(const std::string& name, const Placement& placement) {
        vantor::VesselSpec spec;
        spec.name = name;
        spec.className = "hover-lander";
        spec.placement = placement;
        return world->addVessel(spec);
    }

    void StepFor(double seconds) {
        const double end = world->simTime() + seconds;
        while (world->simTime() < end - 1e-9) {
            HostStep(*world);
        }
    }

    void Keys(const std::vector<int>& keys) {
        for (int key : keys) ASSERT_TRUE(DisplaySystem::instance().keys(0, {key}).ok);
    }

    // From the ground menu: "Suborbital Transfer", then the base of that name.
    void ChooseBase(const std::string& name) {
        Keys({KEY_DOWN, KEY_DOWN, KEY_RIGHT});
        ASSERT_EQ(record->state, STATE_TRANSFER_BASE_LIST);
        OBJHANDLE moon = vapiGetGbodyByName("Moon");
        for (int i = 0; i < vapiGetBaseCount(moon); ++i) {
            char baseName[32] = {};
            vapiGetObjectName(vapiGetBaseByIndex(moon, i), baseName, 32);
            if (name == baseName) {
                for (int k = 0; k < i; ++k) Keys({KEY_DOWN});
                EXPECT_EQ(record->baseIndex, i);
                Keys({KEY_RIGHT});
                return;
            }
        }
        FAIL() << "no base " << name;
    }

    bool Shows(const std::string& text) const {
        for (const auto& r : DisplaySystem::instance().records()) {
            for (const auto& item : r.items) {
                if (item.text.find(text) != std::string::npos) return true;
            }
        }
        return false;
    }
    bool ShowsExactly(const std::string& text) const {
        for (const auto& r : DisplaySystem::instance().records()) {
            for (const auto& item : r.items) {
                if (item.text == text) return true;
            }
        }
        return false;
    }

    std::unique_ptr<World> world;
    AutopilotRecord* record = nullptr;
};

TEST_F(LandingPages, BaseListShowsTheBasesAndWraps) {
    Start("Moon");
    Keys({KEY_DOWN, KEY_DOWN, KEY_RIGHT});
    ASSERT_EQ(record->state, STATE_TRANSFER_BASE_LIST);
    for (const char* name : {"Hadley", "Bare", "Full", "Half", "South401", "Select Base with up/down"}) {
        EXPECT_TRUE(Shows(name)) << name;
    }
    EXPECT_EQ(record->navMode, NAV_LIST);
    EXPECT_EQ(record->proceedStep, 1);
    EXPECT_EQ(record->backState, STATE_GROUND_MENU);
    EXPECT_EQ(record->baseIndex, 0);
    const int count = vapiGetBaseCount(vapiGetGbodyByName("Moon"));
    Keys({KEY_UP});  // above the first line: the last base
    EXPECT_EQ(record->cursor, count);
    EXPECT_EQ(record->baseIndex, count - 1);
    Keys({KEY_LEFT});
    EXPECT_EQ(record->state, STATE_GROUND_MENU);
}

TEST_F(LandingPages, BaseWithoutPadsGoesStraightToTheBaseItself) {
    Start("Moon");
    ChooseBase("Bare");
    Keys({KEY_UP});  // the pad list moved on by itself; this draws the confirmation
    ASSERT_EQ(record->state, STATE_TRANSFER_CONFIRM);
    EXPECT_EQ(record->padIndex, -1);
    EXPECT_TRUE(Shows("Confirm Destination:"));
    EXPECT_TRUE(ShowsExactly("Bare"));
    EXPECT_FALSE(Shows("Bare Pad"));
}

TEST_F(LandingPages, AllPadsOccupiedConfirmsTheBasePosition) {
    Start("Moon");
    ChooseBase("Full");
    ASSERT_EQ(record->state, STATE_TRANSFER_PAD_LIST);
    EXPECT_TRUE(Shows("No Pads Available"));
    EXPECT_TRUE(Shows("Go Back with <-"));
    EXPECT_FALSE(Shows("Pad 1"));
    Keys({KEY_RIGHT});
    ASSERT_EQ(record->state, STATE_TRANSFER_CONFIRM);
    EXPECT_EQ(record->padIndex, -1);
    EXPECT_TRUE(ShowsExactly("Full"));
}

TEST_F(LandingPages, FirstPadOccupiedListsTheSecondAsLineOneLabelledTwo) {
    Start("Moon");
    ChooseBase("Half");
    ASSERT_EQ(record->state, STATE_TRANSFER_PAD_LIST);
    EXPECT_TRUE(Shows("Half Pad(s) Available"));
    EXPECT_TRUE(ShowsExactly("Pad 2"));
    EXPECT_TRUE(ShowsExactly("Pad 3"));
    EXPECT_FALSE(ShowsExactly("Pad 1"));
    EXPECT_EQ(record->flag1, 1);
    Keys({KEY_RIGHT});
    ASSERT_EQ(record->state, STATE_TRANSFER_CONFIRM);
    EXPECT_EQ(record->padIndex, 1);
    EXPECT_TRUE(ShowsExactly("Half Pad 2"));
    // The next line of the list is the third pad.
    Keys({KEY_LEFT});
    ChooseBase("Half");
    Keys({KEY_DOWN, KEY_RIGHT});
    EXPECT_TRUE(ShowsExactly("Half Pad 3"));
    EXPECT_EQ(record->padIndex, 2);
}

TEST_F(LandingPages, ConfirmationChoosesHoverOrBallisticByDistance) {
    struct Case {
        const char* base;
        int ballistic;
        const char* distance;
        const char* choice;
    };
    for (const Case& c : {Case{"South399", 0, "Distance:   399.0 km", "Hover to Destination"},
                          Case{"South401", 1, "Distance:   401.0 km", "Ballistic Trajectory"}}) {
        Start("Moon");
        ChooseBase(c.base);
        Keys({KEY_UP});  // no pads: on to the confirmation
        ASSERT_EQ(record->state, STATE_TRANSFER_CONFIRM) << c.base;
        EXPECT_EQ(record->adjustCount, c.ballistic) << c.base;
        EXPECT_TRUE(Shows(c.distance)) << c.base;
        EXPECT_TRUE(Shows("Bearing :   180.0 deg")) << c.base;  // due south
        EXPECT_TRUE(Shows(c.choice)) << c.base;
        EXPECT_NEAR(record->launchAzimuth, kPi, 1e-9) << c.base;  // along a meridian
        EXPECT_TRUE(Shows("Engage with ->"));
        EXPECT_TRUE(record->engaged);
        EXPECT_TRUE(record->plusToggles);
        // Engaged: the hover page hands a ballistic destination on to 134.
        Keys({KEY_RIGHT});
        EXPECT_EQ(record->state, c.ballistic == 1 ? STATE_BALLISTIC_TRANSFER : STATE_HOVER_TRANSFER) << c.base;
    }
}

TEST_F(LandingPages, BodyWithoutBasesShowsAnEmptyList) {
    Start("Phobos");
    ASSERT_EQ(vapiGetBaseCount(vapiGetGbodyByName("Phobos")), 0);
    Keys({KEY_DOWN, KEY_DOWN, KEY_RIGHT});
    ASSERT_EQ(record->state, STATE_TRANSFER_BASE_LIST);
    EXPECT_TRUE(Shows("Select Base with up/down"));
    Keys({KEY_DOWN, KEY_UP, KEY_UP});
    EXPECT_EQ(record->cursor, 1);
    Keys({KEY_RIGHT});  // nothing to proceed with
    EXPECT_EQ(record->state, STATE_TRANSFER_BASE_LIST);
}

TEST_F(LandingPages, LandingPageShowsEachPhase) {
    Start("Moon");
    OBJHANDLE moon = vapiGetGbodyByName("Moon");
    record->baseIndex = vapiGetBaseCount(moon) - 3;  // Half
    record->padIndex = 1;
    std::snprintf(record->destBaseName, sizeof record->destBaseName, "Half");
    record->bestPhase = 400;
    record->liftoffPhase = -300;
    record->targetOffset = 60;
    struct Case {
        int progState;
        const char* line;
        bool timeToGo;
    };
    for (const Case& c : {Case{1, "Waiting for Ignition", false}, Case{2, "Braking Phase", true},
                          Case{4, "Approach Phase", true}, Case{5, "Landing Phase", false}, Case{6, "Landed", false}}) {
        record->state = STATE_ORBIT_LANDING;
        record->progState = c.progState;
        Keys({KEY_UP});
        EXPECT_TRUE(Shows(c.line)) << c.line;
        EXPECT_TRUE(Shows("Landing at:"));
        EXPECT_TRUE(ShowsExactly("Half Pad 2"));
        EXPECT_EQ(Shows("Time-to-go     240 sec"), c.timeToGo) << c.line;
        EXPECT_TRUE(Shows("Distance     :    44.9 km")) << c.line;  // 1.502 deg of longitude at 10 deg north
    }
}

// The program stepped, phase by phase, with the vessel resting on the very
// point it is to land on: zero distance, zero speed, the reference point on
// the destination. Every command it gives must be a number.
TEST_F(LandingPages, DegenerateStatesCommandNoNaN) {
    Start("Moon");
    OBJHANDLE moon = vapiGetGbodyByName("Moon");
    VESSEL* v = vapiGetVesselInterface(vapiGetFocusObject());
    double lng = 0, lat = 0, radius = 0;
    v->GetEquPos(lng, lat, radius);
    // A base right under the vessel.
    AddBase("Here", lng * 180 / kPi, lat * 180 / kPi, {});
    record->baseIndex = vapiGetBaseCount(moon) - 1;
    record->padIndex = -1;
    record->state = STATE_ORBIT_LANDING;
    record->progState = 0;
    const double simt = world->simTime();
    record->LandingStep(simt);  // phase 0: the engines
    EXPECT_EQ(record->engineSet, 3);
    EXPECT_EQ(record->progState, 1);
    v->SetThrusterGroupLevel(THGROUP_HOVER, 0.01);  // a pilot's hand: ignite now
    for (int phase = 1; phase <= 6; ++phase) {
        if (phase == 5) record->digitPos = 1;  // descending
        record->progState = phase;
        record->LandingStep(simt);
        SCOPED_TRACE(phase);
        EXPECT_TRUE(std::isfinite(v->GetThrusterGroupLevel(THGROUP_HOVER)));
        EXPECT_TRUE(std::isfinite(v->GetThrusterGroupLevel(THGROUP_MAIN)));
        for (double value :
             {record->thrustLevel, record->liftoffPhase, record->bestPhase, record->params[0], record->params[3],
              record->attError.x, record->attError.y, record->attError.z, record->rotLevel[0], record->rotLevel[1],
              record->rotLevel[2], record->landingX.jerk, record->landingX.snap, record->landingY.jerk,
              record->landingY.snap, record->landingZ.jerk, record->landingZ.snap}) {
            EXPECT_TRUE(std::isfinite(value));
        }
    }
    EXPECT_EQ(record->backState, STATE_GROUND_MENU);
    EXPECT_EQ(v->GetThrusterGroupLevel(THGROUP_HOVER), 0);
}

}  // namespace
