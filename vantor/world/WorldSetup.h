// What a scenario asks the world to hold: bases and vessels with their
// placements. Degrees and kilometres never pass this point: the fields say
// their unit in their names, and the world converts to SI radians.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VantorTypes.h"

namespace vantor {

struct PadSpec {
    double lngDeg = 0;
    double latDeg = 0;
    double radiusM = 20;
};

struct BaseSpec {
    std::string name;
    std::string body;
    double lngDeg = 0;
    double latDeg = 0;
    std::vector<PadSpec> pads;
};

// Keplerian elements in the body's equatorial frame (rotation angle 0).
struct OrbitPlacement {
    std::string body;
    double aM = 0;
    double e = 0;
    double iDeg = 0;
    double lanDeg = 0;
    double aopDeg = 0;
    double taDeg = 0;
};

// Position and velocity relative to the body, global frame.
struct StatePlacement {
    std::string body;
    VECTOR3 rM{};
    VECTOR3 vMps{};
};

// At rest relative to the rotating surface, at an altitude.
struct SurfacePlacement {
    std::string body;
    double lngDeg = 0;
    double latDeg = 0;
    double altM = 0;
    double headingDeg = 0;
};

// Standing on a pad (pad counts from 1; 0 means the base's own position).
struct LandedAtBase {
    std::string base;
    int pad = 0;
    double headingDeg = 0;
};

struct LandedAtPoint {
    std::string body;
    double lngDeg = 0;
    double latDeg = 0;
    double headingDeg = 0;
};

struct DockedPlacement {
    std::string to;
    int port = 0;       // own docking port
    int theirPort = 0;  // port of the vessel docked to
};

struct AttachedPlacement {
    std::string to;  // parent vessel
    int point = 0;   // parent's to-child attachment point
};

using Placement = std::variant<OrbitPlacement, StatePlacement, SurfacePlacement, LandedAtBase, LandedAtPoint,
                               DockedPlacement, AttachedPlacement>;

struct AttitudeSpec {
    double pitchDeg = 0;
    double headingDeg = 0;
    double bankDeg = 0;
};

struct VesselSpec {
    std::string name;
    std::string className;
    double propellantFraction = 1.0;  // 0 ... 1 of the tank
    Placement placement;
    std::optional<AttitudeSpec> attitude;
};

}  // namespace vantor
