// The implementation behind World: the catalogue, the vessels, the clock and
// the physics entry points (each defined in its own file).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Body.h"
#include "Gravity.h"
#include "PerturbedCoast.h"
#include "Vessel.h"
#include "World.h"

namespace vantor {

class WorldState {
public:
    // Catalogue.
    std::vector<std::unique_ptr<Body>> bodies;  // the root (Sun) first
    std::vector<std::unique_ptr<Base>> bases;   // built-in first, then added ones
    std::map<std::string, VesselClass> classes;
    std::vector<std::unique_ptr<Vessel>> vessels;
    std::unordered_set<const VantorObject*> live;  // every valid handle
    Vessel* focus = nullptr;

    // Clock: an integer count of nanoseconds since the scenario started.
    int64_t simNs = 0;
    double startMjd = 51544.5;
    double baseStepS = 0.02;
    double warp = 1.0;
    uint64_t steps = 0;

    std::vector<TouchdownEvent> events;

    // Gravity: under the n-body model the perturbing field, and each
    // coasting vessel's integration of its deviation from the conic.
    GravityModel gravity = GravityModel::TwoBody;
    std::unique_ptr<GravityField> gravityField;  // null under the two-body model
    std::unordered_map<const Vessel*, std::unique_ptr<PerturbedCoast>> coasts;

    // --- lookups (null when unknown) ---
    Body* body(const std::string& name) const;
    Base* base(const std::string& name) const;
    Vessel* vessel(const std::string& name) const;
    Body* asBody(const void* handle) const;
    Base* asBase(const void* handle) const;
    Vessel* asVessel(const void* handle) const;

    // --- time ---
    double simTime() const { return static_cast<double>(simNs) * 1e-9; }
    int64_t stepNs() const;
    // Seconds since MJD 51544.5 at sim time t.
    double j2000Seconds(double simt) const { return (startMjd - 51544.5) * 86400.0 + simt; }

    // --- ephemeris (global frame, metres from the root body) ---
    VECTOR3 bodyGlobalPos(const Body* b, double simt) const;
    VECTOR3 bodyGlobalVel(const Body* b, double simt) const;
    MATRIX3 bodyRotation(const Body* b, double simt) const { return b->rotationMatrix(j2000Seconds(simt)); }

    VECTOR3 globalPos(const VantorObject* o) const;  // now
    VECTOR3 globalVel(const VantorObject* o) const;

    // --- physics (Flight.cpp, Ground.cpp, Assembly.cpp) ---
    void advance(double dtS);                  // one host step of every vessel
    void updateMembers(Vessel& root);          // members' state from the root's
    void placeLanded(Vessel& v, double simt);  // state of a landed root from its body-frame place
    void updatePadStatus();
    void updateGravityRef(Vessel& root, double simt);

    // Surface-relative figures of a vessel now.
    VECTOR3 airspeedGlobal(const Vessel& v) const;  // velocity relative to the rotating body
    double density(const Vessel& v) const;          // kg/m^3 at the vessel
    // Nearest base of the body to a surface point within maxDistanceM; pad
    // index (from 0) within the pad radius or nearest pad in padNearest.
    Base* nearestBase(const Body* b, double lngRad, double latRad, double maxDistanceM, int* padNearest,
                      double* padDistanceM) const;
};

// Attitude helpers (Attitude.cpp).
struct AttitudeAngles {
    double pitchRad = 0, headingRad = 0, bankRad = 0;
};
AttitudeAngles attitudeAngles(const MATRIX3& vesselToGlobal, const Horizon& h);
// Vessel-to-global rotation for pitch, heading and bank on the local horizon.
MATRIX3 attitudeFromAngles(const Horizon& h, double pitchRad, double headingRad, double bankRad);
// Standing on its landing axis, nose (or top for a tail-sitter) toward heading.
MATRIX3 standingAttitude(const Horizon& h, char landingAxis, double headingRad);

}  // namespace vantor
