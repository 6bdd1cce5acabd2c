// The module frame: configuration file, scenario lines, display records per
// slot, keys, buttons and the input boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "GeodrelMFD.h"
#include "display/StatusBlock.h"

namespace fs = std::filesystem;

extern "C" void vpcCloseRenderViewport();

namespace {

// ---------------------------------------------------------------------------
// Configuration

class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = fs::temp_directory_path() /
                ("geodrel_cfg_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        SetDefaultConfig();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove(path_, ec);
        SetDefaultConfig();
    }
    void Write(const std::string& text) {
        std::ofstream out(path_);
        out << text;
    }
    fs::path path_;
};

TEST_F(ConfigFile, MissingFileKeepsDefaults) {
    ReadConfig((path_.string() + ".missing").c_str());
    EXPECT_EQ(colours[1], 0x009900u);
    EXPECT_EQ(colours[5], 0x00BBBBu);
    EXPECT_EQ(colours[10], 0xEEEEEEu);
    EXPECT_EQ(modeKey, 0x30u);
}

TEST_F(ConfigFile, KeysInAnyCaseAndBadValues) {
    Write(
        "Color_03 00FF00\n"
        "color_05 ff\n"
        "COLOR_10 0x123456\n"
        "Color_07 zz\n"  // does not parse: unchanged
        "Color_1\n"      // no such key
        "something else\n"
        "palloxkey 22\n");
    ReadConfig(path_.c_str());
    EXPECT_EQ(colours[3], 0x00FF00u);
    EXPECT_EQ(colours[5], 0x0000FFu);
    EXPECT_EQ(colours[10], 0x123456u);
    EXPECT_EQ(colours[7], 0x999999u);
    EXPECT_EQ(colours[1], 0x009900u);
    EXPECT_EQ(modeKey, 0x22u);
}

TEST_F(ConfigFile, OverlongLineIsDroppedAndTheNextOneRead) {
    Write("Color_02 " + std::string(300, '7') + "\nColor_04 abcdef\n");
    ReadConfig(path_.c_str());
    EXPECT_EQ(colours[4], 0xABCDEFu);
}

// A NUL byte ends what the line says, never the line itself: the line after
// it is read whatever comes before.
TEST_F(ConfigFile, NulBytesNeverHideTheNextLine) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string firstLine;
        uint32_t colour2;
    };
    const Case cases[] = {
        {"inside the value", "Color_02 12\0zz"s, 0x12},
        {"before the newline", "Color_02 34\0"s, 0x34},
        {"at the start", "\0Color_02 56"s, 0x006600},
        {"only a NUL", "\0"s, 0x006600},
        {"in an over-long line", "Color_02 78 " + std::string(200, 'x') + "\0"s + std::string(200, 'y'), 0x78},
        {"beyond the first 127 bytes", "Color_02 9a " + std::string(130, 'x') + "\0"s, 0x9A},
    };
    for (const Case& c : cases) {
        SetDefaultConfig();
        Write(c.firstLine + "\nColor_04 abcdef\n\0\nColor_06 123\n"s);
        ReadConfig(path_.c_str());
        EXPECT_EQ(colours[2], c.colour2) << c.name;
        EXPECT_EQ(colours[4], 0xABCDEFu) << c.name;
        EXPECT_EQ(colours[6], 0x123u) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Scenario lines

TEST(StatusLines, BlanksTravelAsUnderscores) {
    SyncState written;
    CopyName(written.baseName, "Base One");
    CopyName(written.refName, "Earth");
    written.targetLng = -1.2345678901;
    written.targetLat = 0.5;
    written.directMode = 1;
    written.encounterMode = 2;
    written.apsisTrL = 3.25;
    written.orbitCount = 5;
    EXPECT_EQ(StatusName(written.baseName), "Base_One");
    EXPECT_STREQ(written.baseName, "Base One");  // the record keeps its blank

    SyncState read;
    std::string target = "Target " + StatusName(written.baseName);
    std::string reference = "Reference " + StatusName(written.refName);
    std::string data = "Data " + StatusData(written);
    EXPECT_TRUE(ReadStatusLine(read, target.c_str()));
    EXPECT_TRUE(ReadStatusLine(read, reference.c_str()));
    EXPECT_TRUE(ReadStatusLine(read, data.c_str()));
    EXPECT_STREQ(read.baseName, "Base One");
    EXPECT_STREQ(read.refName, "Earth");
    // Ten significant digits.
    EXPECT_NEAR(read.targetLng, written.targetLng, 1e-9);
    EXPECT_EQ(read.targetLat, 0.5);
    EXPECT_EQ(read.directMode, 1);
    EXPECT_EQ(read.encounterMode, 2);
    EXPECT_EQ(read.apsisTrL, 3.25);
    EXPECT_EQ(read.orbitCount, 5);
}

TEST(StatusLines, KeysWithoutCaseShortDataAndOtherLines) {
    SyncState s;
    EXPECT_TRUE(ReadStatusLine(s, "TARGET   Alpha"));
    EXPECT_STREQ(s.baseName, "Alpha");
    EXPECT_TRUE(ReadStatusLine(s, "data 0.25 -0.5 1"));
    EXPECT_EQ(s.targetLng, 0.25);
    EXPECT_EQ(s.targetLat, -0.5);
    EXPECT_EQ(s.directMode, 1);
    EXPECT_EQ(s.encounterMode, ENC_CLOSEST);  // not given: unchanged
    EXPECT_EQ(s.orbitCount, 8);
    // Bad values leave the field as it was.
    EXPECT_TRUE(ReadStatusLine(s, "Data nan 0.1 0 7 0 99999999999999"));
    EXPECT_EQ(s.targetLng, 0.25);
    EXPECT_EQ(s.targetLat, 0.1);
    EXPECT_EQ(s.encounterMode, ENC_CLOSEST);
    EXPECT_EQ(s.orbitCount, 8);
    EXPECT_FALSE(ReadStatusLine(s, "END_MFD"));
    EXPECT_FALSE(ReadStatusLine(s, "Tar"));
}

// Every name comes back from a saved scenario as it was, through the host's
// block of scenario lines; each line is plain printable text.
TEST(StatusLines, NamesOfEveryKindRoundTrip) {
    const std::string names[] = {
        "Pad_One",
        "Base One",
        "Pad\tOne",
        "Pad\rOne",
        "Line\nBreak",
        "_",
        "",
        " lead",
        "trail ",
        "\"quoted\"",
        "\"half",
        "back\\slash\\",
        "a_b c_d",
        "Z\xFCrich",
        "bell\x07\x7F",
        "none",
        "a",
        std::string(31, '_'),
        "x\"_\t\\ " + std::string(25, 'y'),
    };
    for (const std::string& name : names) {
        SyncState written;
        CopyName(written.baseName, name.c_str());
        CopyName(written.refName, name.c_str());
        vantor::display::StatusBlock saved;
        written.WriteStatus(saved.handle());
        for (const std::string& line : saved.lines())
            for (char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;

        vantor::display::StatusBlock reloaded(saved.lines());
        SyncState read;
        CopyName(read.baseName, "before");
        CopyName(read.refName, "before");
        read.ReadStatus(reloaded.handle());
        EXPECT_EQ(std::string(read.baseName), name) << saved.lines()[0];
        EXPECT_EQ(std::string(read.refName), name) << saved.lines()[1];
    }
}

// Lines written before names were quoted read as they always did: the first
// word, underscores standing for blanks. Names needing no quotes are still
// written that way.
TEST(StatusLines, OldLinesReadAsBefore) {
    struct Case {
        const char* line;
        const char* name;
    };
    const Case cases[] = {
        {"Target Base_One", "Base One"},
        {"Target Canaveral", "Canaveral"},
        {"TARGET   Alpha extra words", "Alpha"},
        {"Target\tTab_Lead", "Tab Lead"},
        {"Target __", "  "},
        {"Target \"unclosed_quote", "\"unclosed quote"},
        {"Target \"bad\\qescape\"", "\"bad\\qescape\""},
        {"Target \"nul\\x00\"", "\"nul\\x00\""},
        {"Target", "before"},
        {"Target    ", "before"},
    };
    for (const Case& c : cases) {
        SyncState s;
        CopyName(s.baseName, "before");
        EXPECT_TRUE(ReadStatusLine(s, c.line)) << c.line;
        EXPECT_STREQ(s.baseName, c.name) << c.line;
    }
    EXPECT_EQ(StatusName("Base One"), "Base_One");
    EXPECT_EQ(StatusName("Canaveral"), "Canaveral");
    EXPECT_EQ(StatusName("Pad_One"), "\"Pad_One\"");
    EXPECT_EQ(StatusName("Pad\tOne \"x\""), "\"Pad\\tOne \\\"x\\\"\"");
}

TEST(StatusLines, LongNamesAreCut) {
    SyncState s;
    std::string line = "Target " + std::string(100, 'x');
    EXPECT_TRUE(ReadStatusLine(s, line.c_str()));
    EXPECT_EQ(std::strlen(s.baseName), 31u);
    CopyName(s.refName, std::string(200, 'y').c_str());
    EXPECT_EQ(std::strlen(s.refName), 31u);
}

// ---------------------------------------------------------------------------
// Displays and their records

// Each test starts and ends with no slot records.
class Displays : public ::testing::Test {
protected:
    void SetUp() override { vpcCloseRenderViewport(); }
    void TearDown() override { vpcCloseRenderViewport(); }
};

TEST_F(Displays, LineSizes) {
    SyncMfd small(400, 290, nullptr, 2);
    EXPECT_EQ(small.lineHeight, 14);
    EXPECT_EQ(small.topLine, 40);
    SyncMfd large(400, 420, nullptr, 2);
    EXPECT_EQ(large.lineHeight, 20);
    EXPECT_EQ(large.topLine, 60);
}

TEST_F(Displays, LeftAndRightKeepTheirRecordsUntilTheWindowCloses) {
    {
        SyncMfd left(400, 400, nullptr, 0);
        left.state->orbitCount = 3;
        SyncMfd right(400, 400, nullptr, 1);
        right.state->orbitCount = 5;
    }
    SyncMfd external(400, 400, nullptr, 2);
    external.state->orbitCount = 7;
    {
        SyncMfd left(400, 400, nullptr, 0);
        EXPECT_EQ(left.state->orbitCount, 3);
        EXPECT_EQ(left.state->owner, &left);
        SyncMfd right(400, 400, nullptr, 1);
        EXPECT_EQ(right.state->orbitCount, 5);
    }
    vpcCloseRenderViewport();
    SyncMfd left(400, 400, nullptr, 0);
    EXPECT_EQ(left.state->orbitCount, 8);
}

TEST_F(Displays, RecordShownWhileTheWindowClosesLivesOnWithItsDisplay) {
    auto* left = new SyncMfd(400, 400, nullptr, 0);
    vpcCloseRenderViewport();
    left->state->orbitCount = 2;  // still valid
    EXPECT_EQ(stateSlots[0], nullptr);
    delete left;
}

TEST_F(Displays, FreshRecordDefaults) {
    SyncMfd mfd(400, 400, nullptr, 2);
    const SyncState& s = *mfd.state;
    EXPECT_STREQ(s.refName, "none");
    EXPECT_STREQ(s.baseName, "none");
    EXPECT_NEAR(s.reentryAngle, 2 * RAD, 1e-15);
    EXPECT_NEAR(s.anticipation, 3 * RAD, 1e-15);
    EXPECT_EQ(s.refAltitude, 40);
    EXPECT_EQ(s.displayMode, 3);
    EXPECT_EQ(s.encounterMode, ENC_CLOSEST);
    EXPECT_EQ(s.orbitCount, 8);
    EXPECT_EQ(s.bestIndex, 0);
    EXPECT_FALSE(s.deorbitShown);
}

TEST_F(Displays, KeysStepModesAndButtonsFollowTheirKeys) {
    SyncMfd mfd(400, 400, nullptr, 2);
    SyncState& s = *mfd.state;
    const uint32_t E = 0x12, M = 0x32, D = 0x20, V = 0x2F;
    int start = s.encounterMode;
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(mfd.ConsumeKeyBuffered(E));
    EXPECT_EQ(s.encounterMode, start);
    EXPECT_TRUE(mfd.ConsumeKeyBuffered(E));
    EXPECT_EQ(s.encounterMode, 2);

    int modes[3];
    for (int& m : modes) {
        mfd.ConsumeKeyBuffered(M);
        m = s.displayMode;
    }
    EXPECT_EQ(modes[0], 1);
    EXPECT_EQ(modes[1], 2);
    EXPECT_EQ(modes[2], 3);

    s.directMode = 5;  // anything but 0 or 1 becomes 0
    mfd.ConsumeKeyBuffered(D);
    EXPECT_EQ(s.directMode, 0);
    mfd.ConsumeKeyBuffered(D);
    EXPECT_EQ(s.directMode, 1);

    EXPECT_TRUE(mfd.ConsumeButton(11, PANEL_MOUSE_LBDOWN));
    EXPECT_TRUE(s.deorbitShown);
    EXPECT_TRUE(mfd.ConsumeKeyBuffered(V));
    EXPECT_FALSE(s.deorbitShown);

    // Right button and held button are not consumed; keys 1 and 2 are swallowed.
    EXPECT_FALSE(mfd.ConsumeButton(11, PANEL_MOUSE_RBDOWN));
    EXPECT_FALSE(mfd.ConsumeButton(11, PANEL_MOUSE_LBPRESSED));
    EXPECT_FALSE(s.deorbitShown);
    EXPECT_FALSE(mfd.ConsumeButton(12, PANEL_MOUSE_LBDOWN));
    EXPECT_TRUE(mfd.ConsumeKeyBuffered(0x02));
    EXPECT_TRUE(mfd.ConsumeKeyBuffered(0x03));
    EXPECT_FALSE(mfd.ConsumeKeyBuffered(0x1F));
}

TEST_F(Displays, InputBoxesRememberWhichOneIsOpen) {
    SyncMfd mfd(400, 400, nullptr, 2);
    EXPECT_TRUE(mfd.ConsumeButton(1, PANEL_MOUSE_LBDOWN));  // LON
    EXPECT_EQ(pendingInput, 2);
    EXPECT_TRUE(mfd.ConsumeKeyBuffered(0x31));  // N
    EXPECT_EQ(pendingInput, 5);
    char text[] = "3.9";
    EXPECT_TRUE(InputCallback(nullptr, text, &mfd));
    EXPECT_EQ(mfd.state->orbitCount, 3);
    // A box answered after its display closed changes nothing and is accepted.
    auto* gone = new SyncMfd(400, 400, nullptr, 2);
    delete gone;
    EXPECT_TRUE(InputCallback(nullptr, text, gone));
}

// A key or button that opens no box leaves the open box as it is: what is
// typed next still goes where that box says.
TEST_F(Displays, KeysAndButtonsBetweenOpeningABoxAndAnsweringIt) {
    struct Case {
        const char* name;
        bool button;
        uint32_t code;  // key code or button number
    };
    const Case cases[] = {
        {"key D", false, 0x20},   {"key E", false, 0x12},        {"key 1", false, 0x02},
        {"button E/D", true, 3},  {"button MOD", true, 4},       {"button ENC", true, 5},
        {"button DEO", true, 11}, {"right button", true, 0x100}, {"no such button", true, 12},
    };
    for (const Case& c : cases) {
        SyncMfd mfd(400, 400, nullptr, 2);
        ASSERT_TRUE(mfd.ConsumeKeyBuffered(0x26)) << c.name;  // L: the longitude box
        if (!c.button)
            mfd.ConsumeKeyBuffered(c.code);
        else if (c.code == 0x100)
            mfd.ConsumeButton(3, PANEL_MOUSE_RBDOWN);
        else
            mfd.ConsumeButton(static_cast<int>(c.code), PANEL_MOUSE_LBDOWN);
        char text[] = "45.5";
        EXPECT_TRUE(InputCallback(nullptr, text, &mfd)) << c.name;
        EXPECT_NEAR(mfd.state->targetLng, 45.5 * RAD, 1e-15) << c.name;
        EXPECT_STREQ(mfd.state->baseName, "None") << c.name;
    }
}

TEST(Buttons, LabelsAndMenu) {
    SyncMfd mfd(400, 400, nullptr, 2);
    const char* labels[] = {"TGT", "LON", "LAT", "E/D", "MOD", "ENC", "NUM", "REF", "ANG", "ANT", "ALT", "DEO"};
    for (int b = 0; b < 12; ++b) EXPECT_STREQ(mfd.ButtonLabel(b), labels[b]);
    EXPECT_EQ(mfd.ButtonLabel(12), nullptr);
    EXPECT_EQ(mfd.ButtonLabel(-1), nullptr);
    const MFDBUTTONMENU* menu = nullptr;
    EXPECT_EQ(mfd.ButtonMenu(&menu), 12);
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu[5].line1, "Encouter mode");
    EXPECT_EQ(menu[5].selchar, 'E');
    EXPECT_STREQ(menu[11].line1, "Display DeOrbit information");
    EXPECT_STREQ(menu[11].line2, "Toggle On/Off");
    EXPECT_EQ(menu[11].selchar, 'V');
}

// ---------------------------------------------------------------------------
// Typed values

TEST(Input, NumericBoxes) {
    SyncState s;
    CopyName(s.baseName, "Alpha");
    EXPECT_TRUE(ApplyInput(s, 2, "45.5"));
    EXPECT_NEAR(s.targetLng, 45.5 * RAD, 1e-15);
    EXPECT_STREQ(s.baseName, "None");
    EXPECT_TRUE(ApplyInput(s, 3, "-12"));
    EXPECT_NEAR(s.targetLat, -12 * RAD, 1e-15);
    EXPECT_FALSE(ApplyInput(s, 3, "95"));  // beyond the pole: box stays open
    EXPECT_NEAR(s.targetLat, -12 * RAD, 1e-15);
    EXPECT_TRUE(ApplyInput(s, 5, "12"));
    EXPECT_EQ(s.orbitCount, 12);  // brought to 8 by the next page update
    EXPECT_TRUE(ApplyInput(s, 5, "1e300"));
    EXPECT_EQ(s.orbitCount, 1000);
    EXPECT_TRUE(ApplyInput(s, 7, "1.5"));
    EXPECT_NEAR(s.reentryAngle, 1.5 * RAD, 1e-15);
    EXPECT_TRUE(ApplyInput(s, 8, "0.5"));
    EXPECT_NEAR(s.anticipation, 0.5 * RAD, 1e-15);
    EXPECT_TRUE(ApplyInput(s, 9, "80"));
    EXPECT_EQ(s.refAltitude, 80);
    EXPECT_TRUE(ApplyInput(s, 9, "1.5h"));  // a unit letter scales the box's unit
    EXPECT_EQ(s.refAltitude, 5400);
    EXPECT_FALSE(ApplyInput(s, 9, "nan"));
    EXPECT_FALSE(ApplyInput(s, 7, "inf"));
    EXPECT_EQ(s.refAltitude, 5400);
}

// A latitude beyond the poles names no point of the surface: the surface
// geometry would put the target at 180 degrees less the latitude on the far
// meridian, while the page's Lat line, the latitude mode and the Equator
// plane change read the latitude as typed. Such a text is refused, the box
// stays open and the debug line says why; the target stays one point.
TEST(Input, LatitudeBeyondThePolesIsRefusedWithAReason) {
    const VECTOR3 axis{0, -1, 0}, meridian{1, 0, 0};
    for (const char* text : {"95", "-90.5", "1e3", "-45", "90"}) {
        SyncState s;
        ASSERT_TRUE(ApplyInput(s, 2, "30"));
        ASSERT_TRUE(ApplyInput(s, 3, "40"));
        const bool accepted = ApplyInput(s, 3, text);
        // The target as the page shows it and as the passes place it; 1e-12
        // rad is the rounding of the round trip through a unit vector.
        double lng = 0, lat = 0;
        GroundPoint(SurfacePoint(axis, meridian, s.targetLng, s.targetLat), axis, meridian, lng, lat);
        EXPECT_NEAR(lat, s.targetLat, 1e-12) << text;
        EXPECT_NEAR(std::remainder(lng - s.targetLng, PI2), 0, 1e-12) << text;
        if (std::fabs(std::atof(text)) > 90) {
            EXPECT_FALSE(accepted) << text;
            EXPECT_NEAR(s.targetLat, 40 * RAD, 1e-15) << text;
            EXPECT_STREQ(vapiDebugString(), "GeodrelMFD: latitude beyond the poles, type -90 to 90") << text;
        } else {
            EXPECT_TRUE(accepted) << text;
            EXPECT_STREQ(vapiDebugString(), "") << text;  // an accepted text takes the reason back
        }
    }
    SyncState s;
    EXPECT_FALSE(ApplyInput(s, 7, "nan"));
    EXPECT_STREQ(vapiDebugString(), "GeodrelMFD: not a number, type another");
    EXPECT_TRUE(ApplyInput(s, 7, "2"));
    EXPECT_STREQ(vapiDebugString(), "");
}

TEST(Input, ReferenceNameIsCut) {
    SyncState s;
    EXPECT_TRUE(ApplyInput(s, 6, std::string(80, 'M').c_str()));
    EXPECT_EQ(std::strlen(s.refName), 31u);
    EXPECT_TRUE(ApplyInput(s, 6, "a"));
    EXPECT_STREQ(s.refName, "a");
}

}  // namespace
