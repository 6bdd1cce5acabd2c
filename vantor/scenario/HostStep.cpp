/*
 * Carries the world through one step between two module callbacks and then updates the displays.
 * The step's time is taken before the physics move the clock, and that old time goes back to the
 * caller.
 */
#include "scenario/HostStep.h"

#include <cstdio>

#include "Printable.h"
#include "RunError.h"
#include "display/DisplaySystem.h"
#include "scenario/ModuleLoader.h"

namespace vantor::scenario {

StepCallbacks stepCallbacksOf(ModuleSet& modules) {
    // Both lambdas hold a reference, so the module set must outlive the callbacks made here.
    return {[&modules](double simt, double dt, double mjd) { modules.preStep(simt, dt, mjd); },
            [&modules](double simt, double dt, double mjd) { modules.timestep(simt, dt, mjd); }};
}

StepInfo runHostStep(World& world, const StepCallbacks& modules, display::DisplaySystem& displays) {
    const StepInfo step = world.nextStep();
    if (modules.preStep) modules.preStep(step.simt, step.dt, step.mjd);
    world.step();
    // Checked before the time-step callback and the displays, so neither works on a state that is
    // not finite.
    if (const std::string bad = world.nonFiniteState(); !bad.empty()) {
        char when[48];
        std::snprintf(when, sizeof when, "t=%.3f s: ", world.simTime());
        throw RunError(when + printable(bad) +
                       " is no longer a finite number; the run stops (an input far outside its range?)");
    }
    if (modules.timestep) modules.timestep(world.simTime(), step.dt, world.mjd());
    displays.afterStep(world.simTime());
    return step;
}

}  // namespace vantor::scenario
