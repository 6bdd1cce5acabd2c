// The mode opened on a host display: the ground menu's cursor marker follows
// the keys and wraps, and Proceed / Go Back move between pages.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "HostSteps.h"
#include "RegistryReset.h"
#include "World.h"
#include "display/DisplaySystem.h"
#include "frame/Registry.h"
#include "programs/AutopilotRecord.h"

namespace {

using vantor::World;
using vantor::display::DisplaySystem;

// Runs the module through its exported callbacks against a host display and reads back what was
// drawn. SetUp makes one landed vessel the focus, initialises the module, opens the viewport and
// display 0, then steps two seconds so that a classified page is on screen. The tests send key
// codes to that display and search its recorded text items, or look at the current record's state.
// The world pointer, registry and display system are shared by the whole process, so they are
// reset around each test.
class GroundMenuOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<World>();
        World::setCurrent(world.get());
        world->setStart(51544.5, 0.02);
        vantor::VesselSpec spec;
        spec.name = "Lander";
        spec.className = "hover-lander";
        spec.placement = vantor::LandedAtBase{"Hadley", 1, 0};
        world->setFocus(world->addVessel(spec));
        ForgetRegistry(true);  // as in a freshly loaded module
        DisplaySystem::instance().reset();
        DisplaySystem::instance().configure({});
        vpcDLLInit(nullptr);
        vpcOpenRenderViewport(nullptr, 800, 600, false);
        ASSERT_TRUE(DisplaySystem::instance().open(0, "VeyraMFD").ok);
        StepFor(2.0);  // classification, then a refresh
    }
    void TearDown() override {
        // Displays close while the module is still initialised and the world still current. The
        // world itself is destroyed with the fixture, after this method has returned.
        DisplaySystem::instance().closeAll();
        vpcDLLExit(nullptr);
        DisplaySystem::instance().reset();
        World::setCurrent(nullptr);
    }

    void StepFor(double seconds) {
        const double end = world->simTime() + seconds;
        // The slack absorbs rounding in the summed step times, which could otherwise add one step
        // too many.
        while (world->simTime() < end - 1e-9) {
            HostStep(*world);
        }
    }

    // Row (in character cells) of the ">" marker, -1 when none is drawn.
    int MarkerRow() const {
        for (const auto& record : DisplaySystem::instance().records()) {
            if (record.slotName != "left") continue;
            int cellHeight = 0;
            for (const auto& item : record.items) {
                // The known menu line serves as the ruler: drawn at y = 80 it gives a cell height
                // of 20, so a marker at y = 100 is in row 5. A separate loop finds the height
                // first, because the marker may come before that line among the items.
                if (item.text == "Ascend to Rendezvous") cellHeight = item.y / 4;  // drawn at row 4
            }
            for (const auto& item : record.items) {
                if (item.text == ">" && cellHeight > 0) return item.y / cellHeight;
            }
        }
        return -1;
    }

    bool Shows(const std::string& text) const {
        for (const auto& record : DisplaySystem::instance().records()) {
            for (const auto& item : record.items) {
                if (item.text.find(text) != std::string::npos) return true;
            }
        }
        return false;
    }

    std::unique_ptr<World> world;
};

TEST_F(GroundMenuOnDisplay, MarkerFollowsTheKeysAndWraps) {
    ASSERT_TRUE(Shows("Lander landed on Moon"));
    EXPECT_EQ(MarkerRow(), 4);  // line 1 at row 4
    struct Step {
        std::vector<int> keys;
        int row;
    };
    // The steps build on each other. Down goes 4, 5, 6 and wraps to 4; Up wraps back to 6, and two
    // more Ups end at 4.
    for (const Step& s : {Step{{0xD0}, 5}, Step{{0xD0}, 6}, Step{{0xD0}, 4}, Step{{0xC8}, 6}, Step{{0xC8, 0xC8}, 4}}) {
        ASSERT_TRUE(DisplaySystem::instance().keys(0, s.keys).ok);
        EXPECT_EQ(MarkerRow(), s.row);
    }
}

TEST_F(GroundMenuOnDisplay, ProceedLeadsToThePageOfTheLineAndGoBackReturns) {
    ASSERT_TRUE(DisplaySystem::instance().keys(0, {0xD0, 0xCD}).ok);  // "Ascend to Orbit"
    EXPECT_EQ(CurrentRecord()->state, STATE_ASCEND_TO_ORBIT);
    EXPECT_FALSE(Shows("Ascend to Rendezvous"));  // a page without content: the frame only
    EXPECT_TRUE(Shows("VeyraMFD"));
    ASSERT_TRUE(DisplaySystem::instance().keys(0, {0xCB}).ok);
    EXPECT_EQ(CurrentRecord()->state, STATE_GROUND_MENU);
    EXPECT_TRUE(Shows("Ascend to Rendezvous"));
    EXPECT_EQ(MarkerRow(), 4);
}

TEST_F(GroundMenuOnDisplay, KeySevenShowsTheServedVessels) {
    ASSERT_TRUE(DisplaySystem::instance().keys(0, {0x08}).ok);
    EXPECT_TRUE(Shows("Vessels = 1"));
    EXPECT_TRUE(Shows("Lander"));
    // The same key closes the list again, and the menu returns.
    ASSERT_TRUE(DisplaySystem::instance().keys(0, {0x08}).ok);
    EXPECT_TRUE(Shows("Ascend to Rendezvous"));
}

}  // namespace
