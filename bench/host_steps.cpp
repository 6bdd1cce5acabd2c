// Host steps per second: one vessel under thrust (main engine and attitude
// thrusters, RK4 at 0.02 s) and three coasting ones, no displays. One hour of
// powered flight is 180000 steps; at 2000 times real time that is 1.8 s.
#include <benchmark/benchmark.h>

#include <memory>

#include "VantorAPI.h"
#include "World.h"

namespace {

std::unique_ptr<vantor::World> makeWorld(VESSEL*& thrusting) {
    auto world = std::make_unique<vantor::World>();
    vantor::World::setCurrent(world.get());
    using vantor::OrbitPlacement;
    using vantor::VesselSpec;
    OBJHANDLE h = world->addVessel(
        VesselSpec{"Burn", "hover-lander", 1.0, OrbitPlacement{"Moon", 1837400, 0, 5, 0, 0, 0}, std::nullopt});
    world->addVessel(
        VesselSpec{"C1", "station", 1.0, OrbitPlacement{"Moon", 1900000, 0.01, 5, 0, 0, 10}, std::nullopt});
    world->addVessel(
        VesselSpec{"C2", "hover-only", 1.0, OrbitPlacement{"Moon", 2000000, 0.1, 30, 0, 0, 90}, std::nullopt});
    world->addVessel(
        VesselSpec{"C3", "tail-sitter", 1.0, OrbitPlacement{"Moon", 1837400, 0, 85, 40, 0, 200}, std::nullopt});
    thrusting = vapiGetVesselInterface(h);
    // A gentle burn that lasts for hours, with the attitude thrusters working.
    thrusting->SetEngineLevel(ENGINE_MAIN, 0.02);
    thrusting->SetAttitudeRotLevel({0.01, -0.01, 0.005});
    return world;
}

void BM_HostStepsOneThrustingThreeCoasting(benchmark::State& state) {
    VESSEL* thrusting = nullptr;
    auto world = makeWorld(thrusting);
    int64_t stepsInRun = 0;
    for (auto _ : state) {
        world->step();
        if (++stepsInRun == 180000) {  // a fresh hour
            state.PauseTiming();
            world.reset();
            world = makeWorld(thrusting);
            stepsInRun = 0;
            state.ResumeTiming();
        }
    }
    state.counters["steps_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Sim seconds per wall second at the 0.02 s step.
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 0.02, benchmark::Counter::kIsRate);
    benchmark::DoNotOptimize(thrusting->GetMass());
    vantor::World::setCurrent(nullptr);
}
BENCHMARK(BM_HostStepsOneThrustingThreeCoasting)->MinTime(2.0);

}  // namespace
