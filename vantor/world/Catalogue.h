// Data files of the world: solar system, bases, vessel classes.
#pragma once

#include <filesystem>

#include "WorldState.h"

namespace vantor {

// Gravitational constant the bodies' masses are derived with (mass = gm / G);
// the modules compute gm back as G times vapiGetMass with this same value.
constexpr double kGravitationalConstant = 6.67259e-11;

void loadSolarSystem(WorldState& w, const std::filesystem::path& path);
void loadBases(WorldState& w, const std::filesystem::path& path);
void loadClasses(WorldState& w, const std::filesystem::path& dir);
// Throws std::invalid_argument with a plain message.
void addBaseTo(WorldState& w, const BaseSpec& spec, bool builtin);

}  // namespace vantor
