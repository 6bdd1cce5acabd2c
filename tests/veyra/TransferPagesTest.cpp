// The pages of the hover transfer (133) and the ballistic transfer (134) on
// a host display: the phase lines, the hand-over from 133 to 134 when the
// destination is beyond hover range, and Proceed doing nothing mid-flight.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "HostSteps.h"
#include "RegistryReset.h"
#include "World.h"
#include "common/VeyraConstants.h"
#include "display/DisplaySystem.h"
#include "frame/Registry.h"
#include "programs/AutopilotRecord.h"

namespace {

using vantor::World;
using vantor::display::DisplaySystem;

// Checks the transfer pages by writing phases straight into the live autopilot record instead of
// flying them. SetUp builds a world with a landed vessel and a second base, starts the module,
// opens a display and steps the host until a record exists. The tests then overwrite record
// fields, send a key so that the page is drawn again, and look at the recorded text or at the
// record's state. Since the display system is a singleton, it is reset before and after each test.
constexpr int KEY_UP = 0xC8;
constexpr int KEY_RIGHT = 0xCD;

class TransferPages : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<World>();
        World::setCurrent(world.get());
        world->setStart(51544.5, 0.02);
        vantor::BaseSpec rille;
        rille.name = "Rille";
        rille.body = "Moon";
        rille.lngDeg = 3.7432;
        rille.latDeg = 26.1322;
        rille.pads = {{3.7432, 26.1322, 20}, {3.7447, 26.1330, 20}};
        world->addBase(rille);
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
        record = CurrentRecord();
        // A null record ends SetUp here, before the writes below dereference it. GoogleTest then
        // skips the test body but still runs TearDown.
        ASSERT_NE(record, nullptr);
        // Rille pad 2, as the confirmation page leaves it; no program pass
        // comes while the pages are looked at (the world is not stepped).
        OBJHANDLE moon = vapiGetGbodyByName("Moon");
        // Rille is taken as the last base in the Moon's list: with five bases that is index 4.
        // Counting from the end keeps the test independent of how many other bases the Moon has.
        record->baseIndex = vapiGetBaseCount(moon) - 1;
        // Pad indices start at zero, so 1 is the pad the page calls "Pad 2".
        record->padIndex = 1;
        record->adjustCount = 0;
        record->engaged = true;
        record->plusToggles = true;
        record->navMode = NAV_LIST;
        record->proceedStep = 1;
        record->backState = STATE_GROUND_MENU;
    }
    // Displays close before the module exits, and the world stays current until both are done. The
    // world object itself outlives this call and is freed with the fixture.
    void TearDown() override {
        DisplaySystem::instance().closeAll();
        vpcDLLExit(nullptr);
        DisplaySystem::instance().reset();
        World::setCurrent(nullptr);
    }

    // The 1e-9 margin absorbs rounding in the summed step times: a clock at 1.9999999999 s counts
    // as having reached 2 s, where a bare comparison would take one step more.
    void StepFor(double seconds) {
        const double end = world->simTime() + seconds;
        while (world->simTime() < end - 1e-9) {
            HostStep(*world);
        }
    }

    // Redraws the page: Up only moves the cursor on these pages.
    void Redraw() { ASSERT_TRUE(DisplaySystem::instance().keys(0, {KEY_UP}).ok); }

    // Searches for a substring in the items of every display record, so EXPECT_FALSE(Shows(...))
    // means that no record holds the text.
    bool Shows(const std::string& text) const {
        for (const auto& r : DisplaySystem::instance().records()) {
            for (const auto& item : r.items) {
                if (item.text.find(text) != std::string::npos) return true;
            }
        }
        return false;
    }

    std::unique_ptr<World> world;
    AutopilotRecord* record = nullptr;
};

TEST_F(TransferPages, HoverPageShowsDestinationAndEachPhase) {
    struct Case {
        int progState, flag1, digitPos;
        const char* line;
    };
    // progState 2 covers three different lines: flag1 0 gives "Accelerating", flag1 1 gives
    // "Decelerating", and flag1 1 with digitPos 1 gives "Descending".
    const std::vector<Case> cases = {
        {1, 0, 0, "Ascending"},  {2, 0, 0, "Accelerating"}, {2, 1, 0, "Decelerating"},
        {2, 1, 1, "Descending"}, {3, 1, 1, "Landed"},
    };
    for (const Case& c : cases) {
        record->state = STATE_HOVER_TRANSFER;
        record->progState = c.progState;
        record->flag1 = c.flag1;
        record->digitPos = c.digitPos;
        Redraw();
        EXPECT_TRUE(Shows(c.line)) << c.line;
        EXPECT_TRUE(Shows("Hovering to:"));
        EXPECT_TRUE(Shows("Rille Pad 2"));
        EXPECT_TRUE(Shows("Distance:")) << c.line;
        EXPECT_TRUE(Shows(" m")) << c.line;  // about 3 km from Hadley pad 1: in metres
        EXPECT_TRUE(Shows("Bearing :")) << c.line;
        // SetUp leaves engaged true for all rows, yet the banner has to be gone in the "Landed"
        // row, where progState is 3.
        EXPECT_EQ(Shows("AUTOPILOT ENGAGED"), c.progState != 3) << c.line;
    }
}

TEST_F(TransferPages, EngagingBeyondHoverRangeStartsTheBallisticOne) {
    record->state = STATE_TRANSFER_CONFIRM;
    record->progState = 0;
    // The destination is still the pad about 3 km away; SetUp's adjustCount of 0 becomes 1 before
    // the hover transfer is requested.
    record->adjustCount = 1;
    record->ChangeState(STATE_HOVER_TRANSFER, AutopilotRecord::BY_KEY);
    // The state is read only after a redraw, so the test holds whether the hand-over happens in
    // ChangeState or while the page is drawn.
    Redraw();
    EXPECT_EQ(record->state, STATE_BALLISTIC_TRANSFER);
    EXPECT_EQ(record->progState, 0);
    EXPECT_EQ(record->cutoffInc, 1);
    EXPECT_FALSE(Shows("Hovering to:"));
}

TEST_F(TransferPages, BallisticPageShowsEachPhase) {
    record->state = STATE_BALLISTIC_TRANSFER;
    record->launchAzimuth = 90.0 * RAD;
    record->progState = 1;
    Redraw();
    EXPECT_TRUE(Shows("Ascend and Yaw to 90.0 deg"));

    // The boost, first with nothing planned yet (zero full scales), then with
    // a plan.
    record->progState = 2;
    record->bestPhase = 0;
    record->params[1] = 0;
    record->params[2] = 0;
    Redraw();
    EXPECT_TRUE(Shows("Ballistic Boost to:"));
    EXPECT_TRUE(Shows("Rille Pad 2"));
    record->bestPhase = 300;
    // An absolute sim time, not a duration. The world is not stepped before the redraw, so the
    // page reads exactly 120 sec to go.
    record->burnEndTime = world->simTime() + 120;
    record->params[1] = 800;
    record->params[2] = 40 * RAD;
    Redraw();
    EXPECT_TRUE(Shows("Time-to-go       120 sec"));
    // The vessel has not left its pad, so both velocities read 0 even with a plan in place.
    EXPECT_TRUE(Shows("Downrange Vel      0 m/s"));
    EXPECT_TRUE(Shows("Radial Vel         0 m/s"));
    EXPECT_TRUE(Shows("Flight Path"));

    record->progState = 3;
    Redraw();
    EXPECT_TRUE(Shows("Ballistic Coast"));
    EXPECT_FALSE(Shows("Ballistic Boost to:"));
}

TEST_F(TransferPages, ProceedDoesNothingWhileATransferRuns) {
    for (int state : {STATE_HOVER_TRANSFER, STATE_BALLISTIC_TRANSFER}) {
        // The fields are written again on each pass, so nothing the key press did in the first
        // state carries over into the second.
        record->state = state;
        record->progState = 2;
        record->proceedStep = 1;  // as the confirmation page left it
        Redraw();
        ASSERT_TRUE(DisplaySystem::instance().keys(0, {KEY_RIGHT}).ok);
        EXPECT_EQ(record->state, state);
    }
}

}  // namespace
