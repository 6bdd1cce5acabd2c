// Thrust on a spinning vessel: whatever the spin and the inertia, a burn
// never gives more delta-v than its propellant holds, and the attitude of a
// fast spin is still integrated accurately while the engines burn.
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <string>

#include "WorldState.h"
#include "world_fixture.h"

namespace vantor::test {
namespace {

constexpr double kIspMps = 2000;

// Main engine 2 kN along +Z through the centre of mass (no torque), and a
// couple of 10 N thrusters for each rotation group (torque, no net force).
// The rotation thrusters all fire during the burn, so the spin keeps growing.
std::string spinnerClass(double pmiM2) {
    const std::string p = std::to_string(pmiM2);
    return "{mass: 1000, propellant: 10, isp: " + std::to_string(kIspMps) + ", pmi: [" + p + ", " +
           std::to_string(1.3 * pmiM2) + ", " + std::to_string(0.7 * pmiM2) +
           "], thrusters: ["
           "{pos: [0, 0, -1], dir: [0, 0, 1], max: 2000, group: main},"
           "{pos: [0, 0, 1], dir: [0, 1, 0], max: 10, group: rot+x},"
           "{pos: [0, 0, -1], dir: [0, -1, 0], max: 10, group: rot+x},"
           "{pos: [0, 0, 1], dir: [-1, 0, 0], max: 10, group: rot+y},"
           "{pos: [0, 0, -1], dir: [1, 0, 0], max: 10, group: rot+y},"
           "{pos: [1, 0, 0], dir: [0, -1, 0], max: 10, group: rot+z},"
           "{pos: [-1, 0, 0], dir: [0, 1, 0], max: 10, group: rot+z}]}";
}

struct SpinCase {
    const char* name;
    double pmiM2;
    double spinRadps;  // initial rate about a skew axis
};

class SpinningBurn : public WorldTest, public ::testing::WithParamInterface<SpinCase> {};

TEST_P(SpinningBurn, GainsNoMoreDeltaVThanTheRocketEquationGives) {
    const SpinCase& c = GetParam();
    world->addClass("spinner", YAML::Load(spinnerClass(c.pmiM2)), "test");
    // Far from every planet, a burning vessel and a coasting twin; their
    // velocity difference is the burn's own delta-v.
    const StatePlacement deep{"Sun", {0, 1.5e11, 0}, {0, 0, 0}};
    VESSEL* burn = iface(add("Burn", "spinner", deep, AttitudeSpec{0, 0, 0}));
    VESSEL* twin = iface(add("Twin", "spinner", deep, AttitudeSpec{0, 0, 0}));
    world->state().vessel("Burn")->omegaVessel = Unit(VECTOR3{1, 2, 3}) * c.spinRadps;
    const double m0 = burn->GetMass();
    burn->SetEngineLevel(ENGINE_MAIN, 1.0);
    burn->SetAttitudeRotLevel({1, 1, 1});
    runFor(12);  // the tank runs dry after about 10 s
    ASSERT_EQ(burn->GetPropellantMass(), 0.0);
    VECTOR3 vb, vt, omega;
    burn->GetGlobalVel(vb);
    twin->GetGlobalVel(vt);
    burn->GetAngularVel(omega);
    // Every thruster has the same exhaust velocity, so the rocket equation
    // over the whole propellant bounds the speed any thrust direction can give.
    const double bound = kIspMps * std::log(m0 / burn->GetMass());
    // 1e-4 m/s: the Sun's tidal acceleration over the 12 s between the two
    // vessels (below 1e-6 m/s) and RK4's quadrature of F/m over a linear
    // mass loss (relative 1e-9) are far below it.
    EXPECT_LE(Length(vb - vt), bound + 1e-4) << "spin at the end " << Length(omega) << " rad/s";
    EXPECT_TRUE(std::isfinite(Length(omega)));
}

const SpinCase kSpinCases[] = {
    {"TinyInertiaAtRest", 0.001, 0}, {"TinyInertiaSpinning", 0.001, 30}, {"TinyInertiaFast", 0.001, 300},
    {"SmallInertiaAtRest", 0.03, 0}, {"SmallInertiaSpinning", 0.03, 30}, {"SmallInertiaFast", 0.03, 300},
    {"UnitInertiaSpinning", 1, 30},  {"UnitInertiaFast", 1, 300},        {"LargeInertiaFast", 1000, 300},
};

INSTANTIATE_TEST_SUITE_P(Table, SpinningBurn, ::testing::ValuesIn(kSpinCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorldTest, FastRollUnderThrustKeepsItsAttitudeExact) {
    // Equal moments and a thrust through the centre of mass: no torque, so the
    // roll rate stays constant and the attitude after t is the start turned by
    // omega t about Z. 50 rad/s is 1 rad per 0.02 s step; sub-steps of at most
    // 0.05 rad keep RK4's error near (0.05)^5 / 120 = 3e-9 rad each, 1e-6 rad
    // over the 1000 sub-steps of a second.
    world->addClass("roller",
                    YAML::Load("{mass: 1000, propellant: 100, pmi: [1, 1, 1], "
                               "thrusters: [{pos: [0, 0, -1], dir: [0, 0, 1], max: 100, group: main}]}"),
                    "test");
    VESSEL* v = iface(add("Roll", "roller", StatePlacement{"Sun", {0, 1.5e11, 0}, {0, 0, 0}}, AttitudeSpec{0, 0, 0}));
    constexpr double kRollRadps = 50;
    world->state().vessel("Roll")->omegaVessel = {0, 0, kRollRadps};
    MATRIX3 r0;
    v->GetRotationMatrix(r0);
    v->SetEngineLevel(ENGINE_MAIN, 1.0);
    runFor(1);
    MATRIX3 r1;
    v->GetRotationMatrix(r1);
    // Host convention du/dt = u x omega: the Y axis turns toward +X at positive roll.
    const double angle = kRollRadps * world->simTime();
    const VECTOR3 y0{r0.m12, r0.m22, r0.m32}, x0{r0.m11, r0.m21, r0.m31};
    const VECTOR3 expectedY = y0 * std::cos(angle) + x0 * std::sin(angle);
    const VECTOR3 y1{r1.m12, r1.m22, r1.m32};
    EXPECT_NEAR(Length(y1 - expectedY), 0, 1e-6);
}

}  // namespace
}  // namespace vantor::test
