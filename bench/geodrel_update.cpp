// One page update of the ground-track display in the closest-passage mode
// with 8 orbits: setup, passes, plane change and the page's drawing calls
// (into no device context, so the host's rendering is not timed).
#include <benchmark/benchmark.h>

#include <memory>

#include "GeodrelMFD.h"
#include "World.h"

static void GeodrelClosestPassageUpdate(benchmark::State& bench) {
    auto world = std::make_unique<vantor::World>();
    vantor::World::setCurrent(world.get());
    world->setStart(51544.5, 0.02);
    vantor::VesselSpec spec;
    spec.name = "Ship";
    spec.className = "station";
    spec.placement = vantor::OrbitPlacement{"Earth", 6771000, 0, 51.6, 55, 0, 0};
    OBJHANDLE ship = world->addVessel(spec);
    world->setFocus(ship);
    focusVessel = vapiGetVesselInterface(ship);

    SyncState state;
    CopyName(state.refName, "Earth");
    CopyName(state.baseName, "Canaveral");
    state.encounterMode = ENC_CLOSEST;
    state.orbitCount = 8;
    PageLayout layout;
    for (auto _ : bench) {
        DrawSyncPage(state, nullptr, layout);
        benchmark::DoNotOptimize(state.bestTime);
    }
    focusVessel = nullptr;
    vantor::World::setCurrent(nullptr);
}
BENCHMARK(GeodrelClosestPassageUpdate)->Unit(benchmark::kMicrosecond);
