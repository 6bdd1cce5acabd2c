/*
 * Builds the world from its data files, answers lookups on it and moves it forward one host step
 * at a time. World is a thin layer over a single WorldState, which owns the bodies, bases, classes
 * and vessels; the catalogue methods return copies, while handles point at objects that stay owned
 * here. A handle is checked against the live set before it is cast. Global positions and
 * velocities are summed up the chain of parent bodies, and bases and vessels add their own offset.
 * step() advances an integer nanosecond clock, from which simulation time and MJD are derived.
 */
#include "World.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "Catalogue.h"
#include "NavModes.h"
#include "WorldState.h"

namespace vantor {

namespace {
// Not an owner. The destructor of the world it points to resets it, so it does not outlive that
// world.
World* currentWorld = nullptr;
}

std::filesystem::path dataDirectory() {
    // An empty VANTOR_DATA counts as unset and falls through to the compiled-in path.
    if (const char* env = std::getenv("VANTOR_DATA"); env && *env) return env;
    return VANTOR_SOURCE_DATA_DIR;
}

// --- WorldState lookups ---------------------------------------------------

Body* WorldState::body(const std::string& name) const {
    for (const auto& b : bodies) {
        if (b->name == name) return b.get();
    }
    return nullptr;
}

Base* WorldState::base(const std::string& name) const {
    for (const auto& b : bases) {
        if (b->name == name) return b.get();
    }
    return nullptr;
}

Vessel* WorldState::vessel(const std::string& name) const {
    for (const auto& v : vessels) {
        if (v->name == name) return v.get();
    }
    return nullptr;
}

Body* WorldState::asBody(const void* h) const {
    auto* o = static_cast<const VantorObject*>(h);
    // The order of the tests matters: the set is searched by address alone, and kind is read only
    // once the object is known to exist. A stale handle therefore yields null without being
    // dereferenced.
    if (!o || !live.count(o) || o->kind != ObjectKind::Body) return nullptr;
    return const_cast<Body*>(static_cast<const Body*>(o));
}

Base* WorldState::asBase(const void* h) const {
    auto* o = static_cast<const VantorObject*>(h);
    if (!o || !live.count(o) || o->kind != ObjectKind::Base) return nullptr;
    return const_cast<Base*>(static_cast<const Base*>(o));
}

Vessel* WorldState::asVessel(const void* h) const {
    auto* o = static_cast<const VantorObject*>(h);
    if (!o || !live.count(o) || o->kind != ObjectKind::Vessel) return nullptr;
    return const_cast<Vessel*>(static_cast<const Vessel*>(o));
}

int64_t WorldState::stepNs() const {
    // Rounds to whole nanoseconds: 0.02 s at warp 10 gives 200,000,000. The largest values
    // setStart and setTimeAcceleration accept, 10 s and 100000, give 1e15, which a double still
    // holds exactly. The floor of 1 below keeps the clock moving when the product rounds to 0.
    const double ns = std::llround(baseStepS * warp * 1e9);
    return ns < 1 ? 1 : static_cast<int64_t>(ns);
}

VECTOR3 WorldState::bodyGlobalPos(const Body* b, double simt) const {
    VECTOR3 p{0, 0, 0};
    const double t = j2000Seconds(simt);
    // Each body's state is relative to its parent, so a moon adds its own offset and then its
    // planet's. The loop ends at the root, which has no parent and is the origin; a null body also
    // gives zero. Every link uses the same instant t.
    for (; b && b->parent; b = b->parent) p += b->stateAboutParent(t).rM;
    return p;
}

VECTOR3 WorldState::bodyGlobalVel(const Body* b, double simt) const {
    VECTOR3 v{0, 0, 0};
    const double t = j2000Seconds(simt);
    for (; b && b->parent; b = b->parent) v += b->stateAboutParent(t).vMps;
    return v;
}

VECTOR3 WorldState::globalPos(const VantorObject* o) const {
    const double t = simTime();
    if (auto* b = asBody(o)) return bodyGlobalPos(b, t);
    if (auto* base = asBase(o)) {
        return bodyGlobalPos(base->body, t) +
               Mul(bodyRotation(base->body, t), bodyFramePoint(base->lngRad, base->latRad, base->body->radiusM));
    }
    // rM is measured from the reference body v->ref, so the two must change together or the vessel
    // jumps.
    if (auto* v = asVessel(o)) return bodyGlobalPos(v->ref, t) + v->rM;
    return {0, 0, 0};
}

VECTOR3 WorldState::globalVel(const VantorObject* o) const {
    const double t = simTime();
    if (auto* b = asBody(o)) return bodyGlobalVel(b, t);
    if (auto* base = asBase(o)) {
        const VECTOR3 r =
            Mul(bodyRotation(base->body, t), bodyFramePoint(base->lngRad, base->latRad, base->body->radiusM));
        // A base moves with its body and also turns with it, at spin x r. The arm r has to be
        // rotated into the global frame first, because the spin vector is given in that frame.
        return bodyGlobalVel(base->body, t) + Cross(base->body->spinGlobal(), r);
    }
    if (auto* v = asVessel(o)) return bodyGlobalVel(v->ref, t) + v->vMps;
    return {0, 0, 0};
}

// --- World ------------------------------------------------------------------

World::World(const std::filesystem::path& dataDir) : dataDir_(dataDir), state_(std::make_unique<WorldState>()) {
    // Bases point to their body, so the bodies are loaded first.
    loadSolarSystem(*state_, dataDir / "solar-system.yaml");
    loadBases(*state_, dataDir / "bases.yaml");
    loadClasses(*state_, dataDir / "vessels");
}

World::~World() {
    // Destroying a world that is not the current one leaves the current one in place.
    if (currentWorld == this) currentWorld = nullptr;
}

World* World::current() { return currentWorld; }
void World::setCurrent(World* world) { currentWorld = world; }

std::vector<BodyInfo> World::bodies() const {
    std::vector<BodyInfo> out;
    for (const auto& b : state_->bodies) {
        BodyInfo i;
        i.name = b->name;
        i.parent = b->parent ? b->parent->name : "";
        i.massKg = b->massKg;
        i.gm = b->gm;
        i.radiusM = b->radiusM;
        i.rotationPeriodS = b->rotationPeriodS;
        i.obliquityRad = b->obliquityRad;
        i.thetaRad = b->thetaRad;
        i.rotationAngleAtJ2000Rad = b->rotationAngleJ2000Rad;
        i.atmosphere = b->hasAtmosphere();
        out.push_back(i);
    }
    return out;
}

std::vector<BaseInfo> World::bases() const {
    std::vector<BaseInfo> out;
    for (const auto& b : state_->bases) {
        BaseInfo i;
        i.name = b->name;
        i.body = b->body->name;
        i.lngDeg = b->lngRad * kDegPerRad;
        i.latDeg = b->latRad * kDegPerRad;
        for (const auto& p : b->pads) i.pads.push_back({p.lngRad * kDegPerRad, p.latRad * kDegPerRad, p.radiusM});
        out.push_back(i);
    }
    return out;
}

std::vector<std::string> World::classNames() const {
    std::vector<std::string> out;
    // The map iterates in name order, so entry i here belongs to entry i of classes().
    for (const auto& [name, k] : state_->classes) out.push_back(name);
    return out;
}

std::vector<VesselClass> World::classes() const {
    std::vector<VesselClass> out;
    for (const auto& [name, k] : state_->classes) out.push_back(k);
    return out;
}

bool World::hasBody(const std::string& name) const { return state_->body(name) != nullptr; }
bool World::hasClass(const std::string& name) const { return state_->classes.count(name) > 0; }

void World::addClass(const std::string& name, const YAML::Node& node, const std::string& file) {
    // The right-hand side is evaluated first, so a parse that throws leaves the map as it was,
    // with no empty entry under the name.
    state_->classes[name] = parseVesselClass(name, node, file);
}

void World::setStart(double mjd, double baseStepS) {
    if (!std::isfinite(mjd)) throw std::invalid_argument("the start MJD must be a finite number");
    // The comparisons are negated so that NaN, which fails every comparison, is rejected as well.
    // Nothing is stored until both arguments have passed.
    if (!(baseStepS > 0) || !(baseStepS <= 10))
        throw std::invalid_argument("the step must be above 0 and at most 10 s");
    state_->startMjd = mjd;
    state_->baseStepS = baseStepS;
}

void World::dropBuiltinBases() {
    auto& w = *state_;
    // The bodies hold raw pointers to bases that the second pass frees. Their lists must be
    // cleaned first, since the test reads base->builtin through those pointers.
    for (auto& b : w.bodies) {
        std::erase_if(b->bases, [](const Base* base) { return base->builtin; });
    }
    std::erase_if(w.bases, [&](const std::unique_ptr<Base>& base) {
        if (!base->builtin) return false;
        // The handle leaves the live set before the base is destroyed, so asBase refuses it from
        // then on.
        w.live.erase(base.get());
        return true;
    });
}

void World::addBase(const BaseSpec& base) { addBaseTo(*state_, base, false); }

void World::setFocus(OBJHANDLE vessel) {
    // Anything but a live vessel keeps the present focus, so passing null does not clear it.
    if (Vessel* v = state_->asVessel(vessel)) state_->focus = v;
}

OBJHANDLE World::focus() const { return state_->focus; }

int64_t World::simTimeNs() const { return state_->simNs; }
double World::simTime() const { return state_->simTime(); }
double World::mjd() const { return state_->startMjd + state_->simTime() / 86400.0; }
double World::baseStep() const { return state_->baseStepS; }
double World::timeAcceleration() const { return state_->warp; }

void World::setTimeAcceleration(double warp) {
    // NaN and infinity keep the old factor. Finite values are clamped, so 0 becomes 0.1 and time
    // cannot be stopped this way.
    if (!std::isfinite(warp)) return;
    state_->warp = std::fmin(100000.0, std::fmax(0.1, warp));
}

// Uses the same stepNs() as step(), so the announced dt is the one applied as long as base step
// and warp stay unchanged in between.
StepInfo World::nextStep() const { return {simTime(), static_cast<double>(state_->stepNs()) * 1e-9, mjd()}; }

void World::step() {
    // Read once, so physics and clock advance by the same amount. Navmodes act before the physics,
    // and simNs moves last, so both still see the time at the start of the step.
    const int64_t ns = state_->stepNs();
    applyNavmodes(*state_, static_cast<double>(ns) * 1e-9);
    state_->advance(static_cast<double>(ns) * 1e-9);
    state_->simNs += ns;
    ++state_->steps;
}

const std::vector<TouchdownEvent>& World::events() const { return state_->events; }

std::vector<OBJHANDLE> World::vessels() const {
    std::vector<OBJHANDLE> out;
    for (const auto& v : state_->vessels) out.push_back(v.get());
    return out;
}

std::string World::nonFiniteState() const {
    for (const auto& vp : state_->vessels) {
        const Vessel& v = *vp;
        // The chain stops at the first bad figure: if both position and velocity are broken,
        // position is named. The surface coordinates are checked for vessels in flight too.
        const char* what = nullptr;
        if (!isFinite(v.rM))
            what = "position";
        else if (!isFinite(v.vMps))
            what = "velocity";
        else if (!std::isfinite(v.att.w) || !std::isfinite(v.att.x) || !std::isfinite(v.att.y) ||
                 !std::isfinite(v.att.z))
            what = "attitude";
        else if (!isFinite(v.omegaVessel))
            what = "angular velocity";
        else if (!std::isfinite(v.propellantKg) || !std::isfinite(v.deltaVUsedMps) ||
                 !std::isfinite(v.propellantUsedKg))
            what = "propellant";
        else if (!std::isfinite(v.landLngRad) || !std::isfinite(v.landLatRad))
            what = "surface position";
        if (what) return v.name + ": " + what;
    }
    return "";
}

OBJHANDLE World::findVessel(const std::string& name) const { return state_->vessel(name); }

WorldState& World::state() { return *state_; }
const WorldState& World::state() const { return *state_; }

}  // namespace vantor
