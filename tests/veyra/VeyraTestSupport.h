// What the VeyraMFD tests share: the figures of the data files they fly
// in, the display's key codes, a world fixture that steps the host as a run
// does, and a matcher that prints the page when a text is missing from it.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "HostSteps.h"
#include "RegistryReset.h"
#include "World.h"
#include "display/DisplaySystem.h"
#include "frame/AutopilotDisplay.h"

// Mean radius of the Moon in data/solar-system.yaml, m.
constexpr double kMoonRadius = 1737400;

// The text lines of display `slot` at its last refresh, one per line.
inline std::string PageText(int slot = 0) {
    std::string page;
    for (const auto& record : vantor::display::DisplaySystem::instance().records()) {
        if (record.slotName != vantor::display::slotName(slot)) continue;
        for (const auto& item : record.items) page += "  " + item.text + "\n";
    }
    return page;
}

// EXPECT_THAT(0, ShowsText("Landing Phase")): display 0 (left) holds a line
// containing the text; on failure the page's lines are printed.
MATCHER_P(ShowsText, text, "shows \"" + std::string(text) + "\"") {
    const int slot = arg;
    if (vantor::display::DisplaySystem::instance().shows(slot, text)) return true;
    *result_listener << "the page reads:\n" << PageText(slot);
    return false;
}

// A world of its own for each test, current while the test runs, stepped
// the way a run steps it.
class VeyraWorld : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<vantor::World>();
        vantor::World::setCurrent(world.get());
        world->setStart(51544.5, 0.02);
    }
    void TearDown() override {
        vantor::World::setCurrent(nullptr);
        world.reset();
    }

    // Steps the host for `seconds` of sim time, or until `done` holds after
    // a step.
    void StepFor(double seconds, const std::function<bool()>& done = nullptr) {
        const double end = world->simTime() + seconds;
        while (world->simTime() < end - 1e-9) {
            HostStep(*world);
            if (done && done()) return;
        }
    }

    std::unique_ptr<vantor::World> world;
};
