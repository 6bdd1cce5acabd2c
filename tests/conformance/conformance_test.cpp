// One conformance suite for every module: each module found in the module
// directory is loaded through the host's loader and run through the same
// cases (load, init, steps with and without vessels, focus changes,
// displays of every mode it registers opened and closed many times,
// unloading). Modules that are not built are skipped.
//
// The ConformanceProbe module records every callback it receives, so for it
// the suite also checks the exact call order.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "InputError.h"
#include "World.h"
#include "display/DisplaySystem.h"
#include "scenario/HostStep.h"
#include "scenario/ModuleLoader.h"
#include "scenario/Runner.h"

namespace vantor {
namespace {

using scenario::LoadedModule;
using scenario::ModuleSet;

const std::filesystem::path kModuleDir = VANTOR_TEST_MODULE_DIR;

// An inline class keeps the suite independent of the built-in class data.
const std::string kClass = R"(classes:
  probe-craft:
    mass: 1000
    propellant: 500
    pmi: [2.0, 2.0, 1.5]
    size: 3
    cog_elev: 1.5
    isp: 3000
    thrusters:
      - {pos: [0, -1, 0], dir: [0, 1, 0], max: 20000, group: hover}
      - {pos: [0, 0, -2], dir: [0, 0, 1], max: 15000, group: main}
)";

const std::string kTwoVessels = kClass + R"(vessels:
  - {name: A, class: probe-craft, orbit: {body: Moon, a: 1837400, i: 5}}
  - {name: B, class: probe-craft, landed: {body: Moon, lng: 10, lat: 20}}
focus: A
)";

bool built(const std::string& name) { return std::filesystem::exists(kModuleDir / (name + ".so")); }

// True while a library is mapped into this process: dlopen with RTLD_NOLOAD
// finds a loaded library and loads none.
bool stillLoaded(const std::filesystem::path& file) {
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    dlclose(handle);
    return true;
}

scenario::RunResult run(const std::string& text, std::vector<std::string>* messages = nullptr) {
    scenario::RunOptions options;
    options.modulesDir = kModuleDir;
    options.onMessage = [messages](const std::string& line) {
        if (messages) messages->push_back(line);
    };
    return scenario::runScenario(scenario::parseScenario(text, "conformance.yaml"), options);
}

std::string modulesLine(const std::string& name) { return "modules: [" + name + "]\n"; }

class ModuleConformance : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!built(GetParam())) GTEST_SKIP() << GetParam() << ".so is not built";
    }
    const std::string& name() const { return GetParam(); }
};

TEST_P(ModuleConformance, LoadsWithItsEntryPointsAndVersion) {
    LoadedModule module(name(), kModuleDir);
    EXPECT_TRUE(module.hasCallback("vpcDLLInit") || module.hasCallback("InitModule"));
    EXPECT_TRUE(module.hasCallback("vpcDLLExit") || module.hasCallback("ExitModule"));
    EXPECT_TRUE(module.hasCallback("GetModuleVersion"));
    EXPECT_GT(module.version(), 0);
}

TEST_P(ModuleConformance, StepsWithNoVessel) {
    const auto result = run(modulesLine(name()) + "run: {max_time: 2}\n");
    EXPECT_EQ(result.steps, 100);
}

TEST_P(ModuleConformance, StepsThroughFocusChangesAndWarp) {
    const auto result = run(kTwoVessels + modulesLine(name()) + R"(script:
  - {at: 0.5, focus: B}
  - {at: 1.0, focus: A}
  - {at: 1.5, warp: 100}
run: {max_time: 20}
)");
    EXPECT_NEAR(result.simTimeS, 20, 2.0);  // the last warped step may pass the end by up to one 2 s step
}

// Each run loads the module and unloads it at its end, so the next run starts
// afresh; a module that stays mapped would carry its state over.
TEST_P(ModuleConformance, LoadsAndUnloadsRepeatedly) {
    const auto file = kModuleDir / (name() + ".so");
    for (int i = 0; i < 5; ++i) {
        const auto result = run(kTwoVessels + modulesLine(name()) + "run: {max_time: 0.2}\n");
        EXPECT_EQ(result.steps, 10);
        ASSERT_FALSE(stillLoaded(file)) << name() << " stays loaded after run " << i + 1 << " closed it";
    }
}

// The check above fails on a module that stays loaded: the fixture holds a
// GNU-unique symbol, stays mapped after dlclose and so keeps its state.
TEST(UnloadCheck, CatchesAModuleThatStaysLoaded) {
    const std::filesystem::path dir = VANTOR_TEST_STICKY_MODULE_DIR;
    if (!std::filesystem::exists(dir / "StickyModule.so")) GTEST_SKIP() << "the fixture is built by GCC only";
    {
        LoadedModule module("StickyModule", dir);
        module.init();
    }
    EXPECT_TRUE(stillLoaded(dir / "StickyModule.so"));
    LoadedModule again("StickyModule", dir);
    again.init();
    EXPECT_EQ(again.version(), 2) << "the second load counts the first one's init";
}

TEST_P(ModuleConformance, OpensAndClosesEveryDisplayModeManyTimes) {
    World world;
    World::setCurrent(&world);
    scenario::setUpWorld(scenario::parseScenario(kTwoVessels, "conformance.yaml"), world);
    auto& displays = display::DisplaySystem::instance();
    displays.reset();
    // Every display refreshes at each step (at most once per host step), so
    // each round draws the mode between opening and closing it.
    display::Options options;
    options.refreshInterval = 0.02;
    displays.configure(options);
    {
        ModuleSet modules({name()}, kModuleDir);
        const scenario::StepCallbacks callbacks = scenario::stepCallbacksOf(modules);
        modules.initAll();
        modules.openViewport(1280, 800);
        modules.focusChanged(world.focus(), nullptr);
        const auto modes = displays.modeNames();
        bool skipped = false;
        for (const auto& mode : modes) {
            for (int round = 0; round < 20 && !skipped; ++round) {
                const int slot = round % 3;
                const auto opened = displays.open(slot, mode);
                if (!opened.ok && opened.message.find("not available") != std::string::npos) {
                    skipped = true;
                    break;
                }
                ASSERT_TRUE(opened.ok) << mode << ": " << opened.message;
                scenario::runHostStep(world, callbacks, displays);
                const auto closed = displays.close(slot);
                EXPECT_TRUE(closed.ok) << mode << ": " << closed.message;
            }
        }
        displays.closeAll();
        modules.closeViewport();
        modules.exitAll();
        World::setCurrent(nullptr);
        if (skipped) GTEST_SKIP() << "displays are not available in this build";
        if (modes.empty()) GTEST_SKIP() << name() << " registers no display mode";
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, ModuleConformance,
                         ::testing::Values("ConformanceProbe", "VeyraMFD", "GeodrelMFD", "KXMFD", "QuavixMod"),
                         [](const auto& info) { return info.param; });

// --- the probe's record of calls -------------------------------------------------

class ProbeLog : public ::testing::Test {
protected:
    void SetUp() override {
        if (!built("ConformanceProbe")) GTEST_SKIP() << "ConformanceProbe.so is not built";
        path_ = std::filesystem::temp_directory_path() / ("probe-" + std::to_string(getpid()) + ".log");
        std::filesystem::remove(path_);
        setenv("VANTOR_PROBE_LOG", path_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VANTOR_PROBE_LOG");
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    std::vector<std::string> lines() const {
        std::ifstream in(path_);
        std::vector<std::string> result;
        for (std::string line; std::getline(in, line);) result.push_back(line);
        return result;
    }
    static std::vector<std::string> words(const std::string& line) {
        std::istringstream in(line);
        std::vector<std::string> result;
        for (std::string word; in >> word;) result.push_back(word);
        return result;
    }
    std::filesystem::path path_;
};

TEST_F(ProbeLog, LifecycleAndStepOrder) {
    run(kTwoVessels + "modules: [ConformanceProbe]\nscript:\n  - {at: 0.04, focus: B}\nrun: {max_time: 0.06}\n");
    const auto log = lines();
    ASSERT_EQ(log.size(), 12u) << "init, viewport, focus, 3 x (prestep, timestep), focus, viewport, exit";
    EXPECT_EQ(log[0], "init");
    EXPECT_EQ(log[1], "viewport_open 1280 800");
    EXPECT_EQ(log[2], "focus A null");
    EXPECT_EQ(log[7], "focus B A");  // before the third step's pre-step
    EXPECT_EQ(log[10], "viewport_close");
    EXPECT_EQ(log[11], "exit");

    // Each step: pre-step at the time before the step, physics, then the
    // time-step at the time after it. The host's own clock, read inside each
    // callback, shows the physics ran in between.
    const std::vector<std::size_t> stepLines = {3, 4, 5, 6, 8, 9};
    for (std::size_t k = 0; k < stepLines.size(); ++k) {
        const auto w = words(log[stepLines[k]]);
        ASSERT_EQ(w.size(), 5u) << log[stepLines[k]];
        const int step = static_cast<int>(k / 2);
        const bool pre = k % 2 == 0;
        EXPECT_EQ(w[0], pre ? "prestep" : "timestep");
        const double simt = std::stod(w[1]);
        // Times come from an integer clock: 1e-12 s allows only the last bits of the conversion.
        EXPECT_NEAR(simt, 0.02 * (pre ? step : step + 1), 1e-12);
        EXPECT_NEAR(std::stod(w[2]), 0.02, 1e-12);
        // 1e-9 d (86 us): far below one step, far above the 7e-12 d resolution of an MJD double.
        EXPECT_NEAR(std::stod(w[3]), 51544.5 + simt / 86400, 1e-9);
        EXPECT_NEAR(std::stod(w[4]), simt, 1e-12) << "host clock inside the callback";
    }
}

TEST_F(ProbeLog, NoFocusNotificationWithoutAVessel) {
    run("modules: [ConformanceProbe]\nrun: {max_time: 0.04}\n");
    const auto log = lines();
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log[0], "init");
    EXPECT_EQ(log[1], "viewport_open 1280 800");
    EXPECT_EQ(log[2].rfind("prestep 0 ", 0), 0u) << log[2];
    EXPECT_EQ(log[7], "exit");
    for (const auto& line : log) EXPECT_NE(line.rfind("focus", 0), 0u) << line;
}

TEST_F(ProbeLog, RepeatedFocusOnTheSameVesselIsNotNotified) {
    run(kTwoVessels + "modules: [ConformanceProbe]\nscript:\n  - {at: 0, focus: A}\nrun: {max_time: 0.02}\n");
    const auto log = lines();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const auto& l) { return l.rfind("focus", 0) == 0; }), 1);
}

TEST_F(ProbeLog, DisplayCommandAndDialogThroughTheHost) {
    std::vector<std::string> messages;
    const auto result = run(kTwoVessels + R"(modules: [ConformanceProbe]
displays: {left: Probe}
status: {left: ["Alpha 1"]}
script:
  - {at: 0.1, mfd: left, button: 0}
  - {at: 0.2, command: Probe command}
  - {at: 0.3, dialog: {click: 1}}
run: {max_time: 2}
expect:
  - {mfd: left, shows: "Probe ready"}
)",
                            &messages);
    for (const auto& m : messages)
        if (m.find("not available") != std::string::npos) GTEST_SKIP() << "displays are not available: " << m;
    for (const auto& m : messages) ADD_FAILURE() << m;
    const auto log = lines();
    auto has = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); };
    EXPECT_TRUE(has("mfd_read 0 Alpha 1"));
    EXPECT_TRUE(has("mfd_open 0 400 400"));
    EXPECT_TRUE(has("mfd_button 0 0"));
    EXPECT_TRUE(has("command"));
    EXPECT_TRUE(has("dialog_init"));
    EXPECT_TRUE(has("dialog_command 1"));
    EXPECT_TRUE(has("dialog_destroy"));
    // The display closes before the module exits.
    const auto close = std::find(log.begin(), log.end(), "mfd_close 0");
    const auto exit = std::find(log.begin(), log.end(), "exit");
    EXPECT_LT(close - log.begin(), exit - log.begin());
    EXPECT_EQ(result.exitStatus(), 0);
}

TEST(ModuleLoader, RefusesNamesThatAreNotPlainWords) {
    for (const char* bad : {"", "../x", "a/b", "a.so", "a b", "Probe;rm"}) {
        EXPECT_FALSE(scenario::isValidModuleName(bad)) << bad;
        EXPECT_THROW(LoadedModule(bad, kModuleDir), std::runtime_error) << bad;
    }
    EXPECT_TRUE(scenario::isValidModuleName("Conformance_Probe2"));
}

TEST(ModuleLoader, UnknownModuleIsAnInputErrorOfTheScenario) {
    EXPECT_THROW(run("modules: [NoSuchModule]\n"), InputError);
}

}  // namespace
}  // namespace vantor
