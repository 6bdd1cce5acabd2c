// Display modes hosted on displays: opening, keys and buttons, the refresh
// rule, ownership of the display objects, text records and status blocks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "TestDisplay.h"
#include "display/DisplayFont.h"
#include "display/DisplaySystem.h"

namespace vantor::display {
namespace {

using test::probeLog;
using test::ProbeMfd;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class Hosting : public ::testing::Test {
protected:
    // Each test starts with default options, an empty log and only "Probe" registered by the
    // fixture. Tests that need other options call startProbe again, which starts over.
    void SetUp() override { test::startProbe(); }
    void TearDown() override {
        ds().closeAll();
        ds().reset();
        // Every probe holds a pen for its whole life and makes a brush in each update, so this
        // check turns every test of the fixture into a leak check as well.
        EXPECT_EQ(ds().liveDrawingObjects(), 0u);
    }
    static DisplaySystem& ds() { return DisplaySystem::instance(); }
    // Steps of 0.02 s from `from` (exclusive) to `to` (inclusive), as the run loop does.
    static void stepTo(int fromCentis, int toCentis) {
        // The first step is 0.02 s after the start, so consecutive calls do not repeat the step
        // they share. For example, 0 to 300 gives 150 steps, from 0.02 s to 3.00 s.
        for (int c = fromCentis + 2; c <= toCentis; c += 2) ds().afterStep(c / 100.0);
    }
};

TEST_F(Hosting, OpeningSendsTheSizePackedAndTheSlot) {
    Options options;
    options.width = 320;
    options.height = 240;
    test::startProbe(options);
    ASSERT_TRUE(ds().open(1, "Probe").ok);
    ASSERT_EQ(probeLog().openedWith.size(), 1u);
    // The width is in the low 16 bits and the height in the bits above: 320 + 240 * 65536 =
    // 15728960. probeProc unpacks it the same way.
    EXPECT_EQ(probeLog().openedWith[0], WPARAM{320 | (240 << 16)});
    EXPECT_THAT(probeLog().openedOnSlot, ElementsAre(1u));
    EXPECT_EQ(probeLog().updates, 1) << "a display shows its page as soon as it opens";
    EXPECT_THAT(ds().modeNames(), ElementsAre("Probe"));
    ASSERT_NE(ProbeMfd::last, nullptr);
    EXPECT_EQ(ProbeMfd::last->cellH(), 10u) << "240 / 24 rows";
}

TEST_F(Hosting, BadRequestsAreRefusedWithAClearMessage) {
    struct Case {
        const char* name;
        ActionResult result;
        const char* says;
    };
    ASSERT_TRUE(ds().open(0, "Probe").ok);
    // The calls run while this table is filled, in the order written, and the loop below only
    // looks at their results. Only slot 0 is open, so requests to slots 1, 3 and 4 find no
    // display.
    const Case cases[] = {
        {"unknown mode", ds().open(1, "Nonesuch"), "unknown display mode \"Nonesuch\" (registered: Probe)"},
        {"keys to no display", ds().keys(1, {0xC8}), "no display open"},
        {"button to no display", ds().button(3, 0), "no display open"},
        {"button out of range", ds().button(0, 12), "button 12 does not exist"},
        {"negative button", ds().button(0, -1), "does not exist"},
        {"key beyond scan codes", ds().keys(0, {0x1FF}), "not a keyboard scan code"},
        {"close of a closed slot", ds().close(4), "no display open on 4"},
        {"negative slot", ds().open(-1, "Probe"), "no display slot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.result.ok);
        EXPECT_THAT(c.result.message, HasSubstr(c.says));
    }
    EXPECT_TRUE(ds().keys(0, {0xD0}).ok) << "the open display still works";
}

TEST_F(Hosting, KeysReachTheDisplayAndAConsumedKeyRefreshesIt) {
    ASSERT_TRUE(ds().open(0, "Probe").ok);
    const int before = probeLog().updates;
    // The probe refuses 0x02 and takes the other two keys. A key that is not used is mentioned in
    // the message but does not make the request fail, and the keys after it are still delivered.
    const ActionResult result = ds().keys(0, {0xC8, 0x02, 0xD0});
    EXPECT_TRUE(result.ok);
    EXPECT_THAT(result.message, HasSubstr("key 0x2 not used"));
    EXPECT_THAT(probeLog().keys, ElementsAre(0xC8u, 0x02u, 0xD0u));
    EXPECT_EQ(probeLog().updates, before + 2) << "one refresh per consumed key";
    // The probe logs a key before deciding whether to use it, so the refresh after the third key
    // counts the unused one too. The key count is the last text the probe draws, hence the last
    // item.
    EXPECT_EQ(ds().records()[0].items.back().text, "keys: 3");
    EXPECT_TRUE(ds().shows(0, "keys: 3"));
    EXPECT_TRUE(ds().shows(0, "eys: ")) << "a part of a text is enough";
    EXPECT_FALSE(ds().shows(0, "keys: 4"));
    EXPECT_FALSE(ds().shows(1, "keys: 3")) << "another slot's texts are not looked at";
}

TEST_F(Hosting, ButtonsCarryTheirEventAndOnlyConsumedOnesRefresh) {
    ASSERT_TRUE(ds().open(0, "Probe").ok);
    const int before = probeLog().updates;
    EXPECT_TRUE(ds().button(0, 3).ok);
    // The probe takes a button only if the event has the left-button-down bit. A held button is
    // delivered and logged, but it is not consumed and so causes no refresh.
    const ActionResult held = ds().button(0, 3, PANEL_MOUSE_LBPRESSED);
    EXPECT_TRUE(held.ok);
    EXPECT_THAT(held.message, HasSubstr("not used"));
    EXPECT_THAT(probeLog().buttons,
                ElementsAre(std::pair{3, int{PANEL_MOUSE_LBDOWN}}, std::pair{3, int{PANEL_MOUSE_LBPRESSED}}));
    EXPECT_EQ(probeLog().updates, before + 1);
}

TEST_F(Hosting, RefreshOncePerSecondOnInvalidateAndOncePerLongStep) {
    ASSERT_TRUE(ds().open(0, "Probe").ok);  // at t = 0: one refresh
    stepTo(0, 300);
    EXPECT_EQ(probeLog().updates, 1 + 3) << "refreshes at 1, 2 and 3 s";

    ASSERT_NE(ProbeMfd::last, nullptr);
    // Invalidating does not draw by itself. It asks for a refresh that the next step carries out,
    // here at 3.02 s, long before the regular one at 4 s.
    ProbeMfd::last->InvalidateDisplay();
    ds().afterStep(3.02);
    EXPECT_EQ(probeLog().updates, 5) << "invalidated: refreshed on the next step";
    ds().afterStep(3.04);
    EXPECT_EQ(probeLog().updates, 5) << "and only once";

    // The step passes 100 whole seconds, yet the missed refreshes are not made up one by one.
    ds().afterStep(103.04);  // one step of 100 s under time acceleration
    EXPECT_EQ(probeLog().updates, 6) << "at most one refresh per host step";
    // Steps run from 103.06 s to 104.00 s. The next refresh falls on the whole second, not one
    // second after the late one, which would be 104.04 s and outside this range.
    stepTo(10304, 10400);
    EXPECT_EQ(probeLog().updates, 7) << "back on the whole-second grid: 104 s";
}

TEST_F(Hosting, TheRefreshIntervalIsConfigurable) {
    Options options;
    options.refreshInterval = 0.5;
    test::startProbe(options);
    ASSERT_TRUE(ds().open(0, "Probe").ok);
    // Refreshes fall at 0.5, 1.0, 1.5 and 2.0 s, on top of the one at opening.
    stepTo(0, 200);
    EXPECT_EQ(probeLog().updates, 1 + 4);
}

TEST_F(Hosting, TheHostDeletesDisplaysOnCloseModeChangeUnregisterAndEndOfRun) {
    // Both modes share one procedure, so displays of either are counted in the same log.
    MFDMODESPEC other{"Other", 0x18, test::probeProc};
    const int otherId = vapiRegisterMFDMode(other);

    ASSERT_TRUE(ds().open(0, "Probe").ok);
    EXPECT_TRUE(ds().close(0).ok);
    EXPECT_EQ(probeLog().destroyed, 1) << "closed";

    ASSERT_TRUE(ds().open(0, "Probe").ok);
    // Opening on an occupied slot replaces its display: the old probe is deleted and "Other" now
    // holds slot 0.
    ASSERT_TRUE(ds().open(0, "Other").ok);
    EXPECT_EQ(probeLog().destroyed, 2) << "mode changed";

    ASSERT_TRUE(ds().open(1, "Probe").ok);
    // Only the display of the removed mode goes. The "Probe" on slot 1 stays open, so the count
    // rises by one and not by two.
    EXPECT_TRUE(vapiUnregisterMFDMode(otherId));
    EXPECT_EQ(probeLog().destroyed, 3) << "its mode went away";
    EXPECT_FALSE(vapiUnregisterMFDMode(otherId)) << "only once";
    EXPECT_FALSE(ds().open(0, "Other").ok);

    ASSERT_TRUE(ds().open(2, "Probe").ok);
    // Slots 1 and 2 are still open, which takes the count from 3 to 5. The refused opening of
    // "Other" built no object, so five were constructed as well.
    ds().closeAll();
    EXPECT_EQ(probeLog().destroyed, 5) << "end of the run";
    EXPECT_EQ(probeLog().constructed, probeLog().destroyed);
}

TEST_F(Hosting, ADisplayClosedFromInsideItsOwnKeyHandlerIsDeletedAfterTheCall) {
    // With this set, key 0x63 makes the probe unregister its own mode while its key handler is
    // still running. Deleting the display at once would destroy the object whose method is on the
    // stack, so the host has to wait until the call returns.
    probeLog().unregisterOnKey = true;
    ASSERT_TRUE(ds().open(0, "Probe").ok);
    const ActionResult result = ds().keys(0, {0x63, 0xC8});
    EXPECT_FALSE(result.ok) << "the second key finds the display closed";
    EXPECT_THAT(result.message, HasSubstr("closed"));
    EXPECT_EQ(probeLog().destroyed, 1);
    // The second key must not be delivered, because the display it was meant for is gone.
    EXPECT_THAT(probeLog().keys, ElementsAre(0x63u));
}

TEST_F(Hosting, OpeningAndClosingAThousandTimesLeaksNothing) {
    const std::size_t objectsBefore = ds().liveDrawingObjects();
    // The openings go round slots 0, 1 and 2. Each round builds one probe, refreshes it once on
    // opening and deletes it, so all three counters end at 1000.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(ds().open(i % 3, "Probe").ok);
        ASSERT_TRUE(ds().close(i % 3).ok);
    }
    EXPECT_EQ(probeLog().constructed, 1000);
    EXPECT_EQ(probeLog().destroyed, 1000);
    EXPECT_EQ(probeLog().updates, 1000);
    EXPECT_EQ(ds().liveDrawingObjects(), objectsBefore);
}

TEST_F(Hosting, RecordsHoldTheTextOfTheLastRefreshWithPositionsLabelsAndMenu) {
    ASSERT_TRUE(ds().open(0, "Probe").ok);
    ds().keys(0, {0xC8});
    // The expected title position comes from the font itself: the title starts half a character in
    // from the left edge of a 400-pixel display.
    const int cell = displayFont(400).cellWidth;
    auto records = ds().records();
    ASSERT_EQ(records.size(), 1u);
    const DisplayRecord& r = records[0];
    EXPECT_EQ(r.slotName, "left");
    EXPECT_EQ(r.mode, "Probe");
    // The filled bar and the line drawn by the probe leave no record; only its two texts do.
    ASSERT_EQ(r.items.size(), 2u);
    EXPECT_EQ(r.items[0].text, "Probe");
    EXPECT_EQ(r.items[0].x, cell / 2) << "title at the top left";
    EXPECT_EQ(r.items[0].y, 0);
    EXPECT_EQ(r.items[1].text, "keys: 1");
    EXPECT_EQ(r.items[1].x, 5);
    // The probe writes on row 3. With 24 rows on 400 pixels a row is 16 pixels high, rounded down,
    // so y is 3 * 16 = 48.
    EXPECT_EQ(r.items[1].y, 48);
    ASSERT_EQ(r.buttonLabels.size(), 12u);
    EXPECT_EQ(r.buttonLabels[0], "UP");
    EXPECT_EQ(r.buttonLabels[5], "-");
    // The probe returns a null label from button 6 on, which is recorded as an empty string, so
    // the list still has an entry for each of the 12 buttons.
    EXPECT_EQ(r.buttonLabels[6], "");
    ASSERT_EQ(r.menu.size(), 2u);
    EXPECT_EQ(r.menu[1].line1, "Down");
    EXPECT_EQ(r.menu[1].line2, "the list");
    EXPECT_EQ(r.menu[1].selchar, 'D');

    ds().close(0);
    records = ds().records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].mode, "") << "closed";
    EXPECT_EQ(records[0].items.back().text, "keys: 1") << "its last text stays for the report";
}

// A host that draws nothing still runs every display call and records the
// same text, labels and menu; it writes no frames.
TEST_F(Hosting, WithoutDrawingTheRecordsAreTheSame) {
    // Runs the same session with and without drawing. startProbe resets the host and the log each
    // time, and the records are returned by value, so the first set survives the second run.
    auto session = [](bool draw) {
        Options options;
        options.draw = draw;
        options.framesDir = std::filesystem::path(::testing::TempDir()) / "no-draw-frames";
        // An old folder is removed first, so that its existence afterwards tells only about this
        // session.
        std::filesystem::remove_all(options.framesDir);
        test::startProbe(options);
        EXPECT_TRUE(ds().open(0, "Probe").ok);
        ds().keys(0, {0xC8, 0xD0});
        ds().button(0, 0, PANEL_MOUSE_LBDOWN);
        stepTo(0, 100);
        // writeFrame gives an empty result when drawing is off, and the frames folder is then not
        // even created.
        EXPECT_EQ(ds().writeFrame().empty(), !draw);
        EXPECT_EQ(std::filesystem::exists(options.framesDir), draw);
        std::filesystem::remove_all(options.framesDir);
        EXPECT_EQ(probeLog().updates, 5) << "open, two keys, a button, the refresh after a second";
        return ds().records();
    };
    const std::vector<DisplayRecord> drawn = session(true);
    const std::vector<DisplayRecord> recorded = session(false);
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(recorded.size(), 1u);
    const DisplayRecord& a = drawn[0];
    const DisplayRecord& b = recorded[0];
    ASSERT_EQ(b.items.size(), a.items.size());
    for (std::size_t i = 0; i < a.items.size(); ++i) {
        EXPECT_EQ(b.items[i].text, a.items[i].text);
        EXPECT_EQ(b.items[i].x, a.items[i].x);
        EXPECT_EQ(b.items[i].y, a.items[i].y);
        // Widths must agree too: text has to be measured the same way when nothing is drawn.
        EXPECT_EQ(b.items[i].width, a.items[i].width);
    }
    EXPECT_EQ(b.buttonLabels, a.buttonLabels);
    ASSERT_EQ(b.menu.size(), a.menu.size());
    EXPECT_EQ(b.menu[1].line1, a.menu[1].line1);
}

TEST_F(Hosting, AStatusBlockIsSavedAndReadBack) {
    probeLog().statusToWrite = {{"Target", "Base_One"}, {"Data", "0.5 -0.25 1 2 0 8"}};
    ASSERT_TRUE(ds().open(0, "Probe").ok);
    ASSERT_TRUE(ds().open(1, "Probe").ok);
    EXPECT_EQ(probeLog().readStatusCalls, 0) << "no status block given: ReadStatus is not called";
    // Each entry pairs a slot with its lines, where key and value are joined by one space. Both
    // displays write the same block because they share one log.
    auto saved = ds().saveStatus();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].first, 0);
    EXPECT_THAT(saved[0].second, ElementsAre("Target Base_One", "Data 0.5 -0.25 1 2 0 8"));

    // A new run: the saved block goes to the display of its slot when it opens.
    test::startProbe();
    // The block must be set before the display opens, since it is handed over at opening.
    ds().setStatusLines(saved[0].first, saved[0].second);
    ASSERT_TRUE(ds().open(0, "Probe").ok);
    EXPECT_EQ(probeLog().readStatusCalls, 1);
    EXPECT_THAT(probeLog().statusRead, ElementsAre("Target Base_One", "Data 0.5 -0.25 1 2 0 8"));
    ds().close(0);
    ASSERT_TRUE(ds().open(0, "Probe").ok);
    EXPECT_EQ(probeLog().readStatusCalls, 1) << "a block belongs to the first opening only";

    // An empty block still reaches ReadStatus, which finds its end at once.
    ds().setStatusLines(1, {});
    ASSERT_TRUE(ds().open(1, "Probe").ok);
    EXPECT_EQ(probeLog().readStatusCalls, 2);
    // The count of calls went up but the lines did not: the two are still those read by slot 0.
    EXPECT_EQ(probeLog().statusRead.size(), 2u);

    // Displays that write nothing have no block to save.
    probeLog().statusToWrite.clear();
    EXPECT_TRUE(ds().saveStatus().empty());
}

TEST_F(Hosting, ScenarioCallsWithABadFileHandleDoNothing) {
    char* line = nullptr;
    // This address belongs to no object, so reading through it would most likely crash. The calls
    // have to tell a bad handle from a good one without following it.
    FILEHANDLE bogus = reinterpret_cast<FILEHANDLE>(uintptr_t{0x777});
    EXPECT_FALSE(vapiReadScenario_nextline(bogus, line));
    // A failed read leaves the caller's pointer as it was.
    EXPECT_EQ(line, nullptr);
    vapiWriteScenario_string(bogus, "Key", "value");  // no crash
    vapiWriteScenario_string(nullptr, nullptr, nullptr);
}

TEST_F(Hosting, DumpTextPrintsADisplaysTextWhenItChanges) {
    Options options;
    options.dumpText = true;
    test::startProbe(options);
    ::testing::internal::CaptureStdout();
    ds().open(0, "Probe");
    stepTo(0, 300);        // three refreshes, same text
    // No step has run since 3.00 s, so the text printed for this key carries that time.
    ds().keys(0, {0xC8});  // new text
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("[t=0.00 s] left Probe\n    Probe\n    keys: 0\n"));
    EXPECT_THAT(out, HasSubstr("[t=3.00 s] left Probe\n    Probe\n    keys: 1\n"));
    // The refresh at 1 s did happen, but it drew the same two texts as the opening.
    EXPECT_EQ(out.find("[t=1.00 s]"), std::string::npos) << "unchanged text is not printed again";
}

TEST(KeyNames, ScriptNamesGiveScanCodes) {
    struct Case {
        const char* name;
        std::optional<int> code;
    };
    // Names are matched in upper case only, and plain numbers may be decimal or hexadecimal. 256
    // is refused because a scan code fits in one byte, and "12abc" because the whole text must be
    // a number. KEY0 follows KEY9 in code order, 0x0B after 0x0A, as on the keyboard's digit row.
    const Case cases[] = {
        {"UP", 0xC8},
        {"DOWN", 0xD0},
        {"LEFT", 0xCB},
        {"RIGHT", 0xCD},
        {"MINUS", 0x0C},
        {"EQUALS", 0x0D},
        {"KEY0", 0x0B},
        {"KEY1", 0x02},
        {"KEY9", 0x0A},
        {"Q", 0x10},
        {"A", 0x1E},
        {"L", 0x26},
        {"Z", 0x2C},
        {"M", 0x32},
        {"NUMPAD8", 0x48},
        {"NUMPAD2", 0x50},
        {"30", 30},
        {"0x1E", 0x1E},
        {"up", std::nullopt},
        {"KEY10", std::nullopt},
        {"256", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"12abc", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(scanCodeFromName(c.name), c.code) << c.name;
}

// Slots 0 and 1 have words for names and higher ones use their number. Unknown words and negative
// numbers give no slot.
TEST(SlotNames, LeftRightAndNumbers) {
    EXPECT_EQ(slotFromName("left"), 0);
    EXPECT_EQ(slotFromName("right"), 1);
    EXPECT_EQ(slotFromName("2"), 2);
    EXPECT_EQ(slotFromName("centre"), std::nullopt);
    EXPECT_EQ(slotFromName("-1"), std::nullopt);
    EXPECT_EQ(slotName(0), "left");
    EXPECT_EQ(slotName(1), "right");
    EXPECT_EQ(slotName(3), "3");
}

}  // namespace
}  // namespace vantor::display
