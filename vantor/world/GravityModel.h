// The world's gravity models. Two-body: a vessel feels its gravity reference
// as a point mass, nothing else. N-body: the same plus the pull of every
// other body of the solar system and the reference body's J2 (Gravity.h).
#pragma once

#include <optional>
#include <string_view>

namespace vantor {

enum class GravityModel { TwoBody, NBody };

// "two-body", "n-body": the names scenarios use.
std::string_view gravityModelName(GravityModel model);
std::optional<GravityModel> gravityModelFromName(std::string_view name);

}  // namespace vantor
