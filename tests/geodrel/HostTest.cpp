// The ground-track computation against the host's own world: its body
// rotation and base positions, and passes that the vessel then flies.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "GeodrelMFD.h"
#include "World.h"
#include "display/DisplaySystem.h"
#include "scenario/HostStep.h"

namespace {

constexpr double R_EARTH = 6371008.4;

class GeodrelHost : public ::testing::Test {
protected:
    void SetUp() override { NewWorld(); }

    // A world of its own for each case of a test.
    void NewWorld() {
        focusVessel = nullptr;
        vantor::World::setCurrent(nullptr);
        world = std::make_unique<vantor::World>();
        vantor::World::setCurrent(world.get());
        world->setStart(51544.5, 0.02);
        earth = vapiGetGbodyByName("Earth");
        ASSERT_NE(earth, nullptr);
    }
    void TearDown() override {
        focusVessel = nullptr;
        vantor::World::setCurrent(nullptr);
        world.reset();
    }

    // A vessel in a circular 400 km orbit inclined 51.6 degrees to the equator.
    VESSEL* AddIss(double lanDeg = 40, double taDeg = 0, double e = 0, double incDeg = 51.6) {
        vantor::VesselSpec spec;
        spec.name = "Ship";
        spec.className = "station";
        spec.placement = vantor::OrbitPlacement{"Earth", R_EARTH + 400e3, e, incDeg, lanDeg, 0, taDeg};
        OBJHANDLE h = world->addVessel(spec);
        world->setFocus(h);
        focusVessel = vapiGetVesselInterface(h);
        return focusVessel;
    }

    // Coasts to time t (s) in host steps of a run; coasting is exact for any
    // step length. GeodrelMFD has no step callbacks.
    void CoastTo(double t) {
        double remaining = t - world->simTime();
        if (remaining <= 0) return;
        double steps = std::ceil(remaining / 10.0);
        world->setTimeAcceleration(remaining / steps / world->baseStep());
        for (int i = 0; i < static_cast<int>(steps); ++i)
            vantor::scenario::runHostStep(*world, {}, vantor::display::DisplaySystem::instance());
    }

    // Ground distance (m) from the vessel's sub-point to a surface point now.
    static double GroundDistance(VESSEL* v, double lng, double lat) {
        double vl = 0, vb = 0, r = 0;
        v->GetEquPos(vl, vb, r);
        double c = std::sin(vb) * std::sin(lat) + std::cos(vb) * std::cos(lat) * std::cos(vl - lng);
        return R_EARTH * std::acos(std::fmin(1.0, std::fmax(-1.0, c)));
    }

    std::unique_ptr<vantor::World> world;
    OBJHANDLE earth = nullptr;
};

TEST_F(GeodrelHost, PlanetAxesAndSurfacePointMatchTheHostRotation) {
    RotatingBody now = RotatingBody::FromHost(earth);
    OBJHANDLE base = vapiGetBaseByName(earth, "Canaveral");
    ASSERT_NE(base, nullptr);
    double lng = 0, lat = 0, rad = 0;
    vapiGetBaseEquPos(base, &lng, &lat, &rad);

    // Axes half a day ahead must agree with the host's rotation then.
    VECTOR3 A{}, M{};
    PlanetAxes(now, 0.5, A, M);
    CoastTo(43200);
    ASSERT_NEAR(world->simTime(), 43200, 1e-6);
    // The host gives the point in global coordinates: relative to the body's
    // centre its direction is good to 1e-11 (1.5e11 m of body position in doubles).
    VECTOR3 surface{}, centre{};
    vapiEquToGlobal(earth, lng, lat, R_EARTH, &surface);
    vapiGetGlobalPos(earth, &centre);
    VECTOR3 host = surface - centre;
    // The rotation angle is carried over half a day: 1e-9 of a unit vector.
    EXPECT_NEAR(Length(SurfacePoint(A, M, lng, lat) - Unit(host)), 0, 1e-9);

    // And the host's current angle gives the same directions now.
    VECTOR3 A2{}, M2{};
    PlanetAxes(RotatingBody::FromHost(earth), 0, A2, M2);
    EXPECT_NEAR(Length(SurfacePoint(A2, M2, lng, lat) - Unit(host)), 0, 1e-10);
    double gl = 0, gb = 0;
    GroundPoint(host, A2, M2, gl, gb);
    EXPECT_NEAR(gl, lng, 1e-10);
    EXPECT_NEAR(gb, lat, 1e-10);
}

TEST_F(GeodrelHost, GroundPointOfTheVesselIsItsOwnSurfacePosition) {
    VESSEL* v = AddIss(40, 77);
    CoastTo(1234);
    VECTOR3 r{};
    v->GetRelativePos(earth, r);
    VECTOR3 A{}, M{};
    PlanetAxes(RotatingBody::FromHost(earth), 0, A, M);
    double lng = 0, lat = 0, vl = 0, vb = 0, vr = 0;
    GroundPoint(r, A, M, lng, lat);
    v->GetEquPos(vl, vb, vr);
    EXPECT_NEAR(lng, vl, 1e-9);
    EXPECT_NEAR(lat, vb, 1e-9);
}

TEST_F(GeodrelHost, ClosestPassagePredictsWhatTheVesselFlies) {
    AddIss();
    SyncState state;
    CopyName(state.refName, "Earth");
    CopyName(state.baseName, "Canaveral");
    state.orbitCount = 8;
    SyncUpdate u;
    ASSERT_TRUE(SyncSetup(state, u));
    EXPECT_STREQ(state.refShown, "Earth");
    EXPECT_STREQ(state.targetShown, "Canaveral");
    ComputePasses(state, u);

    int checked = 0;
    for (int k = 0; k < state.orbitCount && checked < 3; ++k) {
        const PassRow& row = u.rows[k];
        if (!(row.time > 0 && row.value > 0)) continue;
        double predictedT = row.time, predictedD = R_EARTH * row.value;
        // Fly to 300 s before the pass, then scan second by second.
        CoastTo(predictedT - 300);
        double bestT = 0, bestD = 1e12;
        for (double t = predictedT - 300; t <= predictedT + 300; t += 1) {
            CoastTo(t);
            double d = GroundDistance(focusVessel, state.targetLng, state.targetLat);
            if (d < bestD) {
                bestD = d;
                bestT = world->simTime();
            }
        }
        // Then around the best second in steps of 0.01 s.
        double coarseT = bestT;
        CoastTo(coarseT - 1);
        for (double t = coarseT - 1; t <= coarseT + 1; t += 0.01) {
            CoastTo(t);
            double d = GroundDistance(focusVessel, state.targetLng, state.targetLat);
            if (d < bestD) {
                bestD = d;
                bestT = world->simTime();
            }
        }
        // The host coasts on the same two-body orbit the prediction uses, so
        // they agree to the prediction's own resolution: its bisection on the
        // true longitude stops at 2.3e-8 rad, 2e-5 s of a 92 min orbit. The
        // flown closest point is known to the 0.01 s grid of the scan above:
        // 0.02 s allows a grid step on either side. Near the closest point
        // the distance changes with the square of the time offset, (7.7 km/s
        // x 0.01 s)^2 / (2 x 1000 km) = 3e-3 m on these passes: 1 m covers
        // it and the rounding of distances of thousands of kilometres.
        EXPECT_NEAR(predictedT, bestT, 0.02) << "row " << k + 1;
        EXPECT_NEAR(predictedD, bestD, 1.0) << "row " << k + 1;
        RecordProperty("row" + std::to_string(k + 1), "predicted " + std::to_string(predictedT) + " s " +
                                                          std::to_string(predictedD) + " m, flown " +
                                                          std::to_string(bestT) + " s " + std::to_string(bestD) + " m");
        ++checked;
    }
    EXPECT_EQ(checked, 3);
}

TEST_F(GeodrelHost, LatitudeRowsAreCrossingsOfTheTargetLatitude) {
    AddIss();
    SyncState state;
    CopyName(state.refName, "Earth");
    CopyName(state.baseName, "Canaveral");
    state.encounterMode = ENC_LATITUDE;
    state.orbitCount = 3;
    SyncUpdate u;
    ASSERT_TRUE(SyncSetup(state, u));
    ASSERT_FALSE(u.outOfRange);
    ComputePasses(state, u);
    // Rows: first crossing, second crossing, first crossing one period later.
    double period = u.ship.Period();
    EXPECT_NEAR(u.rows[2].time - u.rows[0].time, period, 1e-6);
    EXPECT_LT(u.rows[0].time, u.rows[1].time);
    EXPECT_LT(u.rows[1].time, u.rows[2].time);
    for (int k = 0; k < 3; ++k) {
        CoastTo(u.rows[k].time);
        double lng = 0, lat = 0, rad = 0;
        focusVessel->GetEquPos(lng, lat, rad);
        // The step lands within a microsecond of the row time: 1e-6 degrees.
        EXPECT_NEAR(lat, state.targetLat, 1e-6) << "row " << k + 1;
        EXPECT_NEAR(std::remainder(lng - state.targetLng - u.rows[k].value, PI2), 0, 1e-6) << "row " << k + 1;
    }
}

// A ground track of inclination i (or 180 - i, retrograde) reaches latitudes
// up to that north and south alike: targets beyond it are out of range and
// need a plane change of what the track lacks, however the signs fall.
TEST_F(GeodrelHost, TargetsBeyondTheInclinationAreOutOfRange) {
    struct Case {
        double incDeg, latDeg;
    };
    for (const Case c : {Case{51.6, 60}, Case{51.6, -60}, Case{128.4, 60}, Case{128.4, -60}}) {
        SCOPED_TRACE(testing::Message() << "inclination " << c.incDeg << ", latitude " << c.latDeg);
        NewWorld();
        AddIss(40, 0, 0, c.incDeg);
        const double latDeg = c.latDeg;
        SyncState state;
        CopyName(state.refName, "Earth");
        CopyName(state.baseName, "None");
        state.targetLat = latDeg * RAD;
        state.encounterMode = ENC_LATITUDE;
        state.bestIndex = 5;
        SyncUpdate u;
        ASSERT_TRUE(SyncSetup(state, u));
        EXPECT_TRUE(u.outOfRange) << latDeg;
        ComputePasses(state, u);
        for (const PassRow& row : u.rows) EXPECT_EQ(row.time, 0);
        EXPECT_EQ(state.bestIndex, 5);
        // Equator mode: the plane change is what the track lacks in latitude.
        ComputePlaneChange(state, u);
        // The orbit is placed at exactly this inclination to the equator;
        // 1e-3 degree covers the rounding of its state vectors many times.
        EXPECT_NEAR(state.planeChange * DEG, 60 - 51.6, 1e-3) << latDeg;
        EXPECT_TRUE(std::isfinite(state.nodeTime));
        // Direct mode falls back on the point of the orbit beside the target now.
        state.directMode = 1;
        ComputePlaneChange(state, u);
        EXPECT_TRUE(std::isfinite(state.planeChange));
        EXPECT_GT(state.planeChange, 0);
    }
}

TEST_F(GeodrelHost, ApsisRowsComeOncePerPeriod) {
    AddIss(40, 10, 0.01);
    SyncState state;
    CopyName(state.refName, "Earth");
    CopyName(state.baseName, "Canaveral");
    state.encounterMode = ENC_APOAPSIS;
    state.orbitCount = 4;
    SyncUpdate u;
    ASSERT_TRUE(SyncSetup(state, u));
    ComputePasses(state, u);
    EXPECT_NEAR(state.apsisTrL, Limit(u.ship.lpe + PI), 1e-12);
    for (int k = 1; k < 4; ++k) EXPECT_NEAR(u.rows[k].time - u.rows[k - 1].time, u.ship.Period(), 1e-6);
    CoastTo(u.rows[0].time);
    double lng = 0, lat = 0, rad = 0;
    focusVessel->GetEquPos(lng, lat, rad);
    // At apoapsis: a(1 + e) from the centre.
    EXPECT_NEAR(rad, (R_EARTH + 400e3) * 1.01, 1.0);
    EXPECT_GE(state.bestIndex, 0);
    EXPECT_LT(state.bestIndex, 4);
}

TEST_F(GeodrelHost, TargetBaseBox) {
    SyncState s;
    CopyName(s.refShown, "Earth");
    EXPECT_TRUE(ApplyInput(s, 4, "Canaveral"));
    EXPECT_STREQ(s.baseName, "Canaveral");
    EXPECT_NEAR(s.targetLat * DEG, 28.6083, 1e-9);
    EXPECT_NEAR(s.targetLng * DEG, -80.6041, 1e-9);
    // A base the reference body does not have keeps the box open.
    EXPECT_FALSE(ApplyInput(s, 4, "Hadley"));
    EXPECT_STREQ(s.baseName, "Canaveral");
    // No reference body shown yet: accepted, nothing changes.
    CopyName(s.refShown, "");
    EXPECT_TRUE(ApplyInput(s, 4, "Hadley"));
    EXPECT_STREQ(s.baseName, "Canaveral");
}

TEST_F(GeodrelHost, TypedCoordinatesShowSurfaceAsTarget) {
    AddIss();
    SyncState s;
    CopyName(s.refName, "a");  // names no body: the vessel's own reference
    EXPECT_TRUE(ApplyInput(s, 2, "45.5"));
    SyncUpdate u;
    ASSERT_TRUE(SyncSetup(s, u));
    EXPECT_STREQ(s.refShown, "Earth");
    EXPECT_STREQ(s.targetShown, "Surface");
    EXPECT_NEAR(s.targetLng, 45.5 * RAD, 1e-15);
}

}  // namespace
