// The module inside a host world: registry and classification of real
// vessels, timed cut-offs in host steps, surface positions against the
// host's pads, and the attitude controller flying vessels of the built-in
// classes (which ties its signs to the host's).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "HostSteps.h"
#include "RegistryReset.h"
#include "World.h"
#include "frame/AutopilotDisplay.h"
#include "frame/Registry.h"
#include "programs/AutopilotRecord.h"

namespace {

using vantor::World;

// Flies the module's records on real host vessels and compares the results with what the host
// itself reports. The fixture makes a world current, adds vessels in orbit, on the ground or from
// a state vector, and advances in host steps that include the module's time-step callback.
// Registry tests go through RegisterFocusVessel, which acts on whichever vessel has the focus, so
// setFocus must come first. The classification, surface and attitude tests instead build a record
// of their own for a vessel index and call its methods directly.
constexpr double kRad = M_PI / 180.0;
constexpr double kMoonRadius = 1737400;  // the data file's mean radius, checked below

// Base for the tests in this file: a current world and an emptied registry, but no vessel or
// display yet. Each test adds what it needs and sets the focus itself.
class VeyraHost : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<World>();
        World::setCurrent(world.get());
        world->setStart(51544.5, 0.02);
        ForgetRegistry(false);
    }
    void TearDown() override {
        // The registry is cleared while the world is still current, as its records refer to
        // vessels by their index in that world.
        ForgetRegistry(false);
        World::setCurrent(nullptr);
    }

    OBJHANDLE AddInOrbit(const std::string& name, const std::string& cls, double altitude = 100e3, double ta = 40) {
        vantor::VesselSpec spec;
        spec.name = name;
        spec.className = cls;
        spec.placement = vantor::OrbitPlacement{"Moon", kMoonRadius + altitude, 0, 5, 0, 0, ta};
        return world->addVessel(spec);
    }

    OBJHANDLE AddWithState(const std::string& name, const VECTOR3& r, const VECTOR3& v) {
        vantor::VesselSpec spec;
        spec.name = name;
        spec.className = "hover-lander";
        spec.placement = vantor::StatePlacement{"Moon", r, v};
        return world->addVessel(spec);
    }

    // Records name their vessel by host index, while the world hands out handles; this maps one to
    // the other by a search. It gives -1 for a handle the host does not list.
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

TEST_F(VeyraHost, MoonRadiusIsTheOneTheTestsAssume) {
    // Orbits and ground points are placed using the constant, so a different radius in the data
    // would shift them all. This test makes such a change visible at once.
    EXPECT_NEAR(vapiGetSize(vapiGetGbodyByName("Moon")), kMoonRadius, 1.0);
}

// --- registry ----------------------------------------------------------------

TEST_F(VeyraHost, SeventeenthVesselIsNotServedAndOldOnesGetTheirSlotBack) {
    std::vector<OBJHANDLE> vessels;
    // One vessel more than the 16 slots. Altitude and position along the orbit differ for each,
    // which keeps them apart.
    for (int i = 0; i < 17; ++i) {
        vessels.push_back(AddInOrbit("V" + std::to_string(i), "hover-lander", 100e3 + 1000 * i, 20 * i));
    }
    for (int i = 0; i < 17; ++i) {
        world->setFocus(vessels[i]);
        RegisterFocusVessel();
    }
    EXPECT_EQ(lastSlot, 15);
    EXPECT_EQ(currentSlot, 15);  // the 17th left the display where it was
    for (int i = 0; i < 16; ++i) {
        ASSERT_NE(slotRecord[i], nullptr);
        EXPECT_EQ(slotVesselIndex[i], IndexOf(vessels[i]));
        EXPECT_EQ(slotRecord[i]->vesselIndex, IndexOf(vessels[i]));
        EXPECT_EQ(slotRecord[i]->slot, i);
    }
    // A vessel already served is found again in slot 3. The display moves there, no new slot is
    // taken and lastSlot stays at 15.
    world->setFocus(vessels[3]);
    RegisterFocusVessel();
    EXPECT_EQ(currentSlot, 3);
    EXPECT_EQ(lastSlot, 15);
}

TEST_F(VeyraHost, FirstDisplayDropsTheRecordsOfTheViewportAndServesTheFocusAnew) {
    ForgetRegistry(true);
    OBJHANDLE eagle = AddInOrbit("Eagle", "hover-lander");
    world->setFocus(eagle);
    // Opening the viewport already registers the focus vessel, which is why a record exists before
    // there is any display.
    vpcOpenRenderViewport(nullptr, 800, 600, false);
    ASSERT_EQ(lastSlot, 0);
    AutopilotRecord* before = slotRecord[0];
    ASSERT_NE(before, nullptr);
    EXPECT_TRUE(before->shown);

    // The first display starts the registry over: the focus vessel ends in slot 0 again, but with
    // a new record, which must be marked as shown.
    AutopilotDisplay* display = new AutopilotDisplay(400, 400, vapiGetFocusInterface());
    EXPECT_EQ(lastSlot, 0);
    ASSERT_NE(slotRecord[0], nullptr);
    EXPECT_NE(slotRecord[0], before);
    EXPECT_TRUE(slotRecord[0]->shown);
    EXPECT_EQ(displayWidth, 400);
    delete display;
    EXPECT_EQ(openDisplay, nullptr);
}

TEST_F(VeyraHost, TwoVesselsKeepTheirRecordsAcrossFocusChanges) {
    OBJHANDLE eagle = AddInOrbit("Eagle", "hover-lander");
    OBJHANDLE hawk = AddInOrbit("Hawk", "tail-sitter", 120e3);
    world->setFocus(eagle);
    RegisterFocusVessel();
    AutopilotRecord* eagleRecord = slotRecord[0];
    StepFor(2);
    // A state that classification does not give an orbiting vessel. Were the record rebuilt or
    // classified again on a focus change, it would end in the orbit menu and the last check would
    // fail.
    eagleRecord->state = 240;  // somewhere in its menus
    world->setFocus(hawk);
    RegisterFocusVessel();
    StepFor(2);
    EXPECT_EQ(currentSlot, 1);
    EXPECT_EQ(slotRecord[1]->state, STATE_ORBIT_MENU);
    world->setFocus(eagle);
    RegisterFocusVessel();
    EXPECT_EQ(currentSlot, 0);
    EXPECT_EQ(slotRecord[0], eagleRecord);
    EXPECT_EQ(eagleRecord->state, 240);
}

// --- classification --------------------------------------------------------------

TEST_F(VeyraHost, ClassifiesLandedOrbitingApproachingAndDeparting) {
    const double mu = 6.67259e-11 * vapiGetMass(vapiGetGbodyByName("Moon"));
    const double r0 = kMoonRadius + 200e3;
    // The speed at which an orbit from r0 just stops being closed. The two flybys below have
    // sqrt(0.5² + 1.4²) = 1.49 times this speed, so both are unbound, and only the sign of the
    // radial part tells approach from departure.
    const double escape = std::sqrt(2 * mu / r0);
    vantor::VesselSpec landed;
    landed.name = "Lander";
    landed.className = "hover-lander";
    landed.placement = vantor::LandedAtPoint{"Moon", 10, 5, 0};
    struct Case {
        OBJHANDLE vessel;
        int state;
    };
    const std::vector<Case> cases = {
        {world->addVessel(landed), STATE_GROUND_MENU},
        {AddInOrbit("Circler", "hover-lander"), STATE_ORBIT_MENU},
        // 1.5 times escape speed, half of it towards the body: before periapsis.
        {AddWithState("Comer", {r0, 0, 0}, {-0.5 * escape, 0, 1.4 * escape}), STATE_APPROACH_MENU},
        {AddWithState("Leaver", {r0, 0, 0}, {0.5 * escape, 0, 1.4 * escape}), STATE_DEPARTURE},
    };
    StepFor(0.02);
    for (const Case& c : cases) {
        AutopilotRecord record(IndexOf(c.vessel), 15);
        double simt = world->simTime(), dt = 1.0;
        record.cursor = 4;
        record.Step(simt, dt);
        EXPECT_EQ(record.state, c.state) << vapiGetVesselInterface(c.vessel)->GetName();
        EXPECT_EQ(record.cursor, 1);
    }
}

// --- timed cut-off in host steps ---------------------------------------------------------

TEST_F(VeyraHost, CutOffFiresWithinOneHostStepOfItsTime) {
    OBJHANDLE eagle = AddInOrbit("Eagle", "hover-lander");
    world->setFocus(eagle);
    RegisterFocusVessel();
    AutopilotRecord* record = slotRecord[0];
    ASSERT_NE(record, nullptr);
    VESSEL* v = vapiGetVesselInterface(eagle);
    StepFor(1.0);
    // Armed right after a pass, as a program arms it; the pass a second later
    // asks for the remainder.
    for (double burn : {3.37, 2.0, 1.55}) {
        v->SetEngineLevel(ENGINE_MAIN, 1.0);
        record->thFlag = CUTOFF_MAIN;
        record->burnEndTime = world->simTime() + burn;
        double firedAt = -1;
        // Runs two seconds past the due time, so that a late cut-off is still recorded and
        // reported as a time difference.
        const double end = world->simTime() + burn + 2;
        while (world->simTime() < end) {
            StepFor(0.02);
            // Only the first step with the engine off counts. As the level is read after each 0.02
            // s step, the time found is no finer than that. For a burn of 3.37 s, passes one
            // second apart leave 0.37 s, which becomes the last interval.
            if (firedAt < 0 && v->GetEngineLevel(ENGINE_MAIN) == 0) firedAt = world->simTime();
        }
        ASSERT_GT(firedAt, 0) << burn;
        // Within one host step (0.02 s) either side, plus rounding of the clock.
        EXPECT_NEAR(firedAt, record->burnEndTime, 0.02 + 1e-9) << burn;
    }
}

// --- surface positions ----------------------------------------------------------------------

TEST_F(VeyraHost, EquToGlobalMatchesTheHostsPads) {
    vantor::BaseSpec base;
    base.name = "Alpha";
    base.body = "Moon";
    base.lngDeg = 23.47;
    base.latDeg = 0.67;
    // One pad lies next to the base centre, the other far off with a negative longitude and a high
    // latitude, where a swapped angle or a wrong sign cannot go unnoticed.
    base.pads = {{23.4702, 0.6701, 20}, {-40.0, 45.0, 20}};
    world->addBase(base);
    vantor::VesselSpec spec;
    spec.name = "Lander";
    spec.className = "hover-lander";
    spec.placement = vantor::LandedAtBase{"Alpha", 2, 0};
    OBJHANDLE lander = world->addVessel(spec);
    AutopilotRecord record(IndexOf(lander), 15);
    OBJHANDLE moon = vapiGetGbodyByName("Moon");
    OBJHANDLE alpha = vapiGetBaseByName(moon, "Alpha");
    ASSERT_NE(alpha, nullptr);
    for (double hours : {0.0, 5.0, 100.0}) {
        StepFor(0.02);
        world->setTimeAcceleration(1000);
        StepFor(hours * 3.6);  // hours * 3600 s of sim time at 1000 x
        world->setTimeAcceleration(1);
        VECTOR3 moonPos;
        vapiGetGlobalPos(moon, &moonPos);
        for (int pad = 0; pad < vapiGetBasePadCount(alpha); ++pad) {
            double lng, lat, radius;
            ASSERT_TRUE(vapiGetBasePadEquPos(alpha, pad, &lng, &lat, &radius));
            // The argument order differs: the host call gives longitude first, EquToGlobal takes
            // latitude first. Its result is measured from the body's centre, in global directions.
            const VECTOR3 ours = record.EquToGlobal(lat, lng, radius);
            // The host's rotation of the body-frame point: same trigonometry,
            // rounding of 1.7e6 m vectors only.
            MATRIX3 rotation;
            vapiGetRotationMatrix(moon, &rotation);
            // In the body's frame Y is the polar axis, and longitude turns from X towards Z.
            // Latitude 0 and longitude 0 give (radius, 0, 0); a latitude of 90 degrees gives (0,
            // radius, 0).
            const VECTOR3 bodyPoint = {radius * std::cos(lat) * std::cos(lng), radius * std::sin(lat),
                                       radius * std::cos(lat) * std::sin(lng)};
            EXPECT_NEAR(Length(ours - Mul(rotation, bodyPoint)), 0, 1e-6) << "pad " << pad << " at " << hours << " h";
            // The host's global surface point, less the body's global position:
            // the subtraction rounds at 1e-16 of the body's distance from the origin.
            VECTOR3 host;
            vapiEquToGlobal(moon, lng, lat, radius, &host);
            // The allowance grows with distance: with the body 1.5e11 m from the origin, the
            // second term is 6e-5 m, far more than the fixed 1e-6.
            EXPECT_NEAR(Length(ours - (host - moonPos)), 0, 1e-6 + 4e-16 * Length(moonPos))
                << "pad " << pad << " at " << hours << " h";
        }
        // The vessel standing on pad 2 is straight above the pad's point.
        VECTOR3 r;
        vapiGetVesselInterface(lander)->GetRelativePos(moon, r);
        double lng, lat;
        // Pad numbers in a vessel's placement count from 1, but this call counts from 0, so pad 2
        // is index 1.
        vapiGetBasePadEquPos(alpha, 1, &lng, &lat);
        const VECTOR3 padPoint = record.EquToGlobal(lat, lng, kMoonRadius);
        // Rounding can push the dot product of two nearly equal unit vectors just above 1, where
        // acos returns NaN; the min prevents that.
        EXPECT_NEAR(std::acos(std::min(1.0, Dot(Unit(r), Unit(padPoint)))), 0, 1e-6);  // < 2 m on the surface
    }
}

// --- attitude control flying host vessels ------------------------------------------------------

struct PointCase {
    const char* name;
    const char* cls;
    // 0, 1 or 2 for the vessel's own X, Y or Z axis, the numbering BodyAxis and the pointing
    // methods use.
    int axis;
    bool roll;
};

class PointAxisInFlight : public VeyraHost, public ::testing::WithParamInterface<PointCase> {};

// Direction of a vessel axis in global coordinates. Subtracting two transformed points removes the
// vessel's position, but also leaves its rounding in the result, so the length is only about 1 and
// callers normalise it.
VECTOR3 BodyAxis(VESSEL* v, int axis) {
    VECTOR3 origin, tip;
    v->Local2Global({0, 0, 0}, origin);
    v->Local2Global({axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0}, tip);
    return tip - origin;
}

double AngleDeg(const VECTOR3& a, const VECTOR3& b) {
    return std::acos(std::clamp(Dot(Unit(a), Unit(b)), -1.0, 1.0)) / kRad;
}

// From its default attitude (Z along the velocity, Y away from the body) the
// vessel turns the chosen axis 150 degrees, to a fixed direction, within 90 s,
// and holds it (and the roll, when asked) for the next 90 s.
TEST_P(PointAxisInFlight, TurnsWithinNinetySecondsAndHolds) {
    const PointCase c = GetParam();
    OBJHANDLE handle = AddInOrbit("Pointer", c.cls);
    VESSEL* v = vapiGetVesselInterface(handle);
    // This record is not put into the registry: the loop below commands it directly, once per
    // simulated second.
    AutopilotRecord record(IndexOf(handle), 15);
    record.engaged = true;

    OBJHANDLE moon = v->GetGravityRef();
    VECTOR3 r, vel;
    v->GetRelativePos(moon, r);
    v->GetRelativeVel(moon, vel);
    const VECTOR3 normal = Unit(Cross(r, vel));
    const VECTOR3 axisNow = BodyAxis(v, c.axis);
    // 150 degrees away from the axis, tilted out of the orbit plane.
    const VECTOR3 side = Unit(Cross(axisNow, normal) + 0.5 * normal);
    const VECTOR3 target = Unit(std::cos(150 * kRad) * Unit(axisNow) + std::sin(150 * kRad) * side);
    ASSERT_NEAR(AngleDeg(axisNow, target), 150, 1);
    const VECTOR3 reference = Unit(Cross(target, normal)) + 0.3 * normal;  // any direction off the target
    // The roll axis must not be the axis being pointed: Y serves when Z is pointed, otherwise Z.
    const int rollAxis = c.axis == 2 ? 1 : 2;

    double reachedAt = -1, worstAfter = 0, worstRollAfter = 0;
    for (int second = 0; second < 180; ++second) {
        if (c.roll) {
            record.PointAxisRoll(target, c.axis, reference, rollAxis, 0);
        } else {
            record.PointAxis(target, c.axis, 0);
        }
        // The commands of one call have to carry the vessel through the host steps of a whole
        // second before the next call corrects them.
        StepFor(1.0);
        const double angle = AngleDeg(BodyAxis(v, c.axis), target);
        if (reachedAt < 0 && angle < 1.0) reachedAt = second + 1;
        // Counts from the first moment within 1 degree, so an overshoot that leaves this band
        // again fails the test even before the 90 s are over.
        if (reachedAt > 0) worstAfter = std::max(worstAfter, angle);
        if (c.roll && second >= 90) {
            // The two cross products keep only the part of the reference at right angles to the
            // target. The roll axis can reach no other direction while the pointed axis stays on
            // the target.
            const VECTOR3 q = Unit(Cross(target, reference));
            const VECTOR3 q2 = Unit(Cross(q, target));
            worstRollAfter = std::max(worstRollAfter, AngleDeg(BodyAxis(v, rollAxis), q2));
        }
    }
    std::printf("%s: within 1 deg after %.0f s, worst afterwards %.3f deg, worst roll after 90 s %.3f deg\n", c.name,
                reachedAt, worstAfter, worstRollAfter);
    // Needed beside the upper limit: a vessel that never arrives leaves reachedAt at -1, which
    // would pass the check for 90 s.
    EXPECT_GT(reachedAt, 0);
    EXPECT_LE(reachedAt, 90);
    EXPECT_LT(worstAfter, 1.0);
    if (c.roll) {
        EXPECT_LT(worstRollAfter, 1.0);
    }
}

// Each class points a different body axis, once with the roll left free and once with it held, so
// both pointing methods are flown on both classes.
INSTANTIATE_TEST_SUITE_P(Host, PointAxisInFlight,
                         ::testing::Values(PointCase{"HoverLanderY", "hover-lander", 1, false},
                                           PointCase{"TailSitterZ", "tail-sitter", 2, false},
                                           PointCase{"HoverLanderYWithRoll", "hover-lander", 1, true},
                                           PointCase{"TailSitterZWithRoll", "tail-sitter", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
