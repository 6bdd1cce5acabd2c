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
    // Given instead of a: a = the body's mean radius + alt. Last, so that
    // brace-initialised elements keep their order.
    std::optional<double> altM{};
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

// An orbit that passes over a base (or one of its pads) after a lead angle
// or a time, on an ascending or descending pass. Its shape is given by the
// altitude over the base, or by the periapsis altitude with the
// eccentricity or the hyperbolic excess speed.
struct OverBasePlacement {
    std::string base;
    int pad = 0;                   // 0: the base's own position
    std::optional<double> altM{};  // altitude over the base
    std::optional<double> periapsisAltM{};
    std::optional<double> e{};        // default 0
    std::optional<double> vInfMps{};  // excess speed of an approach
    double taAtBaseDeg = 0;           // true anomaly over the base
    double iDeg = 0;
    bool ascending = true;
    std::optional<double> leadDeg{};  // angle along the orbit to the base
    std::optional<double> timeS{};    // or time to the base
};

using Placement = std::variant<OrbitPlacement, StatePlacement, SurfacePlacement, LandedAtBase, LandedAtPoint,
                               DockedPlacement, AttachedPlacement, OverBasePlacement>;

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
