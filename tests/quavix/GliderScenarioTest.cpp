// The runway scenario under tests/flight run through the host's runner with
// the built module: the dialog switches the thrust effect on and saves it,
// and under full thrust the cockpit camera moves within the amplitudes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TempDirFixture.h"
#include "scenario/Runner.h"
#include "scenario/Scenario.h"

namespace {

using ::testing::HasSubstr;

const std::filesystem::path kScenario =
    std::filesystem::path(VANTOR_TEST_DATA_DIR) / "flight/quavix_glider_runway.yaml";
const std::filesystem::path kModuleDir = VANTOR_TEST_MODULE_DIR;

// Camera offset of the glider class, m.
const double kBaseX = 0, kBaseY = 1.3, kBaseZ = 6.0;
// Default thrust amplitudes 0.001 m + 0.004 m: no axis moves further, since
// |noise| <= 1 and the thrust strength is at most 1. The telemetry prints
// shortest round-trip decimals, so only the subtraction rounds (1e-12).
const double kAmplitudeBound = 0.001 + 0.004 + 1e-12;

std::vector<std::string> SplitCsv(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, ',')) fields.push_back(field);
    return fields;
}

struct Sample {
    double t, mainLevel, x, y, z;
};

std::vector<Sample> ReadTelemetry(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    std::map<std::string, std::size_t> column;
    const std::vector<std::string> header = SplitCsv(line);
    for (std::size_t i = 0; i < header.size(); ++i) column[header[i]] = i;
    std::vector<Sample> samples;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = SplitCsv(line);
        if (f.size() != header.size() || f[column["vessel"]] != "Kestrel") continue;
        samples.push_back({std::stod(f[column["t"]]), std::stod(f[column["main_level"]]),
                           std::stod(f[column["camera_x"]]), std::stod(f[column["camera_y"]]),
                           std::stod(f[column["camera_z"]])});
    }
    return samples;
}

class GliderScenarioTest : public TempDirFixture {};

TEST_F(GliderScenarioTest, ThrustShakesTheCockpitWithinTheAmplitudes) {
    if (!std::filesystem::exists(kModuleDir / "QuavixMod.so")) GTEST_SKIP() << "QuavixMod.so not built";

    vantor::scenario::RunOptions options;
    options.modulesDir = kModuleDir;
    options.telemetryPath = "telemetry.csv";
    options.telemetryEverySeconds = 0.02;
    std::vector<std::string> messages;
    options.onMessage = [&messages](const std::string& line) { messages.push_back(line); };

    const auto result = vantor::scenario::runScenario(vantor::scenario::loadScenario(kScenario), options);
    EXPECT_TRUE(result.allPassed());
    EXPECT_THAT(messages, ::testing::IsEmpty());  // every script action was accepted

    // OK saved the thrust effect for the glider class.
    const std::string config = ReadConfigText();
    EXPECT_THAT(config, HasSubstr(" [glider]\n NoStagingDetection=0\n [glider_"));
    EXPECT_THAT(config, HasSubstr(" ThrustEffectEnabled=1\n"));

    const std::vector<Sample> samples = ReadTelemetry("telemetry.csv");
    ASSERT_GT(samples.size(), 300u);
    double largest[3] = {0, 0, 0};
    int moves[3] = {0, 0, 0};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        if (s.mainLevel == 0) {
            // No thrust yet: the camera is the class's own.
            EXPECT_EQ(s.x, kBaseX) << s.t;
            EXPECT_EQ(s.y, kBaseY) << s.t;
            EXPECT_EQ(s.z, kBaseZ) << s.t;
            continue;
        }
        EXPECT_LE(std::fabs(s.x - kBaseX), kAmplitudeBound) << s.t;
        EXPECT_LE(std::fabs(s.y - kBaseY), kAmplitudeBound) << s.t;
        EXPECT_LE(std::fabs(s.z - kBaseZ), kAmplitudeBound) << s.t;
        const double offset[3] = {s.x - kBaseX, s.y - kBaseY, s.z - kBaseZ};
        const Sample& before = samples[i > 0 ? i - 1 : 0];
        const bool moved[3] = {s.x != before.x, s.y != before.y, s.z != before.z};
        for (int axis = 0; axis < 3; ++axis) {
            largest[axis] = std::fmax(largest[axis], std::fabs(offset[axis]));
            if (moved[axis]) ++moves[axis];
        }
    }
    // It does shake, on every axis: a good part of a millimetre, changing
    // at nearly every sample of the 4 s (200 samples) under thrust.
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_GT(largest[axis], 0.0005) << "axis " << axis;
        EXPECT_GT(moves[axis], 150) << "axis " << axis;
    }
}

}  // namespace
