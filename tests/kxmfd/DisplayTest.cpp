// The display object: its slot in the module's table, its keys and buttons.
// These run without a world: every body is then unknown to the host.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "KXMFD.h"

namespace {

// Width sits in the low 16 bits and height in the high 16, giving 26214800 here; a new display
// reads them back as W and H.
constexpr WPARAM SIZE_400 = 400u | (400u << 16);

// Loads the module before a test and unloads it afterwards, so one test's slots and settings do
// not reach the next.
struct ModuleFixture : ::testing::Test {
    void SetUp() override { InitModule(nullptr); }
    void TearDown() override {
        // The displays must go before ExitModule. Left to the member's own destructor they would
        // be deleted after TearDown, with the module already unloaded.
        displays.clear();
        ExitModule(nullptr);
    }

    // Opens a display the way the host does; null when the mode refused it.
    KorvexMFD* Open() {
        // The answer is an MFD pointer carried in an integer. It is cast back to MFD first and
        // only then down to KorvexMFD, so the compiler can apply any offset between base and
        // derived class.
        const intptr_t answer = KorvexMsgProc(MFD_OPENED, 0, SIZE_400, 0);
        auto* display = static_cast<KorvexMFD*>(reinterpret_cast<MFD*>(answer));
        if (display != nullptr) {
            // The vector takes ownership here. The raw pointer returned stays usable until its
            // entry is erased or the vector is cleared.
            displays.emplace_back(display);
        }
        return display;
    }

    std::vector<std::unique_ptr<MFD>> displays;  // deleted through MFD, as the host does
};

TEST_F(ModuleFixture, AFifthDisplayGetsNoneAndAClosedOneFreesItsSlot) {
    for (int k = 0; k < MAX_DISPLAYS; ++k) {
        KorvexMFD* display = Open();
        ASSERT_NE(display, nullptr);
        // Slots fill from the lowest index up, so until a display is closed the index in displays
        // is also the slot number.
        EXPECT_EQ(displaySlots[k], display);
    }
    // With the table full the answer is 0, which Open would turn into a null pointer.
    EXPECT_EQ(KorvexMsgProc(MFD_OPENED, 4, SIZE_400, 0), 0);

    // Closing the second display frees slot 1, which the next display takes.
    displays.erase(displays.begin() + 1);
    EXPECT_EQ(displaySlots[1], nullptr);
    KorvexMFD* reopened = Open();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(displaySlots[1], reopened);
}

TEST_F(ModuleFixture, OnlyTheOpenMessageMakesADisplay) {
    EXPECT_EQ(KorvexMsgProc(0, 0, SIZE_400, 0), 0);
    EXPECT_EQ(KorvexMsgProc(2, 0, SIZE_400, 0), 0);
    for (KorvexMFD* slot : displaySlots) EXPECT_EQ(slot, nullptr);
}

TEST_F(ModuleFixture, OpeningAndClosingAThousandTimesKeepsWorking) {
    // The rounds far outnumber the slots. A slot left occupied on closing would show one round
    // later, when the new display no longer lands in slot 0.
    for (int round = 0; round < 1000; ++round) {
        KorvexMFD* display = Open();
        ASSERT_NE(display, nullptr) << "round " << round;
        ASSERT_EQ(displaySlots[0], display);
        displays.clear();
        ASSERT_EQ(displaySlots[0], nullptr);
    }
}

TEST_F(ModuleFixture, ANewDisplayStartsWithTheSunCentredAtZoomOneWithText) {
    KorvexMFD* display = Open();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->selected, SUN);
    EXPECT_EQ(display->nearest, SUN);
    EXPECT_EQ(display->zoom, 1.0);
    EXPECT_TRUE(display->showText);
    EXPECT_EQ(display->W, 400);
    EXPECT_EQ(display->H, 400);
    EXPECT_EQ(display->lineHeight, 16);
}

// Keys pressed on a new display and the centred body they leave.
struct KeyRun {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    std::vector<uint32_t> keys;
    int selected;
};

// ModuleFixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DisplayKeys : public ModuleFixture, public ::testing::WithParamInterface<KeyRun> {};

TEST_P(DisplayKeys, MoveTheCentredBodyAndReportTheKeyUsed) {
    KorvexMFD* display = Open();
    ASSERT_NE(display, nullptr);
    for (uint32_t key : GetParam().keys) {
        // True means that the key belongs to the map, not that anything moved: the moon keys on
        // the Sun return true and leave the selection alone.
        EXPECT_TRUE(display->ConsumeKeyBuffered(key)) << "key " << key;
    }
    EXPECT_EQ(display->selected, GetParam().selected);
}

// Stepping is not symmetric around the Sun. Next goes from the Sun to the vessel and then to
// Mercury, but previous goes to Neptune from the vessel as well as from the Sun. On Neptune, the
// previous-moon key wraps round to its last moon.
INSTANTIATE_TEST_SUITE_P(Keys, DisplayKeys,
                         ::testing::Values(KeyRun{"PlanetMinusFromSun", {KEY_PLANET_PREV}, NEPTUNE},
                                           KeyRun{"PlanetPlusFromSunIsVessel", {KEY_PLANET_NEXT}, SHIP},
                                           KeyRun{
                                               "PlanetPlusTwiceIsMercury", {KEY_PLANET_NEXT, KEY_PLANET_NEXT}, MERCURY},
                                           KeyRun{"PlanetMinusFromVessel", {KEY_SHIP, KEY_PLANET_PREV}, NEPTUNE},
                                           KeyRun{"MoonKeysOnSunChangeNothing", {KEY_MOON_NEXT, KEY_MOON_PREV}, SUN},
                                           KeyRun{"MoonKeysOnVesselChangeNothing", {KEY_SHIP, KEY_MOON_NEXT}, SHIP},
                                           KeyRun{"NeptunesLastMoon", {KEY_PLANET_PREV, KEY_MOON_PREV}, NEREID},
                                           KeyRun{"SunKeyCentresTheSun", {KEY_PLANET_PREV, KEY_SUN}, SUN}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModuleFixture, ZoomTextAndResetKeys) {
    KorvexMFD* display = Open();
    ASSERT_NE(display, nullptr);
    // The zoom runs 1, 2, 1, 0.5 and back to 1 on reset. Factors of two are exact in a double, so
    // plain equality holds.
    EXPECT_TRUE(display->ConsumeKeyBuffered(KEY_ZOOM_IN));
    EXPECT_EQ(display->zoom, 2.0);
    EXPECT_TRUE(display->ConsumeKeyBuffered(KEY_ZOOM_OUT));
    EXPECT_TRUE(display->ConsumeKeyBuffered(KEY_ZOOM_OUT));
    EXPECT_EQ(display->zoom, 0.5);
    EXPECT_TRUE(display->ConsumeKeyBuffered(KEY_RESET));
    EXPECT_EQ(display->zoom, 1.0);
    EXPECT_TRUE(display->ConsumeKeyBuffered(KEY_TEXT));
    EXPECT_FALSE(display->showText);
    EXPECT_TRUE(display->ConsumeKeyBuffered(KEY_TEXT));
    EXPECT_TRUE(display->showText);
    EXPECT_FALSE(display->ConsumeKeyBuffered(0x10));  // Q: not a key of the map
}

TEST_F(ModuleFixture, AutozoomWithNoKnownBodyStaysOnTheSun) {
    KorvexMFD* display = Open();
    ASSERT_NE(display, nullptr);
    // Both values differ from those of a new display, so the Sun at zoom 1 can only come from the
    // autozoom key.
    display->zoom = 8.0;
    display->selected = SATURN;
    EXPECT_TRUE(display->ConsumeKeyBuffered(KEY_AUTOZOOM));
    EXPECT_EQ(display->selected, SUN);
    EXPECT_EQ(display->zoom, 1.0);
}

TEST_F(ModuleFixture, ButtonsActAsTheirKeysOnlyWhenPressed) {
    KorvexMFD* display = Open();
    ASSERT_NE(display, nullptr);
    // Moving to the vessel first makes the later checks count: button 8 would go on to Neptune if
    // a right click or a held button acted as a press.
    EXPECT_TRUE(display->ConsumeButton(9, PANEL_MOUSE_LBDOWN));  // PL+
    EXPECT_EQ(display->selected, SHIP);
    EXPECT_TRUE(display->ConsumeButton(8, PANEL_MOUSE_RBDOWN));  // not a press: used, no action
    EXPECT_EQ(display->selected, SHIP);
    EXPECT_TRUE(display->ConsumeButton(8, PANEL_MOUSE_LBPRESSED));
    EXPECT_EQ(display->selected, SHIP);
    // Numbers outside 0 to 11 are reported as used and change nothing, while the empty button 5 is
    // reported as not used.
    EXPECT_TRUE(display->ConsumeButton(12, PANEL_MOUSE_LBDOWN));
    EXPECT_TRUE(display->ConsumeButton(-1, PANEL_MOUSE_LBDOWN));
    EXPECT_FALSE(display->ConsumeButton(5, PANEL_MOUSE_LBDOWN));  // the empty button
    EXPECT_EQ(display->selected, SHIP);
    EXPECT_TRUE(display->ConsumeButton(10, PANEL_MOUSE_LBDOWN));  // zoom in
    EXPECT_EQ(display->zoom, 2.0);
}

TEST_F(ModuleFixture, LabelsAndMenu) {
    KorvexMFD* display = Open();
    ASSERT_NE(display, nullptr);
    // The labels, menu texts and key characters are parallel arrays indexed by button number, so a
    // change to the button order must be made in all three.
    const char* labels[] = {"AUT", "SHP", "SUN", "TXT", "RST", "", "MO-", "MO+", "PL-", "PL+", "ZM-", "ZM+"};
    const MFDBUTTONMENU* menu = nullptr;
    ASSERT_EQ(display->ButtonMenu(&menu), 12);
    ASSERT_NE(menu, nullptr);
    const char* menuText[] = {"Autozoom", "Ship",   "Sun",     "Text",    "Reset zoom", "",
                              "Moons-",   "Moons+", "Planet-", "Planet+", "Zoom in",    "Zoom out"};
    // The space at index 5 stands for the empty button and keeps the later characters in line with
    // their buttons.
    const char keys[] = "APSTR MNVCZX";
    for (int button = 0; button < 12; ++button) {
        ASSERT_NE(display->ButtonLabel(button), nullptr);
        EXPECT_STREQ(display->ButtonLabel(button), labels[button]);
        EXPECT_STREQ(menu[button].line1, menuText[button]);
        EXPECT_EQ(menu[button].selchar, keys[button]);
    }
    // Null marks a number outside the buttons; the empty button returns an empty string instead.
    EXPECT_EQ(display->ButtonLabel(12), nullptr);
    EXPECT_EQ(display->ButtonLabel(-1), nullptr);
}

}  // namespace
