// The world the host interface reaches: bodies, bases, vessel classes,
// vessels, the clock and the physics. One World is current at a time; the
// vapi* functions and VESSEL methods act on it.
//
// Call order of one host step (scenario/HostStep.h runs it for the runner and the tests):
//   info = world.nextStep();              // simt, dt, mjd of the step about to run
//   modules: vpcPreStep(info.simt, info.dt, info.mjd)
//   world.step();                          // physics over dt, clock advances by dt
//   modules: vpcTimestep(world.simTime(), info.dt, world.mjd())
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "VantorAPI.h"
#include "VesselClass.h"
#include "WorldSetup.h"

namespace YAML {
class Node;
}

namespace vantor {

class WorldState;  // the implementation: bodies, vessels, physics

// A touchdown as the ground contact model saw it.
struct TouchdownEvent {
    double t = 0;  // sim time, s
    std::string vessel;
    std::string body;
    double lngDeg = 0, latDeg = 0;
    std::string base;         // nearest base, empty when none within 3 km... or the nearest at all
    int pad = 0;              // nearest pad, from 1; 0 when the base has none
    double padDistanceM = 0;  // to that pad's centre
    double verticalSpeedMps = 0;
    double horizontalSpeedMps = 0;
    double tiltDeg = 0;  // landing axis from the vertical
    bool crashed = false;
};

// Final-state figures of one vessel for the report and the expectations.
struct VesselSummary {
    std::string name;
    std::string className;
    std::string body;  // gravity reference
    bool landed = false;
    std::string base;  // base it stands at (within 3 km), else empty
    int pad = 0;       // pad from 1, 0 none
    double lngDeg = 0, latDeg = 0, altM = 0;
    VECTOR3 rM{}, vMps{};     // relative to body, global frame
    double apoapsisAltM = 0;  // +inf for an open orbit
    double periapsisAltM = 0;
    double inclinationDeg = 0;  // against the body's equator
    double massKg = 0;
    double propellantKg = 0;
    double propellantUsedKg = 0;
    double deltaVUsedMps = 0;  // integral of thrust / mass
    double pitchDeg = 0, headingDeg = 0, bankDeg = 0;
    double speedMps = 0, verticalSpeedMps = 0, groundSpeedMps = 0;
    double mainLevel = 0, hoverLevel = 0;
    double dynPressurePa = 0;
    VECTOR3 cameraOffsetM{};
    bool crashed = false;
};

// Catalogue figures of a body for `vantor list`.
struct BodyInfo {
    std::string name, parent;
    double massKg = 0, gm = 0, radiusM = 0, rotationPeriodS = 0;
    double obliquityRad = 0, thetaRad = 0, rotationAngleAtJ2000Rad = 0;  // angle at MJD 51544.5
    bool atmosphere = false;
};

struct BaseInfo {
    std::string name, body;
    double lngDeg = 0, latDeg = 0;
    std::vector<PadSpec> pads;
};

struct StepInfo {
    double simt = 0;  // s, before the step
    double dt = 0;    // s
    double mjd = 0;   // before the step
};

// Where the data files live: $VANTOR_DATA when set, else the source tree's data/.
std::filesystem::path dataDirectory();

class World {
public:
    // Loads the solar system, the built-in bases and the built-in vessel
    // classes from dataDir. Throws InputError for a broken data file.
    explicit World(const std::filesystem::path& dataDir = dataDirectory());
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The folder the data files were read from.
    const std::filesystem::path& dataDir() const { return dataDir_; }

    // The world the host interface acts on (null when none).
    static World* current();
    static void setCurrent(World* world);

    // --- catalogue --------------------------------------------------------
    std::vector<BodyInfo> bodies() const;
    std::vector<BaseInfo> bases() const;  // built-in first, then added ones
    std::vector<std::string> classNames() const;
    std::vector<VesselClass> classes() const;  // in name order
    bool hasBody(const std::string& name) const;
    bool hasClass(const std::string& name) const;
    // Parses a vessel class in the data-file schema and adds it (replacing a
    // class of the same name). Throws InputError naming file, line and key.
    void addClass(const std::string& name, const YAML::Node& node, const std::string& file);

    // --- set-up (before the first step) -----------------------------------
    void setStart(double mjd, double baseStepS);
    void dropBuiltinBases();  // scenario `builtin_bases: false`
    // Throws std::invalid_argument with a plain message (unknown body, pad ...).
    void addBase(const BaseSpec& base);
    // Throws std::invalid_argument with a plain message (unknown class or
    // body, an orbit inside the body, docking to an unknown vessel ...).
    OBJHANDLE addVessel(const VesselSpec& spec);
    void setFocus(OBJHANDLE vessel);
    OBJHANDLE focus() const;

    // --- clock --------------------------------------------------------------
    int64_t simTimeNs() const;  // integer clock; simTime() derives from it
    double simTime() const;
    double mjd() const;
    double baseStep() const;
    double timeAcceleration() const;
    void setTimeAcceleration(double warp);  // clamped to [0.1, 100000]
    StepInfo nextStep() const;

    // --- physics --------------------------------------------------------------
    // Advances every vessel and the clock by one step of base step x warp.
    void step();

    // --- results ----------------------------------------------------------------
    const std::vector<TouchdownEvent>& events() const;
    VesselSummary summarize(OBJHANDLE vessel) const;
    // Empty while every vessel's state holds finite numbers; else names the
    // first vessel and figure that does not ("Eagle: velocity").
    std::string nonFiniteState() const;
    std::vector<OBJHANDLE> vessels() const;
    OBJHANDLE findVessel(const std::string& name) const;

    WorldState& state();
    const WorldState& state() const;

private:
    std::filesystem::path dataDir_;
    std::unique_ptr<WorldState> state_;
};

}  // namespace vantor
