// A vessel class: mass, tank, inertia, engines and thrusters, docking ports
// and attachment points, parsed from the data-file schema.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "VantorTypes.h"

namespace YAML {
class Node;
}

namespace vantor {

struct ThrusterSpec {
    VECTOR3 posVessel{};  // m
    VECTOR3 dirVessel{};  // unit thrust direction
    double maxN = 0;
    double ispMps = 0;
    uint32_t groups = 0;  // bit g set: member of thruster group g
};

struct PortSpec {
    VECTOR3 posVessel{}, dirVessel{0, 1, 0}, rotVessel{0, 0, 1};
};

struct VesselClass {
    std::string name;
    double dryMassKg = 1000;
    double propellantMaxKg = 0;
    VECTOR3 pmiM2{1, 1, 1};
    double sizeM = 1;
    double cogElevM = 1;
    double ispMps = 3000;
    char landingAxis = 'y';  // 'y' hover side down, 'z' tail-sitter
    double crashVerticalMps = 3, crashHorizontalMps = 2, crashTiltDeg = 20;
    VECTOR3 cameraVessel{0, 0, 0};
    double dragAreaM2 = 0;      // Cd * A
    double frictionMps2 = 0.5;  // ground roll deceleration
    std::vector<ThrusterSpec> thrusters;
    std::vector<PortSpec> docks;
    std::vector<PortSpec> attachToParent, attachToChild;
};

// Parses one class; throws InputError naming the file, line and key.
VesselClass parseVesselClass(const std::string& name, const YAML::Node& node, const std::string& file);

// Thruster group number of a data-file name ("main", "rot+x" ...), -1 if unknown.
int thrusterGroupByName(const std::string& name);

}  // namespace vantor
