// Flight physics: exact coasting, the rocket equation, free fall and
// touchdown, landed vessels over a whole rotation, docking, attachments,
// deterministic runs.
#include <cmath>
#include <cstring>

#include "world_fixture.h"

namespace vantor::test {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kG = 6.67259e-11;

TEST_F(WorldTest, CircularLunarOrbitReturnsAfterOnePeriodAtWarp100) {
    OBJHANDLE moon = vapiGetGbodyByName("Moon");
    VESSEL* v = iface(add("Eagle", "hover-lander", OrbitPlacement{"Moon", 1837400, 0, 5, 30, 0, 40}));
    VECTOR3 r0, v0;
    v->GetRelativePos(moon, r0);
    v->GetRelativeVel(moon, v0);
    const double mu = kG * vapiGetMass(moon);
    const double a = 1837400, n = std::sqrt(mu / (a * a * a)), period = 2 * kPi / n;
    EXPECT_NEAR(Length(r0), a, 1e-6);
    world->setTimeAcceleration(100);  // 2 s steps
    while (world->simTime() < period) world->step();
    // The analytic circle at the time reached (a little past one period).
    const double t = world->simTime();
    const VECTOR3 expected = r0 * std::cos(n * t) + Unit(v0) * (a * std::sin(n * t));
    VECTOR3 r;
    v->GetRelativePos(moon, r);
    EXPECT_NEAR(Length(r - expected), 0, 1.0);
    EXPECT_NEAR(Length(r), a, 1e-3);  // and stays on the circle to the millimetre
}

TEST_F(WorldTest, BurnToEmptyFollowsTheRocketEquation) {
    // Far from every planet, a burning vessel and a coasting twin: the
    // difference of their velocities is the burn's own delta-v (the Sun's
    // tidal term over the burn is below 1e-4 m/s).
    const StatePlacement deep{"Sun", {0, 1.5e11, 0}, {0, 0, 0}};
    VESSEL* burn = iface(add("Burn", "hover-lander", deep, AttitudeSpec{0, 0, 0}));
    VESSEL* twin = iface(add("Twin", "hover-lander", deep, AttitudeSpec{0, 0, 0}));
    const double m0 = burn->GetMass(), prop = burn->GetPropellantMass(), ve = burn->GetISP();
    burn->SetEngineLevel(ENGINE_MAIN, 1.0);
    world->setTimeAcceleration(10);
    const double burnTime = prop / (burn->GetMaxThrust(ENGINE_MAIN) / ve);
    while (world->simTime() < burnTime + 20) world->step();  // 20 s past empty: a dry tank gives nothing
    VECTOR3 vb, vt;
    burn->GetGlobalVel(vb);
    twin->GetGlobalVel(vt);
    const double expected = ve * std::log(m0 / (m0 - prop));
    const auto summary = world->summarize(burn->GetHandle());
    EXPECT_NEAR(Length(vb - vt), expected, 1e-3 * expected);  // 0.1 % as required
    EXPECT_NEAR(summary.deltaVUsedMps, expected, 1e-3 * expected);
    EXPECT_NEAR(summary.propellantUsedKg, prop, 1e-3 * prop);
    EXPECT_DOUBLE_EQ(burn->GetPropellantMass(), 0.0);
    EXPECT_DOUBLE_EQ(burn->GetMass(), burn->GetEmptyMass());
}

TEST_F(WorldTest, FreeFallTouchesDownAtTheFallSpeed) {
    // Dropped from rest over the surface, 100 m of COG altitude; touchdown
    // at the COG elevation. On the exact conic the radial speed there is
    // sqrt(2 mu (1/r1 - 1/r0)); sqrt(2 g h) with the surface g differs from it
    // by about h/R = 6e-5 relative, the rotation adds below 1e-5: 2e-4.
    OBJHANDLE moon = vapiGetGbodyByName("Moon");
    VESSEL* v = iface(add("Drop", "hover-only", SurfacePlacement{"Moon", 10, 20, 100, 0}));
    const double r1 = vapiGetSize(moon) + v->GetCOG_elev();
    const double h = 100 - v->GetCOG_elev();
    const double g = kG * vapiGetMass(moon) / (r1 * r1);
    world->setTimeAcceleration(100);  // big steps: the crossing is found inside the step
    runFor(100);
    ASSERT_EQ(world->events().size(), 1u);
    const TouchdownEvent& e = world->events()[0];
    EXPECT_EQ(e.vessel, "Drop");
    EXPECT_EQ(e.body, "Moon");
    EXPECT_NEAR(e.verticalSpeedMps, std::sqrt(2 * g * h), 2e-4 * std::sqrt(2 * g * h));
    EXPECT_NEAR(e.horizontalSpeedMps, 0, 0.01);  // Coriolis over 11 s of fall
    EXPECT_NEAR(e.tiltDeg, 0, 1e-6);
    EXPECT_TRUE(e.crashed);  // 17.9 m/s is above the 3 m/s limit
    EXPECT_NEAR(e.lngDeg, 10, 1e-4);
    EXPECT_NEAR(e.latDeg, 20, 1e-4);
    EXPECT_TRUE(v->GroundContact());
    EXPECT_NEAR(v->GetAltitude(), v->GetCOG_elev(), 1e-6);
}

TEST_F(WorldTest, SoftTouchdownAndLiftOff) {
    VESSEL* v = iface(add("Hop", "hover-only", SurfacePlacement{"Moon", 10, 20, 1.8, 0}));
    runFor(2);
    ASSERT_EQ(world->events().size(), 1u);
    EXPECT_FALSE(world->events()[0].crashed);
    EXPECT_LT(world->events()[0].verticalSpeedMps, 1.0);
    EXPECT_TRUE(v->GroundContact());
    // Hover thrust below the weight keeps it down; above lifts it off.
    const double weight = v->GetMass() * 1.62;
    v->SetEngineLevel(ENGINE_HOVER, 0.9 * weight / v->GetMaxThrust(ENGINE_HOVER));
    runFor(1);
    EXPECT_TRUE(v->GroundContact());
    v->SetEngineLevel(ENGINE_HOVER, 1.0);
    runFor(1);
    EXPECT_FALSE(v->GroundContact());
    EXPECT_GT(v->GetAltitude(), v->GetCOG_elev() + 1);
    VECTOR3 air;
    v->GetHorizonAirspeedVector(air);
    EXPECT_GT(air.y, 1);
}

TEST_F(WorldTest, LandedVesselStaysOnItsPadOverAWholeRotation) {
    OBJHANDLE h = add("Eagle", "hover-lander", LandedAtBase{"Hadley", 1, 0});
    VESSEL* v = iface(h);
    OBJHANDLE moon = vapiGetGbodyByName("Moon");
    OBJHANDLE base = vapiGetBaseByName(moon, "Hadley");
    double padLng, padLat, padRad;
    vapiGetBasePadEquPos(base, 0, &padLng, &padLat, &padRad);
    world->setTimeAcceleration(100000);  // 2000 s steps
    const double period = vapiGetPlanetPeriod(moon);
    int steps = 0;
    while (world->simTime() < period) {
        world->step();
        ++steps;
        VECTOR3 pos, pad;
        v->GetGlobalPos(pos);
        vapiEquToGlobal(moon, padLng, padLat, padRad + v->GetCOG_elev(), &pad);
        // 1 mm: the same rotation formula places both.
        ASSERT_NEAR(Length(pos - pad), 0, 1e-3) << "step " << steps;
    }
    EXPECT_GT(steps, 1000);
    EXPECT_TRUE(v->GroundContact());
    EXPECT_TRUE(world->events().empty());
    int status = 0;
    ASSERT_TRUE(vapiGetBasePadStatus(base, 0, &status));
    EXPECT_EQ(status, 1);
    ASSERT_TRUE(vapiGetBasePadStatus(base, 1, &status));
    EXPECT_EQ(status, 0);
    VESSELSTATUS2 st{};
    st.version = 2;
    v->GetStatusEx(&st);
    EXPECT_EQ(st.status, 1);
    EXPECT_EQ(st.base, base);
    EXPECT_EQ(st.port, 0);
    EXPECT_EQ(st.rbody, moon);
}

TEST_F(WorldTest, DockedPairMovesAsOneWithTheSummedMass) {
    OBJHANDLE station = add("Kite", "station", OrbitPlacement{"Moon", 1900000, 0, 0, 0, 0, 0});
    OBJHANDLE lander = add("Eagle", "hover-lander", DockedPlacement{"Kite", 0, 0});
    OBJHANDLE twin = add("Twin", "station", OrbitPlacement{"Moon", 1900000, 0, 0, 0, 0, 0});
    VESSEL* s = iface(station);
    VESSEL* l = iface(lander);
    ASSERT_EQ(s->DockCount(), 2u);
    EXPECT_EQ(s->DockingStatus(0), 1);
    EXPECT_EQ(s->DockingStatus(1), 0);
    EXPECT_EQ(s->GetDockStatus(s->GetDockHandle(0)), lander);
    EXPECT_EQ(l->GetDockStatus(l->GetDockHandle(0)), station);
    // The docking walk of the modules sums the masses.
    const double total = s->GetMass() + iface(s->GetDockStatus(s->GetDockHandle(0)))->GetMass();
    // Positions relative to the Moon: global ones carry the Sun's distance (1e-5 m of round-off).
    OBJHANDLE moon = vapiGetGbodyByName("Moon");
    VECTOR3 d0, d1, ps, pl;
    s->GetRelativePos(moon, ps);
    l->GetRelativePos(moon, pl);
    d0 = pl - ps;
    // The lander's RCS pushes the whole assembly along its own +Y.
    l->SetAttitudeLinLevel({0, 1, 0});
    const double force = 2000;  // two lin+y thrusters of 1000 N
    runFor(1);
    l->SetAttitudeLinLevel({0, 0, 0});
    VECTOR3 vs, vt;
    s->GetGlobalVel(vs);
    iface(twin)->GetGlobalVel(vt);
    // Mass loss over the second changes the mass by under 1e-5.
    EXPECT_NEAR(Length(vs - vt), force / total * 1.0, 1e-4 * force / total);
    s->GetRelativePos(moon, ps);
    l->GetRelativePos(moon, pl);
    d1 = pl - ps;
    EXPECT_NEAR(Length(d1), Length(d0), 1e-6);
    EXPECT_NEAR(Length(d0), 10 + 2.5, 1e-9);  // port to port
}

TEST_F(WorldTest, AttachmentChainIsReportedAndCarried) {
    OBJHANDLE station = add("Base", "station", OrbitPlacement{"Moon", 1900000, 0, 0, 0, 0, 0});
    OBJHANDLE a = add("A", "hover-lander", AttachedPlacement{"Base", 0});
    OBJHANDLE b = add("B", "hover-lander", AttachedPlacement{"A", 0});
    VESSEL* s = iface(station);
    VESSEL* va = iface(a);
    VESSEL* vb = iface(b);
    EXPECT_EQ(s->AttachmentCount(false), 1u);
    EXPECT_EQ(s->AttachmentCount(true), 0u);
    EXPECT_EQ(s->GetAttachmentStatus(s->GetAttachmentHandle(false, 0)), a);
    EXPECT_EQ(va->GetAttachmentStatus(va->GetAttachmentHandle(true, 0)), station);
    EXPECT_EQ(va->GetAttachmentStatus(va->GetAttachmentHandle(false, 0)), b);
    EXPECT_EQ(vb->GetAttachmentStatus(vb->GetAttachmentHandle(true, 0)), a);
    EXPECT_EQ(vb->GetAttachmentStatus(vb->GetAttachmentHandle(false, 0)), nullptr);
    EXPECT_EQ(s->GetAttachmentHandle(false, 5), nullptr);
    // Positions relative to the Moon: global ones carry the Sun's distance (1e-5 m of round-off).
    OBJHANDLE moon = vapiGetGbodyByName("Moon");
    VECTOR3 p0, pb0;
    s->GetRelativePos(moon, p0);
    vb->GetRelativePos(moon, pb0);
    // Turning the parent swings the chain with it.
    s->SetAttitudeRotLevel({1, 0, 0});
    runFor(3);
    s->SetAttitudeRotLevel({0, 0, 0});
    VECTOR3 p1, pb1;
    s->GetRelativePos(moon, p1);
    vb->GetRelativePos(moon, pb1);
    EXPECT_NEAR(Length(pb1 - p1), Length(pb0 - p0), 1e-6);
    MATRIX3 rot;
    s->GetRotationMatrix(rot);
    const VECTOR3 local = TMul(rot, pb1 - p1);
    // B sits straight above the station's top: 5 + 2 + 2.2 + 2 m.
    EXPECT_NEAR(local.x, 0, 1e-6);
    EXPECT_NEAR(local.y, 11.2, 1e-6);
    EXPECT_NEAR(local.z, 0, 1e-6);
    VECTOR3 w;
    vb->GetAngularVel(w);
    EXPECT_GT(w.x, 0);
}

TEST_F(WorldTest, HandlesOfOtherKindsOrGoneWorldsAreHarmless) {
    OBJHANDLE moon = vapiGetGbodyByName("Moon");
    OBJHANDLE base = vapiGetBaseByIndex(moon, 0);
    EXPECT_EQ(vapiGetVesselInterface(moon), nullptr);
    EXPECT_EQ(vapiGetVesselInterface(base), nullptr);
    EXPECT_EQ(vapiGetVesselInterface(nullptr), nullptr);
    EXPECT_EQ(vapiGetBaseCount(base), 0);
    EXPECT_EQ(vapiGetBasePadCount(moon), 0);
    double heading = 1;
    EXPECT_FALSE(vapiGetHeading(moon, &heading));
    char name[4];
    vapiGetObjectName(moon, name, sizeof name);
    EXPECT_STREQ(name, "Moo");
    VESSEL* v = iface(add("V", "hover-lander", OrbitPlacement{"Moon", 1837400, 0, 0, 0, 0, 0}));
    EXPECT_EQ(v->GetThrusterMax0(reinterpret_cast<THRUSTER_HANDLE>(moon)), 0);
    EXPECT_EQ(v->GetDockStatus(nullptr), nullptr);
    World::setCurrent(nullptr);  // no world: everything answers zero
    EXPECT_EQ(vapiGetVesselCount(), 0);
    EXPECT_EQ(v->GetMass(), 0);
    EXPECT_EQ(vapiGetGbodyByName("Moon"), nullptr);
}

// Same scenario twice: bitwise the same states.
TEST(WorldDeterminism, RepeatedRunsAreBitwiseEqual) {
    auto run = [](VECTOR3& r, VECTOR3& w) {
        World world;
        World::setCurrent(&world);
        VesselSpec a{"A", "hover-lander", 1.0, OrbitPlacement{"Moon", 1837400, 0.01, 3, 10, 20, 30}, std::nullopt};
        VesselSpec b{"B", "station", 1.0, OrbitPlacement{"Moon", 1847400, 0, 3, 10, 20, 31}, std::nullopt};
        VESSEL* va = vapiGetVesselInterface(world.addVessel(a));
        world.addVessel(b);
        va->SetEngineLevel(ENGINE_MAIN, 0.3);
        va->SetAttitudeRotLevel({0.2, -0.1, 0.05});
        for (int i = 0; i < 3000; ++i) world.step();
        va->GetRelativePos(vapiGetGbodyByName("Moon"), r);
        va->GetAngularVel(w);
        World::setCurrent(nullptr);
    };
    VECTOR3 r1, w1, r2, w2;
    run(r1, w1);
    run(r2, w2);
    EXPECT_EQ(std::memcmp(&r1, &r2, sizeof r1), 0);
    EXPECT_EQ(std::memcmp(&w1, &w2, sizeof w1), 0);
}

}  // namespace
}  // namespace vantor::test
