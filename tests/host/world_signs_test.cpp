// The sign conventions of the host: rotation levels and rates, thruster
// torque, pitch, heading and bank, the local horizon, body rotation.
#include <cmath>

#include "world_fixture.h"

namespace vantor::test {
namespace {

constexpr double kDeg = 3.14159265358979323846 / 180;

VECTOR3 axisGlobal(VESSEL* v, const VECTOR3& local) {
    MATRIX3 m;
    v->GetRotationMatrix(m);
    return Mul(m, local);
}

OrbitPlacement lowMoonOrbit() { return OrbitPlacement{"Moon", 1837400, 0, 0, 0, 0, 40}; }

struct RotCase {
    const char* name;
    VECTOR3 level;
    int rateAxis;        // component of omega that must grow with the level's sign
    VECTOR3 movingAxis;  // vessel axis (local) that turns ...
    VECTOR3 toward;      // ... toward this vessel axis (local, at the start)
};

TEST_F(WorldTest, RotationLevelsTurnTheVesselInTheDocumentedSense) {
    const RotCase cases[] = {
        {"+x raises the nose", {1, 0, 0}, 0, {0, 0, 1}, {0, 1, 0}},
        {"-x lowers the nose", {-1, 0, 0}, 0, {0, 0, 1}, {0, -1, 0}},
        {"+y turns the nose left", {0, 1, 0}, 1, {0, 0, 1}, {-1, 0, 0}},
        {"-y turns the nose right", {0, -1, 0}, 1, {0, 0, 1}, {1, 0, 0}},
        {"+z rolls the top right", {0, 0, 1}, 2, {0, 1, 0}, {1, 0, 0}},
        {"-z rolls the top left", {0, 0, -1}, 2, {0, 1, 0}, {-1, 0, 0}},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OrbitPlacement orbit = lowMoonOrbit();
        orbit.taDeg += 10 * k;
        VESSEL* v = iface(add("V" + std::to_string(k++), "hover-lander", orbit));
        const VECTOR3 toward = axisGlobal(v, c.toward);
        const VECTOR3 before = axisGlobal(v, c.movingAxis);
        v->SetAttitudeRotLevel(c.level);
        world->step();
        world->step();
        v->SetAttitudeRotLevel({0, 0, 0});
        VECTOR3 w;
        v->GetAngularVel(w);
        const double rate[3] = {w.x, w.y, w.z};
        const double sign = c.level.x + c.level.y + c.level.z;
        EXPECT_GT(rate[c.rateAxis] * sign, 0);
        // The other components stay zero: the couples are pure torques about one axis.
        for (int a = 0; a < 3; ++a) {
            if (a != c.rateAxis) {
                EXPECT_NEAR(rate[a], 0, 1e-9);
            }
        }
        const VECTOR3 after = axisGlobal(v, c.movingAxis);
        EXPECT_GT(Dot(after - before, toward), 0);
    }
}

TEST_F(WorldTest, ThrusterTorqueIsForceCrossPosition) {
    // Each rotation group's summed F x r points along its axis with its sign.
    VESSEL* v = iface(add("V", "hover-lander", lowMoonOrbit()));
    const struct {
        THGROUP_TYPE group;
        VECTOR3 axis;
    } rows[] = {{THGROUP_ROT_PX, {1, 0, 0}},  {THGROUP_ROT_NX, {-1, 0, 0}}, {THGROUP_ROT_PY, {0, 1, 0}},
                {THGROUP_ROT_NY, {0, -1, 0}}, {THGROUP_ROT_PZ, {0, 0, 1}},  {THGROUP_ROT_NZ, {0, 0, -1}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.group);
        VECTOR3 torque{0, 0, 0};
        ASSERT_GT(v->GetGroupThrusterCount(row.group), 0);
        for (int i = 0; i < v->GetGroupThrusterCount(row.group); ++i) {
            THRUSTER_HANDLE t = v->GetGroupThruster(row.group, i);
            VECTOR3 pos, dir;
            v->GetThrusterRef(t, pos);
            v->GetThrusterDir(t, dir);
            torque += Cross(dir * v->GetThrusterMax0(t), pos);
        }
        EXPECT_NEAR(Dot(Unit(torque), row.axis), 1.0, 1e-12);
    }
    // A thruster at the nose pushing up raises the nose.
    const VECTOR3 noseUp = Cross(VECTOR3{0, 1, 0}, VECTOR3{0, 0, 3});
    EXPECT_GT(noseUp.x, 0);
}

struct AngleCase {
    const char* name;
    double pitchDeg, headingDeg, bankDeg;
};

TEST_F(WorldTest, PitchHeadingAndBankOnTheLocalHorizon) {
    const AngleCase cases[] = {
        {"level north", 0, 0, 0},          {"level east", 0, 90, 0},
        {"nose up 30, south", 30, 180, 0}, {"nose down 45, west", -45, 270, 0},
        {"banked left 20", 10, 45, 20},    {"banked right 35", -5, 300, -35},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OBJHANDLE h = add("A" + std::to_string(k++), "glider", SurfacePlacement{"Earth", 12.5, 41.9, 2000, 0},
                          AttitudeSpec{c.pitchDeg, c.headingDeg, c.bankDeg});
        VESSEL* v = iface(h);
        EXPECT_NEAR(v->GetPitch(), c.pitchDeg * kDeg, 1e-12);
        EXPECT_NEAR(v->GetBank(), c.bankDeg * kDeg, 1e-12);
        double heading = 0;
        ASSERT_TRUE(vapiGetHeading(h, &heading));
        EXPECT_NEAR(heading, c.headingDeg * kDeg, 1e-12);
        EXPECT_NEAR(v->GetYaw(), heading, 0);

        // The same figures from the axes and the horizon built from GetEquPos.
        double lng, lat, rad;
        OBJHANDLE earth = v->GetEquPos(lng, lat, rad);
        MATRIX3 rot;
        vapiGetRotationMatrix(earth, &rot);
        const VECTOR3 up =
            Mul(rot, VECTOR3{std::cos(lat) * std::cos(lng), std::sin(lat), std::cos(lat) * std::sin(lng)});
        const VECTOR3 east = Mul(rot, VECTOR3{-std::sin(lng), 0, std::cos(lng)});
        const VECTOR3 north = Cross(east, up);  // east x up = north
        const VECTOR3 z = axisGlobal(v, {0, 0, 1}), x = axisGlobal(v, {1, 0, 0}), y = axisGlobal(v, {0, 1, 0});
        EXPECT_NEAR(Dot(z, up), std::sin(c.pitchDeg * kDeg), 1e-12);
        EXPECT_NEAR(std::atan2(Dot(z, east), Dot(z, north)),
                    std::remainder(c.headingDeg * kDeg, 2 * 3.14159265358979323846), 1e-12);
        // Positive bank: the +X side is raised.
        EXPECT_NEAR(std::atan2(Dot(x, up), Dot(y, up)), c.bankDeg * kDeg, 1e-12);
        EXPECT_NEAR(Dot(Cross(x, y), z), 1.0, 1e-12);  // X x Y = Z
    }
}

TEST_F(WorldTest, HorizonAirspeedIsEastUpNorthRelativeToTheRotatingBody) {
    // At rest over the surface: no airspeed although the vessel moves in space.
    VESSEL* still = iface(add("Still", "glider", SurfacePlacement{"Earth", -80, 28, 500, 0}));
    VECTOR3 air;
    ASSERT_TRUE(still->GetHorizonAirspeedVector(air));
    EXPECT_NEAR(Length(air), 0, 1e-9);
    VECTOR3 vel;
    still->GetRelativeVel(vapiGetGbodyByName("Earth"), vel);
    EXPECT_GT(Length(vel), 300);  // carried by the rotation at 28 degrees north

    // Prograde equatorial orbit: eastward. Polar orbit at its ascending node: northward.
    VESSEL* pro = iface(add("Pro", "station", OrbitPlacement{"Moon", 1837400, 0, 0, 0, 0, 0}));
    pro->GetHorizonAirspeedVector(air);
    EXPECT_GT(air.x, 1600);
    EXPECT_NEAR(air.y, 0, 1e-6);
    EXPECT_NEAR(air.z, 0, 1e-6);
    VESSEL* polar = iface(add("Polar", "station", OrbitPlacement{"Moon", 1837400, 0, 90, 0, 0, 0}));
    polar->GetHorizonAirspeedVector(air);
    EXPECT_GT(air.z, 1600);
    EXPECT_NEAR(air.y, 0, 1e-6);

    // A prograde orbit's normal r x v points to -y (the Moon's equator is near the ecliptic).
    VECTOR3 r, v;
    pro->GetRelativePos(vapiGetGbodyByName("Moon"), r);
    pro->GetRelativeVel(vapiGetGbodyByName("Moon"), v);
    EXPECT_LT(Cross(r, v).y, 0);
}

TEST_F(WorldTest, BodyRotationFollowsTheRotationFormula) {
    world->setTimeAcceleration(1000);
    for (int i = 0; i < 37; ++i) world->step();
    for (const char* name : {"Earth", "Moon", "Mars", "Uranus"}) {
        SCOPED_TRACE(name);
        OBJHANDLE b = vapiGetGbodyByName(name);
        const double e = vapiGetPlanetObliquity(b), th = vapiGetPlanetTheta(b);
        const double w = vapiGetPlanetCurrentRotation(b), period = vapiGetPlanetPeriod(b);
        EXPECT_GE(w, 0);
        EXPECT_LT(w, 2 * 3.14159265358979323846);
        // P and Q written out here, independently of the host's code.
        const MATRIX3 p{
            std::cos(th), -std::sin(th) * std::sin(e), -std::sin(th) * std::cos(e), 0, std::cos(e), -std::sin(e),
            std::sin(th), std::cos(th) * std::sin(e),  std::cos(th) * std::cos(e)};
        const MATRIX3 q{std::cos(w), 0, -std::sin(w), 0, 1, 0, std::sin(w), 0, std::cos(w)};
        const double lng = 0.7, lat = -0.3, radius = vapiGetSize(b);
        const VECTOR3 local{radius * std::cos(lat) * std::cos(lng), radius * std::sin(lat),
                            radius * std::cos(lat) * std::sin(lng)};
        VECTOR3 centre, point;
        vapiGetGlobalPos(b, &centre);
        vapiEquToGlobal(b, lng, lat, radius, &point);
        // 1 mm on positions of up to 4.5e12 m from the Sun is beyond doubles;
        // the surface vector alone is compared.
        const VECTOR3 expected = Mul(Mul(p, q), local);
        EXPECT_NEAR(Length(point - centre - expected), 0, 1e-6 * Length(centre) * 1e-9 + 1e-3);
        // The angle moves by 2 pi dt / P.
        const double before = w;
        world->step();
        const double after = vapiGetPlanetCurrentRotation(b);
        EXPECT_NEAR(
            std::remainder(after - before - 2 * 3.14159265358979323846 * 20.0 / period, 2 * 3.14159265358979323846), 0,
            1e-9);
    }
}

TEST_F(WorldTest, LandedVesselAndPadAgreeToTheMillimetre) {
    OBJHANDLE h = add("Eagle", "hover-lander", LandedAtBase{"Hadley", 2, 90});
    VESSEL* v = iface(h);
    OBJHANDLE moon = vapiGetGbodyByName("Moon");
    OBJHANDLE base = vapiGetBaseByName(moon, "Hadley");
    double padLng, padLat, padRad, lng, lat, rad;
    ASSERT_TRUE(vapiGetBasePadEquPos(base, 1, &padLng, &padLat, &padRad));
    v->GetEquPos(lng, lat, rad);
    EXPECT_NEAR((lng - padLng) * padRad, 0, 1e-3);
    EXPECT_NEAR((lat - padLat) * padRad, 0, 1e-3);
    VECTOR3 pos, pad;
    v->GetGlobalPos(pos);
    vapiEquToGlobal(moon, padLng, padLat, padRad + v->GetCOG_elev(), &pad);
    EXPECT_NEAR(Length(pos - pad), 0, 1e-3);
    // Standing on its hover side, nose east.
    EXPECT_NEAR(v->GetPitch(), 0, 1e-12);
    EXPECT_NEAR(v->GetBank(), 0, 1e-12);
    EXPECT_NEAR(v->GetYaw(), 90 * kDeg, 1e-12);
    EXPECT_TRUE(v->GroundContact());
    // A tail-sitter stands on its Z axis.
    VESSEL* t = iface(add("Hawk", "tail-sitter", LandedAtBase{"Hadley", 3, 0}));
    EXPECT_NEAR(t->GetPitch(), 90 * kDeg, 1e-12);
}

}  // namespace
}  // namespace vantor::test
