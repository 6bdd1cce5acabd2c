// The hover and ballistic transfers flying vessels of the built-in classes
// in a host world, driven through the record's step as the scheduler does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "HostSteps.h"
#include "World.h"
#include "frame/Registry.h"
#include "programs/AutopilotRecord.h"
#include "programs/DestinationPosition.h"
#include "surface/BallisticTransfer.h"
#include "surface/HoverTransfer.h"
#include "surface/TransferGeometry.h"

namespace {

using vantor::World;

constexpr double kRad = M_PI / 180.0;

class TransferHost : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<World>();
        World::setCurrent(world.get());
        world->setStart(51544.5, 0.02);
        // Alpha: pad 1 at the base, pad 2 about 400 m east of it. Beta: about
        // 600 km east along the equator.
        vantor::BaseSpec alpha;
        alpha.name = "Alpha";
        alpha.body = "Moon";
        alpha.lngDeg = 23.47;
        alpha.latDeg = 0.67;
        alpha.pads = {{23.47, 0.67, 20}, {23.4832, 0.6701, 20}};
        world->addBase(alpha);
        vantor::BaseSpec beta = alpha;
        beta.name = "Beta";
        beta.lngDeg = 43.26;
        beta.pads = {{43.26, 0.67, 20}, {43.2608, 0.6708, 20}};
        world->addBase(beta);
    }
    void TearDown() override { World::setCurrent(nullptr); }

    OBJHANDLE AddLanded(const std::string& name, const std::string& cls) {
        vantor::VesselSpec spec;
        spec.name = name;
        spec.className = cls;
        spec.placement = vantor::LandedAtBase{"Alpha", 1, 0};
        return world->addVessel(spec);
    }

    static int IndexOf(OBJHANDLE vessel) {
        for (int k = 0; k < vapiGetVesselCount(); ++k) {
            if (vapiGetVesselByIndex(k) == vessel) return k;
        }
        return -1;
    }

    static int BaseIndex(const char* name) {
        OBJHANDLE moon = vapiGetGbodyByName("Moon");
        for (int i = 0; i < vapiGetBaseCount(moon); ++i) {
            char text[32] = {};
            vapiGetObjectName(vapiGetBaseByIndex(moon, i), text, sizeof text);
            if (std::string(text) == name) return i;
        }
        return -1;
    }

    // The record set up as the confirmation page leaves it.
    std::unique_ptr<AutopilotRecord> Engage(OBJHANDLE vessel, const char* base, int pad, int state) {
        auto record = std::make_unique<AutopilotRecord>(IndexOf(vessel), 15);
        record->baseIndex = BaseIndex(base);
        record->padIndex = pad;
        record->state = state;
        record->progState = 0;
        record->adjustCount = state == STATE_BALLISTIC_TRANSFER ? 1 : 0;
        record->cutoffInc = state == STATE_BALLISTIC_TRANSFER ? 1 : 0;
        record->bestPhase = 0;
        record->engaged = true;
        record->plusToggles = true;
        return record;
    }

    // One host step, then the record's step as the scheduler gives it.
    void StepOnce(AutopilotRecord& record) {
        HostStep(*world, [&record](double simt, double dt) { record.Step(simt, dt); });
    }

    const vantor::TouchdownEvent* LastTouchdown(const std::string& vessel) const {
        const vantor::TouchdownEvent* last = nullptr;
        for (const auto& e : world->events()) {
            if (e.vessel == vessel) last = &e;
        }
        return last;
    }

    std::unique_ptr<World> world;
};

// The phases of the hover page in the order they are met.
enum HoverPhase { ASCENDING, ACCELERATING, DECELERATING, DESCENDING, LANDED };

HoverPhase PhaseOf(const AutopilotRecord& r) {
    if (r.progState == HOVER_LANDED) return LANDED;
    if (r.progState == HOVER_TRANSFER) {
        if (r.flag1 == 0) return ACCELERATING;
        return r.digitPos == 1 ? DESCENDING : DECELERATING;
    }
    return ASCENDING;
}

class HoverHop : public TransferHost, public ::testing::WithParamInterface<const char*> {};

// A hop of about 400 m to pad 2: every phase in turn, engine levels always
// numbers within 0..1, the hover height held within a few metres, touchdown
// on the pad without a crash.
TEST_P(HoverHop, LandsOnPadTwo) {
    const std::string cls = GetParam();
    OBJHANDLE handle = AddLanded("Hopper", cls);
    VESSEL* v = vapiGetVesselInterface(handle);
    auto record = Engage(handle, "Alpha", 1, STATE_HOVER_TRANSFER);

    std::vector<HoverPhase> seen;
    double highest = 0, lowestInTransfer = 1e9;
    for (int k = 0; k < 50 * 900 && !(record->progState == HOVER_LANDED && v->GroundContact()); ++k) {
        StepOnce(*record);
        const HoverPhase phase = PhaseOf(*record);
        if (phase == ACCELERATING && !seen.empty() && seen.back() == ASCENDING && cls == "hover-lander") {
            // The hover vessel turned to the bearing first (0.2 degree, plus
            // its turn in the last second of the ascent).
            double heading = 0;
            vapiGetHeading(handle, &heading);
            EXPECT_NEAR(std::remainder(heading - record->launchAzimuth, 2 * M_PI) / kRad, 0, 0.25);
        }
        if (seen.empty() || seen.back() != phase) seen.push_back(phase);
        for (THGROUP_TYPE group : {THGROUP_MAIN, THGROUP_HOVER}) {
            const double level = v->GetThrusterGroupLevel(group);
            ASSERT_TRUE(level >= 0 && level <= 1) << "level " << level << " at " << world->simTime();
        }
        const double height = v->GetAltitude() - v->GetCOG_elev();
        highest = std::max(highest, height);
        if (record->progState == HOVER_TRANSFER && record->digitPos == 0) {
            lowestInTransfer = std::min(lowestInTransfer, height);
        }
    }
    const std::vector<HoverPhase> expected = {ASCENDING, ACCELERATING, DECELERATING, DESCENDING, LANDED};
    EXPECT_EQ(seen, expected);
    // The height loop holds 110 m against the tilt's loss of lift: 5 m.
    EXPECT_LT(highest, HOVER_HEIGHT + 5);
    EXPECT_GT(lowestInTransfer, HOVER_HEIGHT - 5);

    const vantor::TouchdownEvent* touchdown = LastTouchdown("Hopper");
    ASSERT_NE(touchdown, nullptr);
    std::printf("%s: touchdown at %.0f s, pad %d at %.2f m, vertical %.2f m/s, horizontal %.2f m/s, tilt %.1f deg\n",
                cls.c_str(), touchdown->t, touchdown->pad, touchdown->padDistanceM, touchdown->verticalSpeedMps,
                touchdown->horizontalSpeedMps, touchdown->tiltDeg);
    EXPECT_FALSE(touchdown->crashed);
    EXPECT_EQ(touchdown->base, "Alpha");
    EXPECT_EQ(touchdown->pad, 2);
    // The descent starts within 1 m downrange; cross-range settles to about
    // as much again during the 110 m descent.
    EXPECT_LT(touchdown->padDistanceM, 3.0);
    EXPECT_TRUE(v->GroundContact());
}

INSTANTIATE_TEST_SUITE_P(Host, HoverHop, ::testing::Values("hover-lander", "tail-sitter"), [](const auto& info) {
    return std::string(info.param) == "tail-sitter" ? "TailSitter" : "HoverLander";
});

TEST_F(TransferHost, HoverTransferChosenBallisticMovesOnWithoutItsPage) {
    OBJHANDLE handle = AddLanded("Hopper", "hover-lander");
    auto record = Engage(handle, "Beta", 0, STATE_TRANSFER_CONFIRM);
    record->adjustCount = 1;  // the confirmation found the destination beyond 400 km
    record->ChangeState(STATE_HOVER_TRANSFER, AutopilotRecord::BY_KEY);  // Engage
    EXPECT_EQ(record->state, STATE_BALLISTIC_TRANSFER);
    StepOnce(*record);  // the first pass runs the ballistic program
    EXPECT_EQ(record->progState, BALLISTIC_TURN);
    EXPECT_EQ(record->state, STATE_BALLISTIC_TRANSFER);
}

TEST_F(TransferHost, VesselWithoutEnginesDoesNotStart) {
    for (int state : {STATE_HOVER_TRANSFER, STATE_BALLISTIC_TRANSFER}) {
        OBJHANDLE handle = AddLanded(state == STATE_HOVER_TRANSFER ? "StationA" : "StationB", "station");
        auto record = Engage(handle, state == STATE_HOVER_TRANSFER ? "Alpha" : "Beta", 1, state);
        for (int k = 0; k < 50 * 5; ++k) StepOnce(*record);
        EXPECT_EQ(record->progState, 0) << state;
        EXPECT_EQ(record->state, state);
        EXPECT_EQ(record->thFlag, CUTOFF_NONE) << state;
        EXPECT_TRUE(vapiGetVesselInterface(handle)->GroundContact()) << state;
    }
}

class BallisticHop : public TransferHost, public ::testing::WithParamInterface<const char*> {};

// The boost towards Beta, 600 km away: a hover-lander rises and turns on its
// hover engines, a tail-sitter goes straight to the boost; both boost on the
// main engine, are cut off by the timer when the predicted impact point is
// nearest the destination, coast and hand over to the landing at the top.
TEST_P(BallisticHop, BoostAimsAtTheDestinationAndHandsOverAtTheTop) {
    const std::string cls = GetParam();
    OBJHANDLE handle = AddLanded("Hopper", cls);
    VESSEL* v = vapiGetVesselInterface(handle);
    auto record = Engage(handle, "Beta", 1, STATE_BALLISTIC_TRANSFER);
    OBJHANDLE moon = vapiGetGbodyByName("Moon");
    const double R = vapiGetSize(moon);
    const double mu = 6.67259e-11 * vapiGetMass(moon);

    std::vector<int> phases;
    double firstBest = -1, missAtCutoff = -1, boostAt = -1;
    double lng = 0, lat = 0, rad = 0;
    ASSERT_TRUE(DestinationEquPos(moon, record->baseIndex, 1, lng, lat, rad));
    for (int k = 0; k < 50 * 1500 && record->state == STATE_BALLISTIC_TRANSFER; ++k) {
        StepOnce(*record);
        if (record->state != STATE_BALLISTIC_TRANSFER) break;  // handed over
        if (phases.empty() || phases.back() != record->progState) {
            phases.push_back(record->progState);
            if (record->progState == BALLISTIC_BOOST) boostAt = world->simTime();
            if (record->progState == BALLISTIC_COAST) {
                // The impact point of the coasting arc against the pad now.
                VECTOR3 r, vel, P, vI;
                v->GetRelativePos(moon, r);
                v->GetRelativeVel(moon, vel);
                ASSERT_TRUE(PropagateConic(r, vel, mu, TimeToRadius(r, vel, mu, R), P, vI));
                missAtCutoff = Length(P - record->EquToGlobal(lat, lng, rad));
                EXPECT_EQ(v->GetThrusterGroupLevel(THGROUP_MAIN), 0.0);
            }
        }
        if (record->progState == BALLISTIC_BOOST && record->bestPhase != 0) {
            if (firstBest < 0) firstBest = record->bestPhase;
            EXPECT_EQ(record->bestPhase, firstBest);  // only the first boost step writes it
        }
        for (THGROUP_TYPE group : {THGROUP_MAIN, THGROUP_HOVER}) {
            const double level = v->GetThrusterGroupLevel(group);
            ASSERT_TRUE(level >= 0 && level <= 1) << "level " << level << " at " << world->simTime();
        }
    }
    const std::vector<int> expected = {BALLISTIC_TURN, BALLISTIC_BOOST, BALLISTIC_COAST};
    EXPECT_EQ(phases, expected);
    EXPECT_EQ(record->state, STATE_TRANSFER_LANDING);
    EXPECT_EQ(record->progState, 0);
    EXPECT_EQ(record->backState, STATE_ORBIT_MENU);
    EXPECT_EQ(record->engineSet, cls == "tail-sitter" ? 1 : 3);
    if (cls == "tail-sitter") {
        EXPECT_LE(boostAt, 2.0 + 1e-9);  // plan on the first pass, boost from the next
    }
    VECTOR3 horizon;
    v->GetHorizonAirspeedVector(horizon);
    EXPECT_LT(horizon.y, 0);
    EXPECT_GT(horizon.y, -5);  // handed over within a second of the top
    std::printf("%s ballistic: miss of the impact point at cut-off %.0f m, delta-v %.1f m/s, hand-over at %.0f s\n",
                cls.c_str(), missAtCutoff, world->summarize(handle).deltaVUsedMps, world->simTime());
    // The cut-off follows the predicted miss in whole steps of 1 s at some
    // 800 m/s, and the body turns under the arc (about 4 km in 10 minutes at
    // the equator); the landing flies out the rest.
    EXPECT_GE(missAtCutoff, 0);
    EXPECT_LT(missAtCutoff, 10000);
}

INSTANTIATE_TEST_SUITE_P(Host, BallisticHop, ::testing::Values("hover-lander", "tail-sitter"), [](const auto& info) {
    return std::string(info.param) == "tail-sitter" ? "TailSitter" : "HoverLander";
});

}  // namespace
