// The vibration settings of the focused vessel's class and engine
// configuration, and how they are loaded from and saved to the settings file.
#pragma once

#include <cstdint>
#include <string>

// One noise component of an effect.
struct ShakeComponent {
    double frequency;  // Hz
    double amplitude;  // m
};

struct ShakeSettings {
    int32_t thrustEnabled;  // 0 or 1
    int32_t atmosEnabled;   // 0 or 1
    int32_t groundEnabled;  // 0 or 1
    int32_t noStaging;      // 0 or 1: one section per class whatever the thrust
    ShakeComponent thrust[2];
    ShakeComponent atmos[2];
    ShakeComponent ground[2];
    double groundMaxSpeed;  // m/s at which the ground effect is at full strength
};

// The settings the module works with.
extern ShakeSettings settings;

// Flags 0, components and speed at their defaults.
ShakeSettings DefaultSettings();

// Section of the class-wide keys (NoStagingDetection).
std::string ClassSection(const std::string& className);
// Section of the other keys: class + "_NOSTAGING", or class + "_" + the
// integer part of the maximum thrust in newtons.
std::string SettingsSection(const std::string& className, double maxThrustN, int32_t noStaging);
// Integer part of a thrust as decimal text ("0" when not a finite number).
std::string ThrustText(double thrustN);

// Loads the settings of a class at a maximum thrust; every key the file lacks,
// or holds a value that is not a number, gets its default. The file and its
// folders are created when missing.
void LoadSettingsFor(const std::string& className, double maxThrustN);
// Writes the current settings into the class's sections. False when the file
// cannot be read or written; the settings in memory stay as they are.
bool SaveSettingsFor(const std::string& className, double maxThrustN);

// The same for the current root vessel (nothing when there is none).
void LoadSettings();
bool SaveSettings();
