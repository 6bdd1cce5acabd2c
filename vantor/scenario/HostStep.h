// One host step in the fixed order of a run. The runner steps with it, and
// so do the tests that fly a module in a world, so the two cannot drift
// apart:
//
//   pre-step    vpcPreStep(simt, dt, mjd)                    every module
//   physics     World::step
//   check       a state no longer finite stops the run (RunError)
//   time-step   vpcTimestep(simt + dt, dt, mjd + dt/86400)   every module
//   displays    DisplaySystem::afterStep (refreshes, frames)
//
// The script actions due at a step come before it; they, telemetry and the
// until conditions are the runner's (Runner.cpp).
#pragma once

#include <functional>

#include "World.h"

namespace vantor::display {
class DisplaySystem;
}

namespace vantor::scenario {

class ModuleSet;

// The module callbacks a step calls, each with (simt, dt, mjd). In a run
// they go to every loaded module; a test hands a statically linked module's
// own callbacks. An empty one stands for a module without that callback.
struct StepCallbacks {
    std::function<void(double simt, double dt, double mjd)> preStep;
    std::function<void(double simt, double dt, double mjd)> timestep;
};

// The callbacks of every loaded module of a run, in scenario order.
StepCallbacks stepCallbacksOf(ModuleSet& modules);

// Runs one host step; gives the step's time, length and MJD before it.
// Throws RunError when the physics leave a state that is not finite.
StepInfo runHostStep(World& world, const StepCallbacks& modules, display::DisplaySystem& displays);

}  // namespace vantor::scenario
