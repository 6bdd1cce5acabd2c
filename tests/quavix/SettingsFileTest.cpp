// The settings file: sections per class and thrust, defaults, comments kept
// through a rewrite, and files that cannot be read or written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ConfigFile.h"
#include "ShakeSettings.h"
#include "TempDirFixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Settings compare field by field; values pass through the shortest text
// that reads back to the same double, so they come back exactly.
void ExpectSameSettings(const ShakeSettings& a, const ShakeSettings& b) {
    EXPECT_EQ(a.thrustEnabled, b.thrustEnabled);
    EXPECT_EQ(a.atmosEnabled, b.atmosEnabled);
    EXPECT_EQ(a.groundEnabled, b.groundEnabled);
    EXPECT_EQ(a.noStaging, b.noStaging);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(a.thrust[k].frequency, b.thrust[k].frequency) << k;
        EXPECT_EQ(a.thrust[k].amplitude, b.thrust[k].amplitude) << k;
        EXPECT_EQ(a.atmos[k].frequency, b.atmos[k].frequency) << k;
        EXPECT_EQ(a.atmos[k].amplitude, b.atmos[k].amplitude) << k;
        EXPECT_EQ(a.ground[k].frequency, b.ground[k].frequency) << k;
        EXPECT_EQ(a.ground[k].amplitude, b.ground[k].amplitude) << k;
    }
    EXPECT_EQ(a.groundMaxSpeed, b.groundMaxSpeed);
}

const char* const kGliderFile =
    " [glider]\n"
    " NoStagingDetection=0\n"
    " [glider_32000]\n"
    " ThrustEffectEnabled=1\n"
    " ThrustFrequency1=50\n"
    " ThrustAmplitude1=0.001\n"
    " ThrustFrequency2=10\n"
    " ThrustAmplitude2=0.3333333333333333\n"
    " AtmosEffectEnabled=0\n"
    " AtmosFrequency1=100\n"
    " AtmosAmplitude1=0.001\n"
    " AtmosFrequency2=50\n"
    " AtmosAmplitude2=0.003\n"
    " GroundEffectEnabled=0\n"
    " GroundFrequency1=100\n"
    " GroundAmplitude1=0.001\n"
    " GroundFrequency2=50\n"
    " GroundAmplitude2=0.003\n"
    " GroundMaxSpeed=100\n";

class SettingsFileTest : public TempDirFixture {};

TEST_F(SettingsFileTest, NewClassGetsDefaultsAndTheFileIsCreatedEmpty) {
    settings.thrustEnabled = 1;
    settings.ground[1].amplitude = 7;

    LoadSettingsFor("glider", 32000);

    ExpectSameSettings(settings, DefaultSettings());
    ASSERT_TRUE(std::filesystem::is_regular_file(ConfigPath()));
    EXPECT_EQ(ReadConfigText(), "");
}

TEST_F(SettingsFileTest, SaveWritesClassAndThrustSectionsAndLoadsThemBack) {
    settings.thrustEnabled = 1;
    settings.thrust[1].amplitude = 1.0 / 3;
    const ShakeSettings saved = settings;

    // The thrust section is named by the integer part of the thrust.
    ASSERT_TRUE(SaveSettingsFor("glider", 32000.9));
    EXPECT_EQ(ReadConfigText(), kGliderFile);

    settings = DefaultSettings();
    LoadSettingsFor("glider", 32000.2);
    ExpectSameSettings(settings, saved);
}

TEST_F(SettingsFileTest, EachThrustHasItsOwnSection) {
    WriteConfigText(kGliderFile);

    // After staging the new thrust's section (not yet written) gives defaults.
    LoadSettingsFor("glider", 16000);
    EXPECT_EQ(settings.thrustEnabled, 0);
    EXPECT_EQ(settings.thrust[1].amplitude, 0.004);

    LoadSettingsFor("glider", 32000);
    EXPECT_EQ(settings.thrustEnabled, 1);

    // Saving at the new thrust adds its section and keeps the old one.
    settings.groundEnabled = 1;
    ASSERT_TRUE(SaveSettingsFor("glider", 16000));
    EXPECT_THAT(ReadConfigText(), HasSubstr(kGliderFile));
    EXPECT_THAT(ReadConfigText(), HasSubstr(" [glider_16000]\n ThrustEffectEnabled=1\n"));
    LoadSettingsFor("glider", 16000);
    EXPECT_EQ(settings.groundEnabled, 1);
}

TEST_F(SettingsFileTest, NoStagingSectionIsUsedWhateverTheThrust) {
    WriteConfigText(
        "[glider]\nNoStagingDetection=1\n"
        "[glider_32000]\nAtmosEffectEnabled=1\n"
        "[glider_NOSTAGING]\nThrustEffectEnabled=1\nGroundMaxSpeed=42.5\n");

    for (const double thrustN : {0.0, 16000.0, 32000.0}) {
        settings = DefaultSettings();
        LoadSettingsFor("glider", thrustN);
        EXPECT_EQ(settings.noStaging, 1) << thrustN;
        EXPECT_EQ(settings.thrustEnabled, 1) << thrustN;
        EXPECT_EQ(settings.atmosEnabled, 0) << thrustN;
        EXPECT_EQ(settings.groundMaxSpeed, 42.5) << thrustN;
    }

    // Saving with staging detection off again writes the thrust section.
    settings.noStaging = 0;
    ASSERT_TRUE(SaveSettingsFor("glider", 500));
    EXPECT_THAT(ReadConfigText(), HasSubstr("[glider]\nNoStagingDetection=0\n"));
    EXPECT_THAT(ReadConfigText(), HasSubstr("\n[glider_500]\nThrustEffectEnabled=1\n"));
}

TEST_F(SettingsFileTest, CommentsAndCommentedOutEntriesAreWrittenBackAsRead) {
    WriteConfigText(
        "# vibration settings\n"
        "\n"
        "  [glider_32000]  \r\n"
        "; disabled for now:\n"
        "#ThrustEffectEnabled=1\n"
        "\tThrustFrequency1 = 20 \n"
        ";[old_section]\n"
        "AtmosFrequency1=30\n"
        "stray words\n"
        "# the end\n");

    LoadSettingsFor("glider", 32000);
    // A commented-out entry is not a setting; a commented-out header does
    // not start a section.
    EXPECT_EQ(settings.thrustEnabled, 0);
    EXPECT_EQ(settings.thrust[0].frequency, 20);
    EXPECT_EQ(settings.atmos[0].frequency, 30);

    // Setting a value changes that value and nothing else.
    ASSERT_TRUE(SetValue("glider_32000", "ThrustFrequency1", "25"));
    EXPECT_EQ(ReadConfigText(),
              "# vibration settings\n"
              "\n"
              "  [glider_32000]  \r\n"
              "; disabled for now:\n"
              "#ThrustEffectEnabled=1\n"
              "\tThrustFrequency1 = 25 \n"
              ";[old_section]\n"
              "AtmosFrequency1=30\n"
              "stray words\n"
              "# the end\n");
}

// Saving what was loaded, as OK without an edit does, keeps every line as it
// was (values, comments, order, spacing, line ends) and only adds the missing
// keys, after the last entry of their section and laid out like it.
TEST_F(SettingsFileTest, SavingWhatWasLoadedKeepsEveryLine) {
    const std::string head =
        "# vibration settings, see [notes] in the log; ratio = 2:1\n"
        "[glider]\n"
        "NoStagingDetection = 0   \n"
        "\n"
        "  [glider_32000]\r\n"
        "Note=[do not edit]\r\n"
        "ThrustEffectEnabled=1\r\n"
        "ThrustFrequency1 = 50.25\r\n"
        "\tThrustAmplitude1=0.00123\r\n"
        ";ThrustFrequency2=99\r\n"
        "ThrustFrequency2=10.04\r\n"
        "ThrustAmplitude2=0.33333333333333331483\r\n"  // more digits than it needs
        "AtmosFrequency1=100.125\r\n"
        "AtmosAmplitude1=abc\r\n"    // no number: its default stands for it
        "AtmosEffectEnabled=2\r\n";  // on
    const std::string tail =
        "stray words\r\n"
        "[other]\n"
        "Key=1";  // no line end at the end of the file
    const std::string added =
        "AtmosFrequency2=50\r\n"
        "AtmosAmplitude2=0.003\r\n"
        "GroundEffectEnabled=0\r\n"
        "GroundFrequency1=100\r\n"
        "GroundAmplitude1=0.001\r\n"
        "GroundFrequency2=50\r\n"
        "GroundAmplitude2=0.003\r\n"
        "GroundMaxSpeed=100\r\n";
    WriteConfigText(head + tail);

    LoadSettingsFor("glider", 32000);
    // "Note=[do not edit]" is a key: the keys after it stay in the section.
    EXPECT_EQ(GetValue("glider_32000", "Note", ""), "[do not edit]");
    EXPECT_EQ(settings.thrustEnabled, 1);
    EXPECT_EQ(settings.thrust[0].frequency, 50.25);
    EXPECT_EQ(settings.thrust[0].amplitude, 0.00123);
    EXPECT_EQ(settings.thrust[1].frequency, 10.04);
    EXPECT_EQ(settings.thrust[1].amplitude, 1.0 / 3);
    EXPECT_EQ(settings.atmos[0].frequency, 100.125);
    EXPECT_EQ(settings.atmos[0].amplitude, 0.001);
    EXPECT_EQ(settings.atmosEnabled, 1);

    ASSERT_TRUE(SaveSettingsFor("glider", 32000));
    EXPECT_EQ(ReadConfigText(), head + added + tail);
    ASSERT_TRUE(SaveSettingsFor("glider", 32000));
    EXPECT_EQ(ReadConfigText(), head + added + tail);
}

// A changed value is written as the shortest text that reads back to the
// same double; its line keeps its layout.
TEST_F(SettingsFileTest, ChangedValuesAreWrittenShortestAndReadBackExactly) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3, "0.3333333333333333"},
        {50.25, "50.25"},
        {0.4 * 0.01, "0.004"},
        {100.125, "100.125"},
        {5e-324, "5e-324"},
        {1e21, "1e+21"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {123456.789, "123456.789"},
        {-2.5e-7, "-2.5e-07"},
        {7, "7"},
    };
    WriteConfigText("[glider_1]\n  GroundMaxSpeed = 1  \n");
    for (const Case& c : cases) {
        settings = DefaultSettings();
        settings.groundMaxSpeed = c.value;
        ASSERT_TRUE(SaveSettingsFor("glider", 1));
        EXPECT_THAT(ReadConfigText(), HasSubstr("[glider_1]\n  GroundMaxSpeed = " + std::string(c.text) + "  \n"));
        settings = DefaultSettings();
        LoadSettingsFor("glider", 1);
        EXPECT_EQ(settings.groundMaxSpeed, c.value) << c.text;
    }
}

TEST_F(SettingsFileTest, SetValueReplacesOrAddsOneKey) {
    WriteConfigText("[a]\nkey=a-rather-long-value-that-is-replaced\nother=1\n[b]\nkey=2\n");

    ASSERT_TRUE(SetValue("a", "key", "3"));
    ASSERT_TRUE(SetValue("a", "added", "4"));  // after the last entry of [a]
    ASSERT_TRUE(SetValue("c", "new", "5"));    // a new section at the end

    EXPECT_EQ(ReadConfigText(), "[a]\nkey=3\nother=1\nadded=4\n[b]\nkey=2\n[c]\nnew=5\n");
    EXPECT_EQ(GetValue("a", "added", "x"), "4");
    EXPECT_EQ(GetValue("b", "missing", "x"), "x");
}

TEST_F(SettingsFileTest, FirstEntryOfAKeyWinsAndSetValueUpdatesIt) {
    WriteConfigText("[s]\nk=1\nk=2\n");

    EXPECT_EQ(GetValue("s", "k", "0"), "1");
    ASSERT_TRUE(SetValue("s", "k", "3"));
    EXPECT_EQ(ReadConfigText(), "[s]\nk=3\nk=2\n");
    EXPECT_EQ(GetValue("s", "k", "0"), "3");
}

TEST_F(SettingsFileTest, SaveCreatesMissingFolders) {
    ASSERT_FALSE(std::filesystem::exists("Config"));
    ASSERT_TRUE(SaveSettingsFor("glider", 32000));
    EXPECT_THAT(ReadConfigText(), HasSubstr(" [glider_32000]\n"));
}

// A settings path that is a folder can be neither read nor written (the
// tests run as root, so file permissions would not stop them).
TEST_F(SettingsFileTest, UnreadableAndUnwritableFileGivesDefaultsAndKeepsSettings) {
    std::filesystem::create_directories(ConfigPath());

    settings.thrustEnabled = 1;
    LoadSettingsFor("glider", 32000);
    ExpectSameSettings(settings, DefaultSettings());

    settings.atmosEnabled = 1;
    const ShakeSettings inMemory = settings;
    EXPECT_FALSE(SaveSettingsFor("glider", 32000));
    ExpectSameSettings(settings, inMemory);
    EXPECT_FALSE(SetValue("glider", "NoStagingDetection", "1"));
    EXPECT_EQ(GetValue("glider", "NoStagingDetection", "fallback"), "fallback");
}

// A save whose writing stops half-way (the file size limit, as a full disk
// would) reports the failure and leaves the old file whole, with nothing
// beside it; the next save that can write replaces it.
TEST_F(SettingsFileTest, AWriteThatFailsHalfWayLeavesTheOldFileWhole) {
    WriteConfigText(kGliderFile);
    LoadSettingsFor("glider", 32000);
    settings.thrust[0].frequency = 12.5;
    {
        const FileSizeLimit limit(40);  // bytes: less than the file, more than nothing
        EXPECT_FALSE(SaveSettingsFor("glider", 32000));
        EXPECT_FALSE(SetValue("glider", "NoStagingDetection", "1"));
    }
    EXPECT_EQ(ReadConfigText(), kGliderFile);
    EXPECT_THAT(ConfigFolderFiles(), ::testing::ElementsAre("QuavixMod.cfg"));

    ASSERT_TRUE(SaveSettingsFor("glider", 32000));
    std::string saved = kGliderFile;
    saved.replace(saved.find("ThrustFrequency1=50"), 19, "ThrustFrequency1=12.5");
    EXPECT_EQ(ReadConfigText(), saved);
    EXPECT_THAT(ConfigFolderFiles(), ::testing::ElementsAre("QuavixMod.cfg"));
}

// The file keeps its permissions through a rewrite, and a file reached
// through a link is rewritten where it lies; the link stays.
TEST_F(SettingsFileTest, ARewriteKeepsPermissionsAndLinks) {
    WriteConfigText("[s]\nk=1\n");
    std::filesystem::permissions(ConfigPath(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(SetValue("s", "k", "2"));
    EXPECT_EQ(std::filesystem::status(ConfigPath()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    std::filesystem::rename(ConfigPath(), "elsewhere.cfg");
    std::filesystem::create_symlink(std::filesystem::absolute("elsewhere.cfg"), ConfigPath());
    ASSERT_TRUE(SetValue("s", "k", "3"));
    EXPECT_TRUE(std::filesystem::is_symlink(ConfigPath()));
    EXPECT_EQ(ReadConfigText(), "[s]\nk=3\n");
}

TEST_F(SettingsFileTest, FolderThatCannotBeCreatedGivesDefaults) {
    std::ofstream("Config") << "a file where the folder should be\n";

    LoadSettingsFor("glider", 32000);
    ExpectSameSettings(settings, DefaultSettings());
    EXPECT_FALSE(SaveSettingsFor("glider", 32000));
}

struct JunkCase {
    const char* name;
    const char* value;
};

class JunkValueTest : public TempDirFixture, public ::testing::WithParamInterface<JunkCase> {};

// A value that is not a number gives that key's default; other keys are read.
TEST_P(JunkValueTest, GivesTheKeyDefault) {
    const std::string junk = GetParam().value;
    WriteConfigText("[glider]\nNoStagingDetection=" + junk + "\n[glider_32000]\nThrustEffectEnabled=" + junk +
                    "\nThrustFrequency1=" + junk + "\nGroundMaxSpeed=" + junk + "\nAtmosAmplitude2=0.25\n");

    LoadSettingsFor("glider", 32000);

    EXPECT_EQ(settings.noStaging, 0);
    EXPECT_EQ(settings.thrustEnabled, 0);
    EXPECT_EQ(settings.thrust[0].frequency, 50);
    EXPECT_EQ(settings.groundMaxSpeed, 100);
    EXPECT_EQ(settings.atmos[1].amplitude, 0.25);
}

INSTANTIATE_TEST_SUITE_P(Values, JunkValueTest,
                         ::testing::Values(JunkCase{"Letters", "abc"}, JunkCase{"TrailingJunk", "1x"},
                                           JunkCase{"Empty", ""}, JunkCase{"NotANumber", "nan"},
                                           JunkCase{"Infinite", "inf"}, JunkCase{"TooLarge", "1e999"},
                                           JunkCase{"TwoNumbers", "1 2"}),
                         [](const ::testing::TestParamInfo<JunkCase>& info) { return info.param.name; });

// A flag is on for any integer but 0, and then reads as 1 everywhere: for
// NoStagingDetection, the section the settings come from and the staging
// rule (followed only while the flag is 0) must agree. Read as 2 it would
// switch staging detection off and still take the settings from the
// thrust's section, into which a later OK, after a staging, would not save.
TEST_F(SettingsFileTest, FlagsReadAnyNonZeroIntegerAsOn) {
    WriteConfigText("[glider_32000]\nThrustEffectEnabled=2\nAtmosEffectEnabled=1.0\nGroundEffectEnabled=-1\n");
    LoadSettingsFor("glider", 32000);
    EXPECT_EQ(settings.thrustEnabled, 1);
    EXPECT_EQ(settings.atmosEnabled, 0);  // not an integer: default
    EXPECT_EQ(settings.groundEnabled, 1);

    WriteConfigText(
        "[glider]\nNoStagingDetection=2\n[glider_NOSTAGING]\nThrustEffectEnabled=1\n"
        "[glider_32000]\nGroundEffectEnabled=1\n");
    settings = DefaultSettings();
    LoadSettingsFor("glider", 32000);
    EXPECT_EQ(settings.noStaging, 1);
    EXPECT_EQ(settings.thrustEnabled, 1);  // from the class's one section
    EXPECT_EQ(settings.groundEnabled, 0);
}

// A class name is only ever a section name inside the file; characters that
// would end the header line early are replaced.
TEST_F(SettingsFileTest, ClassNameCannotBreakTheFile) {
    settings.groundEnabled = 1;
    ASSERT_TRUE(SaveSettingsFor("odd]class\nThrustEffectEnabled=1", 10));
    const std::string text = ReadConfigText();
    EXPECT_THAT(text, HasSubstr(" [odd_class_ThrustEffectEnabled=1_10]\n"));
    EXPECT_THAT(text, Not(HasSubstr("\nThrustEffectEnabled=1\n")));

    settings = DefaultSettings();
    LoadSettingsFor("odd]class\nThrustEffectEnabled=1", 10);
    EXPECT_EQ(settings.groundEnabled, 1);
    EXPECT_EQ(settings.thrustEnabled, 0);
}

TEST(SettingsSectionTest, NamesFollowClassThrustAndStaging) {
    EXPECT_EQ(SettingsSection("glider", 32000.99, 0), "glider_32000");
    EXPECT_EQ(SettingsSection("glider", 0, 0), "glider_0");
    EXPECT_EQ(SettingsSection("glider", 32000, 1), "glider_NOSTAGING");
    EXPECT_EQ(ClassSection("glider"), "glider");
    EXPECT_EQ(ThrustText(1.5e6), "1500000");
}

}  // namespace
