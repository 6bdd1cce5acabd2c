// The camera effect and the settings dialog through the host: a world with
// landed and attached vessels, the module's callbacks, and the dialog driven
// the way a script drives it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "SettingsDialog.h"
#include "ShakeEffect.h"
#include "ShakeSettings.h"
#include "TempDirFixture.h"
#include "VantorAPI.h"
#include "World.h"
#include "display/DisplaySystem.h"
#include "scenario/HostStep.h"

namespace {

using ::testing::HasSubstr;
using vantor::display::DisplaySystem;

char instanceTag;
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(&instanceTag);

// One main engine (fT = main level), a cockpit camera, attachment points.
const char* const kShakerClass = R"(
mass: 1000
propellant: 500
pmi: [2, 2, 2]
size: 3
cog_elev: 1.5
isp: 3000
camera: [0.1, 1.2, 1.5]
thrusters:
  - {pos: [0, 0, -2], dir: [0, 0, 1], max: 20000, group: main}
attach:
  to_parent: [{pos: [0, -1, 0], dir: [0, -1, 0], rot: [0, 0, 1]}]
  to_child: [{pos: [0, 1, 0], dir: [0, 1, 0], rot: [0, 0, 1]}]
)";

const char* const kCarrierClass = R"(
mass: 20000
propellant: 5000
pmi: [10, 10, 10]
size: 10
cog_elev: 3
isp: 3000
camera: [0, 3, 5]
thrusters:
  - {pos: [0, 0, -8], dir: [0, 0, 1], max: 30000, group: main}
  - {pos: [1, 0, -8], dir: [0, 0, 1], max: 20000, group: main}
attach:
  to_child: [{pos: [0, 4, 0], dir: [0, 1, 0], rot: [0, 0, 1]}]
)";

const VECTOR3 kShakerCamera = {0.1, 1.2, 1.5};

class QuavixHostTest : public TempDirFixture {
protected:
    void SetUp() override {
        TempDirFixture::SetUp();
        NewWorld();
        DisplaySystem::instance().reset();
        InitModule(kInstance);
        vpcOpenRenderViewport(nullptr, 800, 600, false);
    }

    void TearDown() override {
        ExitModule(kInstance);
        DisplaySystem::instance().reset();
        vantor::World::setCurrent(nullptr);
        world_.reset();
        TempDirFixture::TearDown();
    }

    // A world with the test classes and no vessel, in place of any earlier one.
    void NewWorld() {
        vantor::World::setCurrent(nullptr);
        world_ = std::make_unique<vantor::World>();
        vantor::World::setCurrent(world_.get());
        world_->setStart(51544.5, 0.02);
        world_->addClass("shaker", YAML::Load(kShakerClass), "test");
        world_->addClass("carrier", YAML::Load(kCarrierClass), "test");
    }

    OBJHANDLE AddLanded(const std::string& name, const std::string& className, double lngDeg) {
        vantor::VesselSpec spec;
        spec.name = name;
        spec.className = className;
        spec.placement = vantor::LandedAtPoint{"Earth", lngDeg, 0, 90};
        return world_->addVessel(spec);
    }

    OBJHANDLE AddAttached(const std::string& name, const std::string& className, const std::string& parent) {
        vantor::VesselSpec spec;
        spec.name = name;
        spec.className = className;
        spec.placement = vantor::AttachedPlacement{parent, 0};
        return world_->addVessel(spec);
    }

    // One host step as the runner does it; returns the time the module saw.
    double Step() {
        vantor::scenario::runHostStep(*world_, {nullptr, vpcTimestep}, DisplaySystem::instance());
        return world_->simTime();
    }

    static VESSEL* Vessel(OBJHANDLE handle) { return vapiGetVesselInterface(handle); }

    static VECTOR3 Camera(OBJHANDLE handle) {
        VECTOR3 offset{};
        Vessel(handle)->GetCameraOffset(offset);
        return offset;
    }

    static std::string ItemText(int id) {
        char text[256] = {};
        GetDlgItemTextA(dialogWindow, id, text, sizeof text);
        return text;
    }

    static bool OkEnabled() { return IsWindowEnabled(GetDlgItem(dialogWindow, IDC_OK)) != 0; }

    static vantor::display::ActionResult Dialog(const std::string& kind, int id, const std::string& text = {}) {
        return DisplaySystem::instance().dialog(kind, id, text);
    }

    static void OpenDialog() {
        ASSERT_TRUE(DisplaySystem::instance().command("Quavix").ok);
        ASSERT_NE(dialogWindow, nullptr);
    }

    std::unique_ptr<vantor::World> world_;
};

// The module adds its offset to the base exactly (base + displacement, as
// doubles), so camera positions compare exactly.
void ExpectCameraAt(const VECTOR3& camera, const VECTOR3& expected) {
    EXPECT_DOUBLE_EQ(camera.x, expected.x);
    EXPECT_DOUBLE_EQ(camera.y, expected.y);
    EXPECT_DOUBLE_EQ(camera.z, expected.z);
}

// Thrust components of frequency 0 sample the noise at 0 whatever the time,
// so every axis sits still at SmoothNoise(0) = 0.027542817406356335 (worked
// from the hash by hand, see NoiseStrengthTest) times 0.01 m + 0.03 m times
// the thrust strength: a figure known without the module's displacement.
constexpr ShakeComponent kStillThrust[2] = {{0, 0.01}, {0, 0.03}};
constexpr double kStillOffsetFullM = 0.027542817406356335 * 0.04;

void MakeThrustStill(ShakeSettings& s) {
    s.thrust[0] = kStillThrust[0];
    s.thrust[1] = kStillThrust[1];
}

// Each axis of the camera sits at the still offset times the strength from
// the base. 1e-15 m: the sum of the two components and the additions to the
// base round in the last bits of a metre-sized value.
void ExpectStillShake(const VECTOR3& camera, const VECTOR3& base, double strength) {
    const double d = kStillOffsetFullM * strength;
    EXPECT_NEAR(camera.x, base.x + d, 1e-15);
    EXPECT_NEAR(camera.y, base.y + d, 1e-15);
    EXPECT_NEAR(camera.z, base.z + d, 1e-15);
}

// ---------------------------------------------------------------------------
// Effect

// With the default thrust noise (0.001 m at 50 Hz and 0.004 m at 10 Hz) the
// camera moves every step on every axis, never further from its base than
// the amplitudes times the throttle (|noise| <= 1).
TEST_F(QuavixHostTest, FullThrustShakesTheCameraAroundItsBase) {
    const OBJHANDLE a = AddLanded("A", "shaker", 10);
    vpcFocusChanged(a, nullptr);
    settings.thrustEnabled = 1;

    Step();
    ExpectCameraAt(Camera(a), kShakerCamera);  // no thrust: no shake

    for (const double level : {1.0, 0.5}) {
        Vessel(a)->SetThrusterGroupLevel(THGROUP_MAIN, level);
        const double bound = (0.001 + 0.004) * level;
        VECTOR3 last = Camera(a);
        int moves = 0;
        double largest = 0;
        for (int i = 0; i < 50; ++i) {
            Step();
            const VECTOR3 d = Camera(a) - kShakerCamera;
            EXPECT_LE(std::fabs(d.x), bound) << level;
            EXPECT_LE(std::fabs(d.y), bound) << level;
            EXPECT_LE(std::fabs(d.z), bound) << level;
            largest = std::fmax(largest, std::fmax(std::fabs(d.x), std::fmax(std::fabs(d.y), std::fabs(d.z))));
            const VECTOR3 now = Camera(a);
            if (now.x != last.x && now.y != last.y && now.z != last.z) ++moves;
            last = now;
        }
        EXPECT_EQ(moves, 50) << level;
        // A good part of the bound is reached within a second.
        EXPECT_GT(largest, 0.2 * bound) << level;
    }
}

// The shake scales with the thrust: the still noise gives the offset at each
// throttle level exactly, and none at zero.
TEST_F(QuavixHostTest, ShakeScalesWithTheThrottle) {
    const OBJHANDLE a = AddLanded("A", "shaker", 10);
    vpcFocusChanged(a, nullptr);
    settings.thrustEnabled = 1;
    MakeThrustStill(settings);
    for (const double level : {1.0, 0.5, 0.25, 0.0}) {
        Vessel(a)->SetThrusterGroupLevel(THGROUP_MAIN, level);
        Step();
        ExpectStillShake(Camera(a), kShakerCamera, level);
    }
    // Switched off: the camera stays where it was last put.
    settings.thrustEnabled = 0;
    Vessel(a)->SetThrusterGroupLevel(THGROUP_MAIN, 1);
    Step();
    ExpectCameraAt(Camera(a), kShakerCamera);
}

TEST_F(QuavixHostTest, FocusChangeRestoresTheCamera) {
    const OBJHANDLE a = AddLanded("A", "shaker", 10);
    const OBJHANDLE b = AddLanded("B", "shaker", 11);
    vpcFocusChanged(a, nullptr);
    settings.thrustEnabled = 1;
    Vessel(a)->SetThrusterGroupLevel(THGROUP_MAIN, 1);
    Step();
    ASSERT_NE(Camera(a), kShakerCamera);

    vpcFocusChanged(b, a);
    ExpectCameraAt(Camera(a), kShakerCamera);
    Step();
    ExpectCameraAt(Camera(a), kShakerCamera);
    EXPECT_EQ(cameraVessel, Vessel(b));
}

// The module gives a camera back only to the vessel it took it from: a focus
// change from a vessel whose camera it never held (the first one it hears
// of) leaves that camera where the vessel has it, not at another offset.
TEST_F(QuavixHostTest, FocusChangeLeavesACameraItNeverHeld) {
    const OBJHANDLE a = AddLanded("A", "shaker", 10);
    const OBJHANDLE b = AddLanded("B", "carrier", 11);
    vpcFocusChanged(b, a);
    ExpectCameraAt(Camera(a), kShakerCamera);
    EXPECT_EQ(cameraVessel, Vessel(b));

    vpcFocusChanged(a, b);  // B's camera was held: it gets its own back
    ExpectCameraAt(Camera(b), VECTOR3{0, 3, 5});
}

// A new session forgets the vessels of the last one: their host objects are
// gone, and a session without a focus vessel hears of no focus change.
TEST_F(QuavixHostTest, ANewSessionForgetsTheVesselsOfTheLast) {
    const OBJHANDLE a = AddLanded("A", "shaker", 10);
    vpcFocusChanged(a, nullptr);
    settings.thrustEnabled = 1;
    Vessel(a)->SetThrusterGroupLevel(THGROUP_MAIN, 1);
    Step();

    vpcOpenRenderViewport(nullptr, 800, 600, false);
    NewWorld();
    const OBJHANDLE c = AddLanded("C", "shaker", 12);
    Vessel(c)->SetThrusterGroupLevel(THGROUP_MAIN, 1);
    Step();
    Step();
    EXPECT_EQ(cameraVessel, nullptr);
    ExpectCameraAt(Camera(c), kShakerCamera);
}

TEST_F(QuavixHostTest, LeavingTheCockpitStopsTheShaking) {
    const OBJHANDLE a = AddLanded("A", "shaker", 10);
    vpcFocusChanged(a, nullptr);
    settings.thrustEnabled = 1;
    Vessel(a)->SetThrusterGroupLevel(THGROUP_MAIN, 1);
    Step();
    const VECTOR3 last = Camera(a);

    ASSERT_TRUE(DisplaySystem::instance().view(false).ok);
    Step();
    ExpectCameraAt(Camera(a), last);
}

TEST_F(QuavixHostTest, CameraMovedFromOutsideBecomesTheNewBase) {
    const OBJHANDLE a = AddLanded("A", "shaker", 10);
    vpcFocusChanged(a, nullptr);
    settings.thrustEnabled = 1;
    Vessel(a)->SetThrusterGroupLevel(THGROUP_MAIN, 1);
    Step();

    MakeThrustStill(settings);
    const VECTOR3 moved = {0, 2, 0};
    Vessel(a)->SetCameraOffset(moved);
    Step();
    ExpectStillShake(Camera(a), moved, 1);
}

TEST_F(QuavixHostTest, RootVesselIsFoundThroughTheAttachmentChain) {
    WriteConfigText("[carrier_50000]\nThrustEffectEnabled=1\nGroundMaxSpeed=42\n");
    const OBJHANDLE top = AddLanded("Top", "carrier", 10);
    AddAttached("Middle", "shaker", "Top");
    const OBJHANDLE bottom = AddAttached("Bottom", "shaker", "Middle");

    EXPECT_EQ(RootVessel(Vessel(bottom)), Vessel(top));
    vpcFocusChanged(bottom, nullptr);
    EXPECT_EQ(cameraVessel, Vessel(bottom));
    EXPECT_EQ(rootVessel, Vessel(top));
    EXPECT_EQ(maxThrust, 50000);

    // Settings are the root class's at the root's thrust; the root's engines
    // shake the focused vessel's camera.
    EXPECT_EQ(settings.thrustEnabled, 1);
    EXPECT_EQ(settings.groundMaxSpeed, 42);
    // The top's two engines at full (50 kN of 50 kN): full strength; the
    // focused vessel's own engines count for nothing.
    MakeThrustStill(settings);
    Vessel(top)->SetThrusterGroupLevel(THGROUP_MAIN, 1);
    Step();
    ExpectStillShake(Camera(bottom), kShakerCamera, 1);
    Vessel(top)->SetThrusterGroupLevel(THGROUP_MAIN, 0);
    Vessel(bottom)->SetThrusterGroupLevel(THGROUP_MAIN, 1);
    Step();
    ExpectStillShake(Camera(bottom), kShakerCamera, 0);
}

TEST_F(QuavixHostTest, GroundEffectNeedsGroundContactAndSpeed) {
    const OBJHANDLE landed = AddLanded("A", "shaker", 10);
    vantor::VesselSpec flying;
    flying.name = "B";
    flying.className = "shaker";
    flying.placement = vantor::OrbitPlacement{"Earth", 6771000, 0, 0, 0, 0, 0};
    const OBJHANDLE inOrbit = world_->addVessel(flying);
    settings.groundEnabled = 1;
    settings.groundMaxSpeed = 0;  // full strength whenever it moves, none at rest

    // At rest on the ground: no ground effect, the camera stays put.
    ASSERT_TRUE(Vessel(landed)->GroundContact());
    EXPECT_EQ(Vessel(landed)->GetAirspeed(), 0);
    EXPECT_EQ(EffectStrengths(Vessel(landed), settings, 0).ground, 0);

    // Fast, but in the air: none either.
    ASSERT_FALSE(Vessel(inOrbit)->GroundContact());
    ASSERT_GT(Vessel(inOrbit)->GetAirspeed(), 1000);
    EXPECT_EQ(EffectStrengths(Vessel(inOrbit), settings, 0).ground, 0);

    vpcFocusChanged(landed, nullptr);
    settings.groundEnabled = 1;
    settings.groundMaxSpeed = 0;
    Step();
    ExpectCameraAt(Camera(landed), kShakerCamera);
}

// ---------------------------------------------------------------------------
// Dialog

TEST_F(QuavixHostTest, DialogShowsTheSettingsAndTheRootVessel) {
    const OBJHANDLE top = AddLanded("Top", "carrier", 10);
    const OBJHANDLE child = AddAttached("Child", "shaker", "Top");
    vpcFocusChanged(child, nullptr);
    OpenDialog();

    EXPECT_EQ(ItemText(IDC_THRUST_FREQ1), "50.0");
    EXPECT_EQ(ItemText(IDC_THRUST_AMPL1), "0.10");  // 0.001 m in centimetres
    EXPECT_EQ(ItemText(IDC_THRUST_FREQ2), "10.0");
    EXPECT_EQ(ItemText(IDC_THRUST_AMPL2), "0.40");
    EXPECT_EQ(ItemText(IDC_ATMOS_AMPL2), "0.30");
    EXPECT_EQ(ItemText(IDC_GROUND_MAX_SPEED), "100.00");
    EXPECT_EQ(IsDlgButtonChecked(dialogWindow, IDC_THRUST_ENABLED), static_cast<UINT>(BST_UNCHECKED));

    Step();
    EXPECT_EQ(ItemText(IDC_CLASS_NAME), "carrier (attachment parent)");
    EXPECT_EQ(ItemText(IDC_MAX_THRUST), "50000");

    vpcFocusChanged(top, child);
    Step();
    EXPECT_EQ(ItemText(IDC_CLASS_NAME), "carrier");
}

TEST_F(QuavixHostTest, CheckBoxesTakeEffectAtOnceEvenWhenCancelled) {
    const OBJHANDLE a = AddLanded("A", "shaker", 10);
    vpcFocusChanged(a, nullptr);
    OpenDialog();

    ASSERT_TRUE(Dialog("click", IDC_THRUST_ENABLED).ok);
    EXPECT_EQ(settings.thrustEnabled, 1);
    ASSERT_TRUE(Dialog("check", IDC_GROUND_ENABLED).ok);
    ASSERT_TRUE(Dialog("check", IDC_NO_STAGING).ok);
    EXPECT_EQ(settings.groundEnabled, 1);
    EXPECT_EQ(settings.noStaging, 1);

    // Shakes at once, before any OK.
    Vessel(a)->SetThrusterGroupLevel(THGROUP_MAIN, 1);
    Step();
    EXPECT_NE(Camera(a), kShakerCamera);

    ASSERT_TRUE(Dialog("click", IDC_CANCEL).ok);
    EXPECT_EQ(dialogWindow, nullptr);
    EXPECT_EQ(settings.thrustEnabled, 1);
    EXPECT_EQ(settings.groundEnabled, 1);
    EXPECT_EQ(settings.noStaging, 1);
    EXPECT_EQ(ReadConfigText(), "");  // nothing saved

    ASSERT_TRUE(DisplaySystem::instance().command("Quavix").ok);
    ASSERT_TRUE(Dialog("uncheck", IDC_THRUST_ENABLED).ok);
    EXPECT_EQ(settings.thrustEnabled, 0);
}

TEST_F(QuavixHostTest, OkReadsTheFieldsConvertsCentimetresAndSaves) {
    const OBJHANDLE a = AddLanded("A", "shaker", 10);
    vpcFocusChanged(a, nullptr);
    OpenDialog();

    ASSERT_TRUE(Dialog("check", IDC_THRUST_ENABLED).ok);
    ASSERT_TRUE(Dialog("type", IDC_THRUST_FREQ1, "40").ok);
    ASSERT_TRUE(Dialog("type", IDC_THRUST_AMPL1, "0.4").ok);  // cm
    ASSERT_TRUE(Dialog("type", IDC_THRUST_FREQ2, "0").ok);    // silences component 2
    ASSERT_TRUE(Dialog("type", IDC_THRUST_AMPL2, "3").ok);
    ASSERT_TRUE(Dialog("type", IDC_ATMOS_FREQ1, "0").ok);  // clears component 1
    ASSERT_TRUE(Dialog("type", IDC_ATMOS_AMPL1, "5").ok);
    ASSERT_TRUE(Dialog("type", IDC_GROUND_AMPL2, "1.5 cm").ok);  // leading number
    ASSERT_TRUE(Dialog("type", IDC_GROUND_FREQ2, "abc").ok);     // no number: 0
    ASSERT_TRUE(Dialog("type", IDC_GROUND_MAX_SPEED, "55.5m/s").ok);
    ASSERT_TRUE(Dialog("click", IDC_OK).ok);
    EXPECT_EQ(dialogWindow, nullptr);

    // Centimetres to metres: one multiplication by 0.01, exact to 1 ulp.
    EXPECT_EQ(settings.thrust[0].frequency, 40);
    EXPECT_NEAR(settings.thrust[0].amplitude, 0.004, 1e-18);
    EXPECT_EQ(settings.thrust[1].frequency, 0);
    EXPECT_EQ(settings.thrust[1].amplitude, 0);
    EXPECT_EQ(settings.atmos[0].frequency, 0);
    EXPECT_EQ(settings.atmos[0].amplitude, 0);
    EXPECT_EQ(settings.atmos[1].frequency, 50);  // untouched field keeps its shown value
    EXPECT_NEAR(settings.atmos[1].amplitude, 0.003, 1e-18);
    EXPECT_EQ(settings.ground[1].frequency, 0);
    EXPECT_EQ(settings.ground[1].amplitude, 0);
    EXPECT_EQ(settings.groundMaxSpeed, 55.5);

    // Saved under the class and its thrust; loads back the same.
    const std::string text = ReadConfigText();
    EXPECT_THAT(text, HasSubstr(" [shaker]\n NoStagingDetection=0\n"));
    EXPECT_THAT(text, HasSubstr(" [shaker_20000]\n ThrustEffectEnabled=1\n ThrustFrequency1=40\n"));
    const ShakeSettings saved = settings;
    settings = DefaultSettings();
    LoadSettingsFor("shaker", 20000);
    EXPECT_EQ(settings.thrustEnabled, 1);
    EXPECT_EQ(settings.thrust[0].amplitude, saved.thrust[0].amplitude);
    EXPECT_EQ(settings.groundMaxSpeed, 55.5);
}

// The fields show values rounded (50.25 Hz as "50.2"); OK without an edit
// keeps the values themselves, and the file as it was. An edited field is
// taken as typed and only its line changes.
TEST_F(QuavixHostTest, OkWithoutEditsKeepsTheValuesAndTheFile) {
    const std::string file =
        "# shaker settings; see [notes] in the log; ratio = 2:1\n"
        "[shaker]\n"
        "NoStagingDetection=0\n"
        "[shaker_20000]\n"
        "Note=[do not edit]\n"
        "ThrustEffectEnabled=1\n"
        "ThrustFrequency1=50.25\n"
        "ThrustAmplitude1=0.00123\n"
        "ThrustFrequency2=10.04\n"
        "ThrustAmplitude2=0.0012345678901234567\n"
        "AtmosEffectEnabled=0\n"
        "AtmosFrequency1=100.125\n"
        "AtmosAmplitude1=0.001\n"
        "AtmosFrequency2=50\n"
        "AtmosAmplitude2=0.003\n"
        "GroundEffectEnabled=0\n"
        "GroundFrequency1=100\n"
        "GroundAmplitude1=0.001\n"
        "GroundFrequency2=50\n"
        "GroundAmplitude2=0.003\n"
        "GroundMaxSpeed=33.3333\n";
    WriteConfigText(file);
    const OBJHANDLE a = AddLanded("A", "shaker", 10);
    vpcFocusChanged(a, nullptr);
    Step();
    ASSERT_EQ(settings.thrust[0].frequency, 50.25);

    OpenDialog();
    EXPECT_EQ(ItemText(IDC_THRUST_FREQ1), "50.2");
    EXPECT_EQ(ItemText(IDC_THRUST_AMPL1), "0.12");
    ASSERT_TRUE(Dialog("click", IDC_OK).ok);
    EXPECT_EQ(ReadConfigText(), file);
    EXPECT_EQ(settings.thrust[0].frequency, 50.25);
    EXPECT_EQ(settings.thrust[0].amplitude, 0.00123);
    EXPECT_EQ(settings.thrust[1].frequency, 10.04);
    EXPECT_EQ(settings.thrust[1].amplitude, 0.0012345678901234567);
    EXPECT_EQ(settings.atmos[0].frequency, 100.125);
    EXPECT_EQ(settings.groundMaxSpeed, 33.3333);

    // Typing the shown text again is no edit; typing another is.
    OpenDialog();
    ASSERT_TRUE(Dialog("type", IDC_THRUST_FREQ1, "50.2").ok);
    ASSERT_TRUE(Dialog("type", IDC_THRUST_AMPL1, "0.4").ok);
    ASSERT_TRUE(Dialog("type", IDC_GROUND_MAX_SPEED, "40").ok);
    ASSERT_TRUE(Dialog("click", IDC_OK).ok);
    std::string edited = file;
    edited.replace(edited.find("ThrustAmplitude1=0.00123"), 24, "ThrustAmplitude1=0.004");
    edited.replace(edited.find("GroundMaxSpeed=33.3333"), 22, "GroundMaxSpeed=40");
    EXPECT_EQ(ReadConfigText(), edited);
    EXPECT_EQ(settings.thrust[0].frequency, 50.25);
}

// OK that cannot save says so on the debug line and keeps the dialog open
// with its edits; the file stays as it was until a save can write it.
TEST_F(QuavixHostTest, OkThatCannotSaveSaysSoAndKeepsTheFile) {
    const std::string file = "[shaker]\nNoStagingDetection=0\n";
    WriteConfigText(file);
    const OBJHANDLE a = AddLanded("A", "shaker", 10);
    vpcFocusChanged(a, nullptr);
    OpenDialog();
    ASSERT_TRUE(Dialog("type", IDC_THRUST_FREQ1, "42").ok);
    {
        const FileSizeLimit limit(16);  // bytes: less than the new file
        ASSERT_TRUE(Dialog("click", IDC_OK).ok);
    }
    EXPECT_EQ(ReadConfigText(), file);
    EXPECT_THAT(ConfigFolderFiles(), ::testing::ElementsAre("QuavixMod.cfg"));
    EXPECT_THAT(DisplaySystem::instance().debugString(), HasSubstr("settings not saved"));
    ASSERT_NE(dialogWindow, nullptr) << "the dialog stays open";
    EXPECT_EQ(ItemText(IDC_THRUST_FREQ1), "42");

    ASSERT_TRUE(Dialog("click", IDC_OK).ok);
    EXPECT_EQ(dialogWindow, nullptr);
    EXPECT_THAT(ReadConfigText(), HasSubstr("ThrustFrequency1=42\n"));
}

TEST_F(QuavixHostTest, HeldTestButtonShakesWithTheTypedValues) {
    const OBJHANDLE a = AddLanded("A", "shaker", 10);
    vpcFocusChanged(a, nullptr);
    OpenDialog();
    ASSERT_EQ(settings.atmosEnabled, 0);

    ASSERT_TRUE(Dialog("type", IDC_ATMOS_FREQ1, "7").ok);
    ASSERT_TRUE(Dialog("type", IDC_ATMOS_AMPL1, "2.5").ok);
    ASSERT_TRUE(Dialog("type", IDC_ATMOS_FREQ2, "0").ok);  // frequency 0: amplitude 0
    ASSERT_TRUE(Dialog("type", IDC_ATMOS_AMPL2, "9").ok);
    ASSERT_TRUE(Dialog("hold", IDC_ATMOS_TEST).ok);
    // The typed 2.5 cm at 7 Hz, with the effect switched off and no thrust:
    // within 0.025 m of the base, and further out than the settings' own
    // 0.004 m could take it within a second.
    double largest = 0;
    for (int i = 0; i < 50; ++i) {
        Step();
        const VECTOR3 d = Camera(a) - kShakerCamera;
        for (const double axis : {d.x, d.y, d.z}) {
            EXPECT_LE(std::fabs(axis), 0.025);
            largest = std::fmax(largest, std::fabs(axis));
        }
    }
    EXPECT_GT(largest, 0.004);

    // Nothing was applied to the settings.
    EXPECT_EQ(settings.atmos[0].frequency, 100);

    // With two held, thrust comes before ground: the still thrust noise
    // typed into the thrust fields shows.
    ASSERT_TRUE(Dialog("release", IDC_ATMOS_TEST).ok);
    ASSERT_TRUE(Dialog("type", IDC_THRUST_FREQ1, "0").ok);  // frequency 0: amplitude 0
    ASSERT_TRUE(Dialog("type", IDC_THRUST_FREQ2, "0.0001").ok);
    ASSERT_TRUE(Dialog("type", IDC_THRUST_AMPL2, "4").ok);
    ASSERT_TRUE(Dialog("hold", IDC_GROUND_TEST).ok);
    ASSERT_TRUE(Dialog("hold", IDC_THRUST_TEST).ok);
    Step();
    // At 0.0001 Hz the noise is sampled below 1e-3 in the first seconds,
    // where the cosine blend has moved 2.5e-6 of the way to the next value
    // (at most 2 apart): within 2e-7 m of the still offset; 1e-6 m allowed.
    // Ground noise (0.001 m at 100 Hz) would be far off it.
    const VECTOR3 d = Camera(a) - kShakerCamera;
    EXPECT_NEAR(d.x, kStillOffsetFullM, 1e-6);
}

TEST_F(QuavixHostTest, FocusChangeDisablesOkUntilTheDialogIsOpenedAnew) {
    const OBJHANDLE a = AddLanded("A", "shaker", 10);
    const OBJHANDLE b = AddLanded("B", "carrier", 11);
    vpcFocusChanged(a, nullptr);
    OpenDialog();
    EXPECT_TRUE(OkEnabled());

    vpcFocusChanged(b, a);
    EXPECT_FALSE(OkEnabled());
    EXPECT_FALSE(Dialog("click", IDC_OK).ok);
    Step();
    EXPECT_FALSE(OkEnabled());
    EXPECT_EQ(ReadConfigText(), "");

    OpenDialog();
    EXPECT_TRUE(OkEnabled());
    ASSERT_TRUE(Dialog("click", IDC_OK).ok);
    EXPECT_THAT(ReadConfigText(), HasSubstr(" [carrier_50000]\n"));
}

// Opening the dialog again replaces the open one. A dialog left open beside
// the new one would be out of the module's reach: a focus change would not
// disable its OK, which would then save the earlier vessel's fields into the
// new vessel's section.
TEST_F(QuavixHostTest, ASecondDialogReplacesTheFirst) {
    const OBJHANDLE a = AddLanded("A", "shaker", 10);
    const OBJHANDLE b = AddLanded("B", "carrier", 11);
    vpcFocusChanged(a, nullptr);
    OpenDialog();
    OpenDialog();
    vpcFocusChanged(b, a);
    ASSERT_TRUE(Dialog("click", IDC_CANCEL).ok);
    EXPECT_EQ(dialogWindow, nullptr);
    EXPECT_FALSE(Dialog("click", IDC_OK).ok) << "a dialog was left open";
    EXPECT_EQ(ReadConfigText(), "");
}

TEST_F(QuavixHostTest, ModuleRegistersItsCommandDialogAndControlKit) {
    ASSERT_TRUE(DisplaySystem::instance().command("Quavix").ok);
    ASSERT_NE(dialogWindow, nullptr);
    ExitModule(kInstance);
    EXPECT_EQ(dialogWindow, nullptr);
    EXPECT_FALSE(DisplaySystem::instance().command("Quavix").ok);
    InitModule(kInstance);  // for TearDown
}

}  // namespace
