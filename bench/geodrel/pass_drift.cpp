// How far GeodrelMFD's first pass, predicted on the conic, lies from the
// pass flown under each gravity model: orbits of one to five days around
// the Moon, Mars and the Earth, a target on the surface, the pass table's
// first rows against the vessel's closest ground approaches to the target
// nearest in time.
// Prints one line per pass.
//
//   geodrel_pass_drift            (run from a build; VANTOR_DATA as for vantor)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>

#include "GeodrelMFD.h"
#include "World.h"
#include "WorldState.h"

namespace {

struct Case {
    const char* body;
    double periodDays;
};

// Angle between two surface points, rad.
double groundAngle(double lng1, double lat1, double lng2, double lat2) {
    const double c = std::sin(lat1) * std::sin(lat2) + std::cos(lat1) * std::cos(lat2) * std::cos(lng1 - lng2);
    return std::acos(std::clamp(c, -1.0, 1.0));
}

struct Pass {
    double timeS = 0;
    double angleRad = 0;
};

constexpr int kPasses = 3;

// The first kPasses rows of the pass table, and the passes flown: the
// vessel's closest ground approach to the target nearest in time to each
// predicted pass (a ground track over a body that turns under a slow orbit
// comes near the target several times an orbit), its time refined by a
// parabola through the samples around it.
void fly(const Case& c, vantor::GravityModel gravity, Pass (&predicted)[kPasses], Pass (&flown)[kPasses],
         double& radiusM) {
    auto world = std::make_unique<vantor::World>();
    vantor::World::setCurrent(world.get());
    world->setStart(51544.5, 0.02);
    world->setGravity(gravity);
    world->addBase(vantor::BaseSpec{"Target", c.body, 40, 20, {vantor::PadSpec{40, 20}}});
    const vantor::Body& body = *world->state().body(c.body);
    const double periodS = c.periodDays * 86400;
    const double aM = std::cbrt(body.gm * periodS * periodS / (4 * std::numbers::pi * std::numbers::pi));
    vantor::VesselSpec spec;
    spec.name = "Ship";
    spec.className = "station";
    spec.placement = vantor::OrbitPlacement{c.body, aM, 0.01, 55, 30, 0, 10};
    const OBJHANDLE ship = world->addVessel(spec);
    world->setFocus(ship);
    focusVessel = vapiGetVesselInterface(ship);
    radiusM = body.radiusM;

    SyncState state;
    CopyName(state.refName, c.body);
    CopyName(state.baseName, "Target");
    state.encounterMode = ENC_CLOSEST;
    state.orbitCount = kPasses;
    SyncUpdate u;
    SyncSetup(state, u);
    ComputePasses(state, u);
    for (int k = 0; k < kPasses; ++k) {
        predicted[k] = {u.rows[k].time, u.rows[k].value};
        flown[k] = {-1e30, 10};
    }

    // Steps of 20 s (warp 1000): the ground point of a one-day orbit moves
    // about 0.1 degree in one.
    world->setTimeAcceleration(1000);
    const double end = predicted[kPasses - 1].timeS + periodS / 2;
    double t[3] = {0, 0, 0}, a[3] = {10, 10, 10};
    while (world->simTime() < end) {
        world->step();
        double lng = 0, lat = 0, r = 0;
        focusVessel->GetEquPos(lng, lat, r);
        t[0] = t[1], a[0] = a[1], t[1] = t[2], a[1] = a[2];
        t[2] = world->simTime(), a[2] = groundAngle(lng, lat, state.targetLng, state.targetLat);
        if (!(a[1] < a[0] && a[1] <= a[2])) continue;
        // A minimum at t[1]: the vertex of the parabola through the three.
        const double h = t[2] - t[1], curve = a[0] - 2 * a[1] + a[2];
        const double shift = curve > 0 ? h * (a[0] - a[2]) / (2 * curve) : 0;
        const Pass here{t[1] + shift, a[1] - curve * (shift / h) * (shift / h) / 2};
        for (int k = 0; k < kPasses; ++k)
            if (std::fabs(here.timeS - predicted[k].timeS) < std::fabs(flown[k].timeS - predicted[k].timeS))
                flown[k] = here;
    }
    focusVessel = nullptr;
    vantor::World::setCurrent(nullptr);
}

}  // namespace

int main() {
    const Case cases[] = {{"Moon", 1}, {"Moon", 3},  {"Moon", 5},  {"Mars", 1}, {"Mars", 3},
                          {"Mars", 5}, {"Earth", 1}, {"Earth", 3}, {"Earth", 5}};
    std::printf("%-6s %6s %-9s %4s %12s %10s %12s %10s\n", "body", "period", "gravity", "pass", "pred t (h)", "dt (s)",
                "pred d (km)", "dd (km)");
    for (const Case& c : cases) {
        for (const auto gravity : {vantor::GravityModel::TwoBody, vantor::GravityModel::NBody}) {
            Pass predicted[kPasses], flown[kPasses];
            double radiusM = 0;
            fly(c, gravity, predicted, flown, radiusM);
            for (int k = 0; k < kPasses; ++k) {
                const std::string model(vantor::gravityModelName(gravity));
                if (predicted[k].angleRad == 0) {
                    std::printf("%-6s %5.0fd %-9s %4d  no pass in the table\n", c.body, c.periodDays, model.c_str(),
                                k + 1);
                    continue;
                }
                std::printf("%-6s %5.0fd %-9s %4d %12.2f %10.1f %12.2f %10.2f\n", c.body, c.periodDays, model.c_str(),
                            k + 1, predicted[k].timeS / 3600, flown[k].timeS - predicted[k].timeS,
                            predicted[k].angleRad * radiusM / 1000,
                            (flown[k].angleRad - predicted[k].angleRad) * radiusM / 1000);
            }
        }
    }
    return 0;
}
