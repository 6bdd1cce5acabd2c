// The n-body gravity model: its perturbing accelerations against their
// textbook forms, a coast of days against an independent integration of the
// same forces, thrust and touchdown under it.
#include <gmock/gmock.h>

#include <array>
#include <boost/numeric/odeint.hpp>
#include <cmath>
#include <iostream>

#include "Gravity.h"
#include "WorldState.h"
#include "world_fixture.h"

namespace vantor::test {
namespace {

class GravityTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        world->setGravity(GravityModel::NBody);
    }
    const Body& body(const char* name) { return *world->state().body(name); }
    StateVector stateOf(OBJHANDLE h) {
        const Vessel& v = *world->state().asVessel(h);
        return {v.rM, v.vMps};
    }
};

// --- the forces ---------------------------------------------------------------

TEST_F(GravityTest, J2PullsHarderAtTheEquatorAndLessAtThePoles) {
    // -(3/2) J2 gm R^2 / r^4 (1 - 5 s^2) r_hat - 3 J2 gm R^2 / r^4 s pole,
    // at the pole (s = 1): +3 J2 gm R^2 / r^4 outward; on the equator (s = 0):
    // 3/2 of it inward.
    const Body& moon = body("Moon");
    const VECTOR3 pole = column(moon.precession(), 1);
    const VECTOR3 equator = column(moon.precession(), 0);
    const double r = moon.radiusM + 100e3;
    const double scale = moon.j2 * moon.gm * moon.j2RadiusM * moon.j2RadiusM / std::pow(r, 4);
    ASSERT_GT(scale, 0);
    const VECTOR3 atPole = j2Acceleration(moon, pole * r);
    const VECTOR3 atEquator = j2Acceleration(moon, equator * r);
    // Rounding of a handful of operations on figures of order `scale`.
    EXPECT_NEAR(Length(atPole - pole * (3 * scale)), 0, 1e-12 * scale);
    EXPECT_NEAR(Length(atEquator + equator * (1.5 * scale)), 0, 1e-12 * scale);
    EXPECT_EQ(Length(j2Acceleration(body("Phobos"), pole * r)), 0);  // no J2 in the table
}

TEST_F(GravityTest, ThirdBodyPullIsTheTideOfTheParent) {
    // A vessel 100 km over Io on the line to Jupiter: Jupiter pulls it
    // gm_J (1/(d - r)^2 - 1/d^2) toward Jupiter more than it pulls Io.
    const Body& io = body("Io");
    const Body& jupiter = body("Jupiter");
    const double t = 1000;
    const VECTOR3 toJupiter = -io.stateAboutParent(t).rM;
    const double d = Length(toJupiter);
    const double r = io.radiusM + 100e3;
    const VECTOR3 rM = Unit(toJupiter) * r;
    GravityField field(world->state().bodies);
    const VECTOR3 tide = field.perturbation(io, rM, t) - j2Acceleration(io, rM);
    const double expected = jupiter.gm * (1 / ((d - r) * (d - r)) - 1 / (d * d));
    // The other bodies add below 1e-6 m/s^2 (Europa at 2.5e8 m at the
    // nearest: 2 gm r / d^3 = 8e-7; Ganymede 1.4e-7, the Sun 1e-9), the
    // interpolated ephemeris far less.
    EXPECT_NEAR(Dot(tide, Unit(toJupiter)), expected, 1e-6);
    EXPECT_NEAR(Length(tide - Unit(toJupiter) * Dot(tide, Unit(toJupiter))), 0, 1e-6);
    EXPECT_GT(expected, 6e-3);  // the size the physics is about
}

// --- the coast against an independent integration -----------------------------

// Cowell's formulation in long double: the whole acceleration (the
// reference's point mass, its J2, every other body in the third-body form,
// the bodies' positions straight from their orbits at each stage, no
// interpolation) integrated with the fixed-step Runge-Kutta-Fehlberg 7(8).
using Exact = std::array<long double, 6>;

struct Cowell {
    const WorldState& w;
    const Body& ref;

    using Vec = std::array<long double, 3>;
    static Vec from(const VECTOR3& v) { return {v.x, v.y, v.z}; }
    static long double norm(const Vec& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

    Vec globalPos(const Body& b, double j2000) const {
        Vec p{0, 0, 0};
        for (const Body* c = &b; c->parent; c = c->parent) {
            const VECTOR3 s = c->stateAboutParent(j2000).rM;
            p = {p[0] + s.x, p[1] + s.y, p[2] + s.z};
        }
        return p;
    }

    void operator()(const Exact& x, Exact& dxdt, long double t) const {
        const double j2000 = w.j2000Seconds(static_cast<double>(t));
        const Vec r{x[0], x[1], x[2]};
        const long double rn = norm(r);
        Vec a{};
        for (int k = 0; k < 3; ++k) a[k] = -ref.gm * r[k] / (rn * rn * rn);
        // J2 of the reference.
        const Vec pole = from(column(ref.precession(), 1));
        const long double s = (r[0] * pole[0] + r[1] * pole[1] + r[2] * pole[2]) / rn;
        const long double kj = -1.5L * ref.j2 * ref.gm * ref.j2RadiusM * ref.j2RadiusM / (rn * rn * rn * rn);
        for (int k = 0; k < 3; ++k) a[k] += kj * ((1 - 5 * s * s) * r[k] / rn + 2 * s * pole[k]);
        // Every other body.
        const Vec origin = globalPos(ref, j2000);
        for (const auto& b : w.bodies) {
            if (b.get() == &ref) continue;
            const Vec p = globalPos(*b, j2000);
            const Vec d{p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
            const Vec dr{d[0] - r[0], d[1] - r[1], d[2] - r[2]};
            const long double dn = norm(d), drn = norm(dr);
            for (int k = 0; k < 3; ++k) a[k] += b->gm * (dr[k] / (drn * drn * drn) - d[k] / (dn * dn * dn));
        }
        dxdt = {x[3], x[4], x[5], a[0], a[1], a[2]};
    }
};

VECTOR3 integrateExactly(const WorldState& w, const Body& ref, const StateVector& s0, double t0, double t1,
                         double stepS) {
    Exact x{s0.rM.x, s0.rM.y, s0.rM.z, s0.vMps.x, s0.vMps.y, s0.vMps.z};
    boost::numeric::odeint::runge_kutta_fehlberg78<Exact, long double, Exact, long double> rk;
    const Cowell system{w, ref};
    long double t = t0;
    while (t < t1) {
        const long double h = std::min<long double>(stepS, t1 - t);
        rk.do_step(system, x, t, h);
        t += h;
    }
    return {static_cast<double>(x[0]), static_cast<double>(x[1]), static_cast<double>(x[2])};
}

struct CoastCase {
    const char* name;
    const char* body;
    double altM, inclinationDeg;
    double days;
    double warp;           // host steps of 0.02 s times this
    double driftAtLeastM;  // how far the perturbations take the vessel from its conic
};

class CoastAccuracy : public GravityTest, public ::testing::WithParamInterface<CoastCase> {};

TEST_P(CoastAccuracy, FollowsAnIndependentIntegrationOfTheSameForces) {
    const CoastCase& c = GetParam();
    const Body& ref = body(c.body);
    OrbitPlacement orbit{c.body, ref.radiusM + c.altM, 0.001, c.inclinationDeg, 30, 0, 40};
    const OBJHANDLE h = add("Probe", "station", orbit);
    const StateVector s0 = stateOf(h);
    world->setTimeAcceleration(c.warp);
    runFor(c.days * 86400);
    const double t1 = world->simTime();
    const StateVector s1 = stateOf(h);
    ASSERT_EQ(world->state().asVessel(h)->ref, &ref);  // no sphere-of-influence change on the way
    // The reference at 30 s steps: a 60 s step moves its answer by less
    // than a millimetre, so its own error is far below the bound here.
    const VECTOR3 exact = integrateExactly(world->state(), ref, s0, 0, t1, 30);
    // The coast's integrator holds each step to 1e-4 m; over a thousand
    // steps a day the errors add up to well under a metre a day.
    const double errorM = Length(s1.rM - exact);
    const double driftM = Length(s1.rM - propagateKepler(s0, ref.gm, t1).rM);
    std::cout << c.body << " after " << c.days << " d: " << errorM << " m from the exact path, " << driftM
              << " m from the conic\n";
    EXPECT_LT(errorM, 1.0 * c.days) << "the n-body coast strays from the exact path";
    EXPECT_GT(driftM, c.driftAtLeastM) << "the perturbations should move the vessel this far from its conic";
}

INSTANTIATE_TEST_SUITE_P(Table, CoastAccuracy,
                         ::testing::Values(CoastCase{"MoonPolarTwoDaysWarp1000", "Moon", 100e3, 90, 2, 1000, 1e3},
                                           CoastCase{"MoonPolarTwoDaysWarp100000", "Moon", 100e3, 90, 2, 1e5, 1e3},
                                           CoastCase{"IoOneDay", "Io", 100e3, 30, 1, 1000, 1e4}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- thrust and touchdown -----------------------------------------------------------

TEST_F(GravityTest, ThrustingVesselFeelsTheSamePerturbations) {
    // Two vessels on one orbit around Io: one coasts, the other pushes out
    // with its RCS at a millionth of full level (the RK4 path, with 3e-7
    // m/s^2 of its own: 0.05 m over the run). They must stay together while
    // both drift kilometres from their conic.
    const OrbitPlacement orbit{"Io", 0, 0.001, 30, 30, 0, 40, 100e3};
    const OBJHANDLE coast = add("Coast", "hover-lander", orbit);
    const OBJHANDLE push = add("Push", "hover-lander", orbit);
    const StateVector s0 = stateOf(coast);
    iface(push)->SetThrusterGroupLevel(THGROUP_LIN_PY, 1e-6);
    world->setTimeAcceleration(10);
    runFor(600);
    const double apart = Length(stateOf(coast).rM - stateOf(push).rM);
    EXPECT_LT(apart, 0.5);  // 0.05 m of thrust, the rest the two integrators' differences
    EXPECT_GT(Length(stateOf(push).rM - propagateKepler(s0, body("Io").gm, world->simTime()).rM), 500);
}

TEST_F(GravityTest, CoastingFallIsCaughtAtTheGround) {
    // Dropped 2 km over Io at warp 1000 (20 s host steps, longer than the
    // fall): the touchdown is found inside the step, once, at the fall speed
    // of the point-mass pull within the perturbations' share (J2 and
    // Jupiter's tide are 0.4 % of Io's pull at most).
    const OBJHANDLE h = add("Drop", "hover-only", SurfacePlacement{"Io", 10, 20, 2000, 0});
    const Body& io = body("Io");
    const double cog = iface(h)->GetCOG_elev();
    const double r0 = io.radiusM + 2000, r1 = io.radiusM + cog;
    const double speed = std::sqrt(2 * io.gm * (1 / r1 - 1 / r0));
    world->setTimeAcceleration(1000);
    runFor(60);
    ASSERT_EQ(world->events().size(), 1u);
    EXPECT_NEAR(world->events()[0].verticalSpeedMps, speed, 0.01 * speed);
    EXPECT_TRUE(iface(h)->GroundContact());
}

}  // namespace
}  // namespace vantor::test
