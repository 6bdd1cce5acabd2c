// `vantor list`: the catalogue of bodies, bases, vessel classes and modules,
// as text or as JSON.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>

#include "World.h"

namespace vantor::cli {

// The catalogue as one JSON object (the keys of `vantor list --json`).
nlohmann::json catalogueJson(const World& world, const std::filesystem::path& modulesDir);

// The same catalogue as the plain listing.
void printCatalogue(const nlohmann::json& catalogue);

}  // namespace vantor::cli
