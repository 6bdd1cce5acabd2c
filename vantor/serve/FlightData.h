// What the cockpit page shows of the vessels beside the displays: each
// vessel's state, the focus vessel's path for the map (plan view over its
// body and ground track) and the samples of the live plots.
#pragma once

#include <nlohmann/json.hpp>

#include "World.h"

namespace vantor::serve {

// Every vessel: name, class, body, landed, lng/lat (deg), alt, speeds,
// attitude (deg), mass, propellant, delta-v used and left, engine levels,
// navigation modes on.
nlohmann::json vesselsJson(const World& world);

// The focus vessel's body and path:
//   body {name, radius}, bases [{name, lng, lat, pads [[lng, lat]...]}] of that body,
//   plan: orbit points [[x, y]...] (m) in the orbit plane, x toward the vessel now,
//         vessels [{name, x, y, focus}] projected onto that plane,
//   track: [[t, lng, lat]...] ahead of the vessel (deg, s from now),
//   impact: {t, lng, lat} when the path meets the ground, else null.
// Null when there is no focus vessel.
nlohmann::json mapJson(const World& world);

// One plot sample of the focus vessel: t, alt, vertical and horizontal
// speed, propellant, delta-v left. Null when there is no focus vessel.
nlohmann::json plotSample(const World& world);

// Where a coasting path from (r, v) about a body of radius R meets the ground:
// seconds from now, or a negative number when it does not within horizonS.
// r and v relative to the body, global frame.
double impactTime(const VECTOR3& rM, const VECTOR3& vMps, double gm, double radiusM, double horizonS);

}  // namespace vantor::serve
