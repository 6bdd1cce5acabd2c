// Host steps for the fixtures that fly VeyraMFD in a world: the runner's own
// step (scenario/HostStep.h: pre-step, physics, time-step, display refresh)
// with the module's callbacks, so a fixture steps exactly as a run does.
#pragma once

#include "VantorAPI.h"
#include "World.h"
#include "display/DisplaySystem.h"
#include "scenario/HostStep.h"

// The step callbacks VeyraMFD exports: it has no pre-step callback.
inline vantor::scenario::StepCallbacks VeyraCallbacks() { return {nullptr, vpcTimestep}; }

// One host step of a run with VeyraMFD loaded.
inline vantor::StepInfo HostStep(vantor::World& world) {
    return vantor::scenario::runHostStep(world, VeyraCallbacks(), vantor::display::DisplaySystem::instance());
}

// One host step whose time-step callback drives one record the fixture
// holds, in the module's place: `recordStep(simt, dt)` after the physics.
template <class RecordStep>
vantor::StepInfo HostStep(vantor::World& world, RecordStep recordStep) {
    const vantor::scenario::StepCallbacks callbacks{nullptr,
                                                    [&](double simt, double dt, double) { recordStep(simt, dt); }};
    return vantor::scenario::runHostStep(world, callbacks, vantor::display::DisplaySystem::instance());
}
