// The two-body toolkit's hot numerics: one Lambert solve and one conic
// propagation, cycling through seeded problems so that the branch mix is
// that of the checks (conics/SeededCases.h).
#include "orbital/Conics.h"

#include <benchmark/benchmark.h>

#include <vector>

#include "conics/SeededCases.h"

namespace {

void BM_LambertVelocities(benchmark::State& state) {
    const std::vector<seeded::LambertProblem> problems = seeded::LambertProblems(4096, 15);
    size_t i = 0;
    for (auto _ : state) {
        const seeded::LambertProblem& p = problems[i++ % problems.size()];
        VECTOR3 v1, v2;
        benchmark::DoNotOptimize(LambertVelocities(p.r1, p.r2, p.t, seeded::MOON_MU, v1, v2));
        benchmark::DoNotOptimize(v1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LambertVelocities);

// Flights of every conic (e 0..3, near-parabolic ones included), or only the
// elliptic ones below e = 0.999 when the argument is 1.
void BM_PropagateConic(benchmark::State& state) {
    std::vector<seeded::FlightProblem> problems = seeded::FlightProblems(4096, 15);
    if (state.range(0) == 1) std::erase_if(problems, [](const seeded::FlightProblem& p) { return p.e >= 0.999; });
    size_t i = 0;
    for (auto _ : state) {
        const seeded::FlightProblem& p = problems[i++ % problems.size()];
        VECTOR3 r, v;
        benchmark::DoNotOptimize(PropagateConic(p.r0, p.v0, seeded::MOON_MU, p.t, r, v));
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PropagateConic)->Arg(0)->Arg(1)->ArgName("ellipsesOnly");

}  // namespace
