// QuavixMod's settings file: the input is the file. Loading the settings of a
// class, saving them unchanged (OK in the dialog without an edit) and loading
// again must give the same settings; saving again must write the same file;
// and every line that holds no setting of the module stays as it was, in order.
#include <unistd.h>

#include <cstring>
#include <string>

#include "ConfigFile.h"
#include "FuzzSupport.h"
#include "ShakeSettings.h"

using namespace vantor::fuzz;

namespace {

const char* const kClass = "glider";
constexpr double kMaxThrustN = 32000;

const char* const kSettingKeys[] = {
    "NoStagingDetection", "ThrustEffectEnabled", "ThrustFrequency1", "ThrustAmplitude1", "ThrustFrequency2",
    "ThrustAmplitude2",   "AtmosEffectEnabled",  "AtmosFrequency1",  "AtmosAmplitude1",  "AtmosFrequency2",
    "AtmosAmplitude2",    "GroundEffectEnabled", "GroundFrequency1", "GroundAmplitude1", "GroundFrequency2",
    "GroundAmplitude2",   "GroundMaxSpeed"};

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A key=value line of one of the module's keys: saving may rewrite its value.
bool holdsSetting(const std::string& line) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) return false;
    const std::string key = trimmed(line.substr(0, equals));
    for (const char* k : kSettingKeys)
        if (key == k) return true;
    return false;
}

bool sameComponent(const ShakeComponent& a, const ShakeComponent& b) {
    return std::memcmp(&a.frequency, &b.frequency, sizeof(double)) == 0 &&
           std::memcmp(&a.amplitude, &b.amplitude, sizeof(double)) == 0;
}

bool sameSettings(const ShakeSettings& a, const ShakeSettings& b) {
    for (int k = 0; k < 2; ++k)
        if (!sameComponent(a.thrust[k], b.thrust[k]) || !sameComponent(a.atmos[k], b.atmos[k]) ||
            !sameComponent(a.ground[k], b.ground[k]))
            return false;
    return a.thrustEnabled == b.thrustEnabled && a.atmosEnabled == b.atmosEnabled &&
           a.groundEnabled == b.groundEnabled && a.noStaging == b.noStaging &&
           std::memcmp(&a.groundMaxSpeed, &b.groundMaxSpeed, sizeof(double)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The module keeps its file under the working directory.
    if (chdir(workDir().c_str()) != 0) fail("cannot enter " + workDir().string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string before(reinterpret_cast<const char*>(data), size);
    if (!EnsureConfigFile()) fail("cannot make the settings folder");
    writeFile(ConfigFilePath().string(), before);

    LoadSettingsFor(kClass, kMaxThrustN);
    const ShakeSettings loaded = settings;
    FUZZ_CHECK(SaveSettingsFor(kClass, kMaxThrustN), "saving a readable file");
    const std::string after = readFile(ConfigFilePath().string());

    settings = DefaultSettings();
    LoadSettingsFor(kClass, kMaxThrustN);
    FUZZ_CHECK(sameSettings(settings, loaded), "settings read back after a save differ from those saved");

    FUZZ_CHECK(SaveSettingsFor(kClass, kMaxThrustN), "saving a file it wrote itself");
    FUZZ_CHECK(readFile(ConfigFilePath().string()) == after, "a second save of the same settings changed the file");

    // Every line without a setting of the module is kept, in order.
    const auto kept = splitLines(after);
    std::size_t at = 0;
    for (const std::string& line : splitLines(before)) {
        if (holdsSetting(line)) continue;
        while (at < kept.size() && kept[at] != line) ++at;
        FUZZ_CHECK(at < kept.size(), "the line \"" + line + "\" was lost or changed on save");
        ++at;
    }
    return 0;
}
