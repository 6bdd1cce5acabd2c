#include "ShakeSettings.h"

#include <boost/lexical_cast.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "ConfigFile.h"
#include "ShakeEffect.h"
#include "VantorAPI.h"

ShakeSettings settings = DefaultSettings();

namespace {

// Keys of the per-section settings, in the order they are read and written.
enum class Field { Flag, Double };
struct SettingKey {
    const char* key;
    Field kind;
    int32_t ShakeSettings::*flag;
    double* (*slot)(ShakeSettings&);
};

double* ThrustFrequency1(ShakeSettings& s) { return &s.thrust[0].frequency; }
double* ThrustAmplitude1(ShakeSettings& s) { return &s.thrust[0].amplitude; }
double* ThrustFrequency2(ShakeSettings& s) { return &s.thrust[1].frequency; }
double* ThrustAmplitude2(ShakeSettings& s) { return &s.thrust[1].amplitude; }
double* AtmosFrequency1(ShakeSettings& s) { return &s.atmos[0].frequency; }
double* AtmosAmplitude1(ShakeSettings& s) { return &s.atmos[0].amplitude; }
double* AtmosFrequency2(ShakeSettings& s) { return &s.atmos[1].frequency; }
double* AtmosAmplitude2(ShakeSettings& s) { return &s.atmos[1].amplitude; }
double* GroundFrequency1(ShakeSettings& s) { return &s.ground[0].frequency; }
double* GroundAmplitude1(ShakeSettings& s) { return &s.ground[0].amplitude; }
double* GroundFrequency2(ShakeSettings& s) { return &s.ground[1].frequency; }
double* GroundAmplitude2(ShakeSettings& s) { return &s.ground[1].amplitude; }
double* GroundMaxSpeed(ShakeSettings& s) { return &s.groundMaxSpeed; }

const SettingKey kSectionKeys[] = {
    {"ThrustEffectEnabled", Field::Flag, &ShakeSettings::thrustEnabled, nullptr},
    {"ThrustFrequency1", Field::Double, nullptr, ThrustFrequency1},
    {"ThrustAmplitude1", Field::Double, nullptr, ThrustAmplitude1},
    {"ThrustFrequency2", Field::Double, nullptr, ThrustFrequency2},
    {"ThrustAmplitude2", Field::Double, nullptr, ThrustAmplitude2},
    {"AtmosEffectEnabled", Field::Flag, &ShakeSettings::atmosEnabled, nullptr},
    {"AtmosFrequency1", Field::Double, nullptr, AtmosFrequency1},
    {"AtmosAmplitude1", Field::Double, nullptr, AtmosAmplitude1},
    {"AtmosFrequency2", Field::Double, nullptr, AtmosFrequency2},
    {"AtmosAmplitude2", Field::Double, nullptr, AtmosAmplitude2},
    {"GroundEffectEnabled", Field::Flag, &ShakeSettings::groundEnabled, nullptr},
    {"GroundFrequency1", Field::Double, nullptr, GroundFrequency1},
    {"GroundAmplitude1", Field::Double, nullptr, GroundAmplitude1},
    {"GroundFrequency2", Field::Double, nullptr, GroundFrequency2},
    {"GroundAmplitude2", Field::Double, nullptr, GroundAmplitude2},
    {"GroundMaxSpeed", Field::Double, nullptr, GroundMaxSpeed},
};

const char* const kNoStagingKey = "NoStagingDetection";

// The shortest text that reads back to the same double, independent of the
// locale.
std::string FormatDouble(double value) {
    char text[64];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

// A 0/1 flag from its text; anything that is not an integer gives the fallback.
int32_t ParseFlag(const std::optional<std::string>& text, int32_t fallback) {
    if (!text) return fallback;
    try {
        return boost::lexical_cast<int32_t>(*text) != 0 ? 1 : 0;
    } catch (const boost::bad_lexical_cast&) {
        return fallback;
    }
}

// A finite number from its text; anything else gives the fallback.
double ParseDouble(const std::optional<std::string>& text, double fallback) {
    if (!text) return fallback;
    try {
        const double value = boost::lexical_cast<double>(*text);
        return std::isfinite(value) ? value : fallback;
    } catch (const boost::bad_lexical_cast&) {
        return fallback;
    }
}

// Stores a setting unless the file already says the same: a key whose text
// reads as the value (the fallback standing in for a text that is no number,
// as when loading) keeps its line as it is. False when nothing changed.
bool StoreFlag(ConfigFile& file, const std::string& section, const char* key, int32_t value, int32_t fallback) {
    const std::optional<std::string> text = FindValue(file, section, key);
    if (text && ParseFlag(text, fallback) == value) return false;
    return PutValue(file, section, key, std::to_string(value));
}

bool StoreDouble(ConfigFile& file, const std::string& section, const char* key, double value, double fallback) {
    const std::optional<std::string> text = FindValue(file, section, key);
    if (text && ParseDouble(text, fallback) == value) return false;
    return PutValue(file, section, key, FormatDouble(value));
}

// The class name as the vessel reports it, or empty.
std::string ClassNameOf(const VESSEL* vessel) {
    const char* name = vessel->GetClassNameA();
    return name ? std::string(name) : std::string();
}

}  // namespace

ShakeSettings DefaultSettings() {
    ShakeSettings s{};
    s.thrustEnabled = 0;
    s.atmosEnabled = 0;
    s.groundEnabled = 0;
    s.noStaging = 0;
    s.thrust[0] = {50, 0.001};
    s.thrust[1] = {10, 0.004};
    s.atmos[0] = {100, 0.001};
    s.atmos[1] = {50, 0.003};
    s.ground[0] = {100, 0.001};
    s.ground[1] = {50, 0.003};
    s.groundMaxSpeed = 100;
    return s;
}

std::string ClassSection(const std::string& className) {
    // A "]" or a line break would end the header line early; blanks at the
    // ends would be trimmed away when the file is read back.
    std::string section;
    for (const char c : className) {
        const unsigned char u = static_cast<unsigned char>(c);
        section += (c == ']' || u < 0x20 || u == 0x7F) ? '_' : c;
    }
    const std::string::size_type first = section.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return section.substr(first, section.find_last_not_of(' ') - first + 1);
}

std::string ThrustText(double thrustN) {
    if (!std::isfinite(thrustN)) return "0";
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", std::trunc(thrustN) + 0.0);
    return text;
}

std::string SettingsSection(const std::string& className, double maxThrustN, int32_t noStaging) {
    if (noStaging == 1) return ClassSection(className) + "_NOSTAGING";
    return ClassSection(className) + "_" + ThrustText(maxThrustN);
}

void LoadSettingsFor(const std::string& className, double maxThrustN) {
    EnsureConfigFile();
    const ConfigFile file = ReadConfigFile().value_or(ConfigFile{});
    ShakeSettings defaults = DefaultSettings();

    settings.noStaging = ParseFlag(FindValue(file, ClassSection(className), kNoStagingKey), defaults.noStaging);
    const std::string section = SettingsSection(className, maxThrustN, settings.noStaging);
    for (const SettingKey& k : kSectionKeys) {
        const std::optional<std::string> text = FindValue(file, section, k.key);
        if (k.kind == Field::Flag)
            settings.*k.flag = ParseFlag(text, defaults.*k.flag);
        else
            *k.slot(settings) = ParseDouble(text, *k.slot(defaults));
    }
}

bool SaveSettingsFor(const std::string& className, double maxThrustN) {
    if (!EnsureConfigFile()) return false;
    std::optional<ConfigFile> file = ReadConfigFile();
    if (!file) return false;

    // Only values that differ from what the file says are written, and only
    // missing keys are added: every other line stays as it is.
    ShakeSettings defaults = DefaultSettings();
    bool changed = StoreFlag(*file, ClassSection(className), kNoStagingKey, settings.noStaging, defaults.noStaging);
    const std::string section = SettingsSection(className, maxThrustN, settings.noStaging);
    for (const SettingKey& k : kSectionKeys) {
        if (k.kind == Field::Flag)
            changed = StoreFlag(*file, section, k.key, settings.*k.flag, defaults.*k.flag) || changed;
        else
            changed = StoreDouble(*file, section, k.key, *k.slot(settings), *k.slot(defaults)) || changed;
    }
    return !changed || WriteConfigFile(*file);
}

void LoadSettings() {
    if (!rootVessel) return;
    LoadSettingsFor(ClassNameOf(rootVessel), MaxThrust(rootVessel));
}

bool SaveSettings() {
    if (!rootVessel) return false;
    return SaveSettingsFor(ClassNameOf(rootVessel), MaxThrust(rootVessel));
}
