// Atmosphere, drag and ground roll.
#include <cmath>

#include "world_fixture.h"

namespace vantor::test {
namespace {

TEST_F(WorldTest, DynamicPressureAndDragInTheAtmosphere) {
    // Level at 1000 m, nose east, pushed to some airspeed.
    VESSEL* g = iface(add("Kite", "glider", SurfacePlacement{"Earth", 0, 0, 1000, 90}, AttitudeSpec{0, 90, 0}));
    VESSEL* probe = iface(add("Probe", "hover-lander", SurfacePlacement{"Earth", 0, 0.01, 1000, 90}));
    VECTOR3 air;
    g->GetHorizonAirspeedVector(air);
    ASSERT_NEAR(Length(air), 0, 1e-9);  // at rest over the surface
    // Give it airspeed by a hard push of the main engines for 1 s.
    g->SetEngineLevel(ENGINE_MAIN, 1.0);
    runFor(1);
    g->SetEngineLevel(ENGINE_MAIN, 0.0);
    const double speed = g->GetAirspeed();
    ASSERT_GT(speed, 5);
    const double rho = 1.225 * std::exp(-(g->GetAltitude()) / 8500.0);
    // q = rho v^2 / 2 exactly for the density model.
    EXPECT_NEAR(g->GetDynPressure(), 0.5 * rho * speed * speed, 1e-9 * g->GetDynPressure());
    // Drag slows it along the airspeed: the eastward part of the loss over
    // 1 s is rho |v| v_east A / m with the figures of the middle of the second
    // (5 %: |v| grows by a third over the second as the glider falls). The
    // Coriolis push east of a falling body is taken out with the drag-free
    // probe falling beside it.
    VECTOR3 h0, p0;
    g->GetHorizonAirspeedVector(h0);
    probe->GetHorizonAirspeedVector(p0);
    runFor(1);
    VECTOR3 h1, p1;
    g->GetHorizonAirspeedVector(h1);
    probe->GetHorizonAirspeedVector(p1);
    const VECTOR3 mid = (h0 + h1) * 0.5;
    const double expectedLoss = 0.5 * rho * Length(mid) * mid.x * 2.0 / g->GetMass();
    const double eastLoss = (h0.x - h1.x) + (p1.x - p0.x);
    EXPECT_NEAR(eastLoss, expectedLoss, 0.05 * expectedLoss);
    // No drag area, no drag: the probe's horizontal speed is the Coriolis push only.
    EXPECT_NEAR(std::hypot(p1.x, p1.z), 0, 0.01);
}

TEST_F(WorldTest, GroundRollUnderThrustAndFrictionStop) {
    VESSEL* g = iface(add("Roll", "glider", LandedAtBase{"Canaveral", 1, 0}));
    double lng0, lat0, rad;
    g->GetEquPos(lng0, lat0, rad);
    g->SetEngineLevel(ENGINE_MAIN, 0.1);  // 12 kN on 18 t: 0.67 m/s^2, above the 0.5 friction
    runFor(5);
    EXPECT_TRUE(g->GroundContact());
    const double rolling = g->GetAirspeed();
    EXPECT_NEAR(rolling, (12000.0 / 18000.0 - 0.5) * 5, 0.05);  // mass loss over 5 s is 0.1 %
    double lng1, lat1;
    g->GetEquPos(lng1, lat1, rad);
    EXPECT_GT(lat1, lat0);  // heading north
    g->SetEngineLevel(ENGINE_MAIN, 0.0);
    runFor(5);
    EXPECT_NEAR(g->GetAirspeed(), 0, 1e-9);
    EXPECT_TRUE(g->GroundContact());
}

}  // namespace
}  // namespace vantor::test
