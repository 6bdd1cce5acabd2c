// Constants of the autopilot module.
#pragma once

constexpr double PI = 3.14159265358979;
constexpr double RAD = PI / 180.0;
constexpr double DEG = 180.0 / PI;
constexpr double GRAVITY_CONSTANT = 6.67259e-11;  // m^3 / (kg s^2)

// Registry slots: the vessels the module serves at once.
constexpr int SLOT_COUNT = 16;
