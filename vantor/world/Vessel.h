// A vessel of the running world: its class, tank, thrusters with their
// levels, joints, and its state (in flight or landed).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Body.h"
#include "Geometry.h"
#include "Objects.h"
#include "VantorAPI.h"
#include "VesselClass.h"

namespace vantor {
struct Vessel;
}

// Handle targets of the host interface (THRUSTER_HANDLE, THGROUP_HANDLE,
// DOCKHANDLE, ATTACHMENTHANDLE). They live inside their vessel.
struct VantorThruster {
    vantor::ThrusterSpec spec;
    double level = 0;  // 0 ... 1
};

struct VantorThrusterGroup {
    std::vector<int> thrusters;  // indices into the vessel's thrusters
};

struct VantorDock {
    vantor::PortSpec spec;
    vantor::Vessel* other = nullptr;  // vessel docked here
};

struct VantorAttachment {
    vantor::PortSpec spec;
    bool toParent = false;
    vantor::Vessel* other = nullptr;  // parent (toParent) or child
};

namespace vantor {

struct Vessel : VantorObject {
    Vessel() : VantorObject(ObjectKind::Vessel) {}

    std::string name;
    int index = 0;
    VesselClass cls;
    std::unique_ptr<VESSEL> iface;  // the interface the modules get

    double propellantKg = 0;
    std::vector<VantorThruster> thrusters;
    std::array<VantorThrusterGroup, THGROUP_COUNT> groups;
    std::vector<VantorDock> docks;
    std::vector<VantorAttachment> attachParent, attachChild;
    VECTOR3 cameraVessel{};
    unsigned navmodes = 0;     // bit n: navigation mode n active (NavModes.h)
    double holdAltitudeM = 0;  // target of hold altitude, m above the mean radius

    // Rigid assemblies (docked or attached vessels): the root carries the
    // state; a member sits at offsetRoot with attitude attRoot in the root's frame.
    Vessel* root = nullptr;  // null: this vessel is a root
    VECTOR3 offsetRoot{};
    Quat attRoot{};

    // State (the member's own, derived from its root after every step).
    Body* ref = nullptr;    // gravity reference
    VECTOR3 rM{}, vMps{};   // relative to ref, global orientation
    Quat att{};             // vessel frame to global
    VECTOR3 omegaVessel{};  // host convention: du/dt = u x omega

    // Landed: fixed in the body frame (the root only).
    bool landed = false;
    double landLngRad = 0, landLatRad = 0;
    Quat attBody{};                                // vessel frame to body frame while landed
    double groundEastMps = 0, groundNorthMps = 0;  // rolling speed over the surface
    bool crashed = false;

    // Accounting.
    double propellantUsedKg = 0;
    double deltaVUsedMps = 0;

    double massKg() const { return cls.dryMassKg + propellantKg; }
    bool isRoot() const { return root == nullptr; }
    Vessel* rootOrSelf() { return root ? root : this; }
    const Vessel* rootOrSelf() const { return root ? root : this; }
};

}  // namespace vantor
