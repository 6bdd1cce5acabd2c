// A world made current for the length of one test, with helpers to add
// vessels and step.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "VantorAPI.h"
#include "World.h"

namespace vantor::test {

// The vapi calls take no world argument, so they need a current world; `world` is null until SetUp
// has run, and a derived fixture's SetUp must call this one first.
class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<World>();
        World::setCurrent(world.get());
    }
    void TearDown() override {
        // Cleared before the reset, so the current pointer never refers to a destroyed world.
        World::setCurrent(nullptr);
        world.reset();
    }

    OBJHANDLE add(const std::string& name, const std::string& cls, const Placement& placement,
                  std::optional<AttitudeSpec> attitude = std::nullopt, double propellant = 1.0) {
        VesselSpec spec;
        spec.name = name;
        spec.className = cls;
        spec.placement = placement;
        spec.attitude = attitude;
        spec.propellantFraction = propellant;
        return world->addVessel(spec);
    }

    VESSEL* iface(OBJHANDLE h) { return vapiGetVesselInterface(h); }

    // Takes whole steps, so it can overshoot: with 20 s steps, 30 s from time 0 ends at 40 s. The
    // 1e-9 s margin stops a rounding shortfall in the time from adding a step.
    void runFor(double seconds) {
        const double end = world->simTime() + seconds;
        while (world->simTime() < end - 1e-9) world->step();
    }

    std::unique_ptr<World> world;
};

}  // namespace vantor::test
