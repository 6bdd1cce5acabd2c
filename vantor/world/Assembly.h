// Rigid assemblies of docked and attached vessels: joint geometry and the
// summed mass, inertia, thrust and torque that act on the assembly's root.
#pragma once

#include <vector>

#include "WorldState.h"

namespace vantor {

// Pose of vessel B in vessel A's frame when B's port b meets A's port a
// (ports face each other, their rot vectors agree).
void jointPose(const PortSpec& a, const PortSpec& b, VECTOR3& offsetA, Quat& attA);

// Loads, fixed over one step, in the root's frame.
struct AssemblyLoads {
    std::vector<Vessel*> members;    // root first
    std::vector<double> mdotKgps;    // per member
    std::vector<VECTOR3> forceRoot;  // per member, N, root frame
    VECTOR3 forceRootN{};            // sum
    VECTOR3 torqueRootNm{};          // sum of F x r about the root's centre
    double mdotTotalKgps = 0;
    double massKg = 0;
    MATRIX3 inertiaRoot{};  // kg m^2 about the root's centre
    double dragAreaM2 = 0;
    bool thrusting() const { return mdotTotalKgps > 0; }
};

std::vector<Vessel*> assemblyMembers(const WorldState& w, Vessel& root);
AssemblyLoads assemblyLoads(const WorldState& w, Vessel& root);
// Recomputes the thrust terms of the loads (after a tank ran dry).
void computeThrust(AssemblyLoads& loads);

}  // namespace vantor
