// The VESSEL interface, acting on the vessel of the current world that the
// object was made for. Every member is safe once its world is gone.
#include <algorithm>
#include <cmath>

#include "NavModes.h"
#include "VantorAPI.h"
#include "WorldState.h"

using vantor::Vessel;
using vantor::World;
using vantor::WorldState;

namespace {

WorldState* state() {
    World* w = World::current();
    return w ? &w->state() : nullptr;
}

Vessel* self(OBJHANDLE handle) {
    // Resolves the handle afresh on each call. A result that is not null means there is a current
    // world, which is why members dereference state() without a test once self() has succeeded.
    WorldState* s = state();
    return s ? s->asVessel(handle) : nullptr;
}

double clampLevel(double level) {
    // std::clamp would let NaN through, because its comparisons are all false. Infinity also
    // becomes 0 here and not full level, while a finite 1.7 becomes 1.
    if (!std::isfinite(level)) return 0;
    return std::clamp(level, 0.0, 1.0);
}

const VantorThruster* thrusterOf(const Vessel* v, THRUSTER_HANDLE t) {
    if (!v || !t || v->thrusters.empty()) return nullptr;
    const VantorThruster* first = v->thrusters.data();
    // A thruster handle is a pointer into the vessel's thruster vector, so this range test turns
    // away handles that belong to another vessel. Growing that vector would invalidate the handles
    // callers already hold.
    if (t < first || t >= first + v->thrusters.size()) return nullptr;
    return t;
}

int groupIndexOf(const Vessel* v, THGROUP_HANDLE g) {
    if (!v || !g) return -1;
    const VantorThrusterGroup* first = v->groups.data();
    // Same range test as thrusterOf, but the result is an index, so that handle based calls can go
    // on through the code for group types. -1 means the group is not this vessel's.
    if (g < first || g >= first + v->groups.size()) return -1;
    return static_cast<int>(g - first);
}

bool validGroup(int g) { return g >= 0 && g < THGROUP_COUNT; }

void setGroupLevel(Vessel* v, int g, double level) {
    if (!v || !validGroup(g)) return;
    // A group lists indices into v->thrusters and has no level of its own. A thruster listed in
    // two groups therefore keeps whichever level was written last.
    for (int k : v->groups[g].thrusters) v->thrusters[k].level = clampLevel(level);
}

double groupLevel(const Vessel* v, int g) {
    // An empty group returns here, which also keeps the division below from dividing by zero.
    if (!v || !validGroup(g) || v->groups[g].thrusters.empty()) return 0;
    double sum = 0;
    for (int k : v->groups[g].thrusters) sum += v->thrusters[k].level;
    // A plain mean, not weighted by thrust: levels 1 and 0.5 give 0.75 whatever the sizes of the
    // two engines.
    return sum / static_cast<double>(v->groups[g].thrusters.size());
}

// Pair of groups driven by one signed level: positive fires p, negative n.
void setSigned(Vessel* v, int p, int n, double level) {
    if (!std::isfinite(level)) level = 0;
    // Both sides are written each time: -0.3 sets p to 0 and n to 0.3. Without the zero, reversing
    // a command would leave the old side firing against the new one.
    setGroupLevel(v, p, level > 0 ? level : 0);
    setGroupLevel(v, n, level < 0 ? -level : 0);
}

vantor::Horizon horizonOf(const WorldState& s, const Vessel& v) {
    // rM is relative to the reference body, so the rotation must be that same body's, at the
    // current time.
    return vantor::horizonAtPosition(s.bodyRotation(v.ref, s.simTime()), v.rM);
}

// The base a landed vessel stands at (within 3 km) and the pad under it.
vantor::Base* landedBase(const WorldState& s, const Vessel& v, int& port) {
    // Set before any return, so a vessel in flight or far from a base reports no pad.
    port = -1;
    // For a vessel joined to others, the landing flag and coordinates are read from the root of
    // the group.
    const Vessel* root = v.rootOrSelf();
    if (!root->landed) return nullptr;
    int pad = -1;
    vantor::Base* base = s.nearestBase(root->ref, root->landLngRad, root->landLatRad, 3000, &pad, nullptr);
    if (base && pad >= 0) {
        const auto& p = base->pads[pad];
        const double d =
            vantor::surfaceDistance(root->ref->radiusM, root->landLngRad, root->landLatRad, p.lngRad, p.latRad);
        // The nearest pad counts only when the landing point lies within its radius. Standing 40 m
        // from the centre of a pad with a 30 m radius gives the base but leaves port at -1.
        if (d <= p.radiusM) port = pad;
    }
    return base;
}

// Euler angles (x, y, z) of R = Rx(a) Ry(b) Rz(c).
VECTOR3 eulerAngles(const MATRIX3& m) {
    // For this product m13 is sin b. Rounding can push it just past 1, where asin would return
    // NaN, hence the clamp. The other four terms share the factor cos b, which cancels inside
    // atan2; near b = 90 degrees it vanishes, and x and z can no longer be told apart.
    const double b = std::asin(std::clamp(m.m13, -1.0, 1.0));
    return {std::atan2(-m.m23, m.m33), b, std::atan2(-m.m12, m.m11)};
}

}  // namespace

// Only the handle is kept, not a pointer to the vessel's data; each member looks the vessel up
// again.
VESSEL::VESSEL(OBJHANDLE vessel) : handle_(vessel) {}
VESSEL::~VESSEL() = default;

const char* VESSEL::GetName() const {
    Vessel* v = self(handle_);
    // The text belongs to the vessel. Copy it if it must outlast the vessel or a change of its
    // name.
    return v ? v->name.c_str() : "";
}

const char* VESSEL::GetClassNameA() const {
    Vessel* v = self(handle_);
    return v ? v->cls.name.c_str() : "";
}

// Gives the handle back only while it still resolves, so null tells the caller that the vessel is
// gone.
OBJHANDLE VESSEL::GetHandle() const { return self(handle_) ? handle_ : nullptr; }

OBJHANDLE VESSEL::GetGravityRef() const {
    Vessel* v = self(handle_);
    return v ? v->ref : nullptr;
}

OBJHANDLE VESSEL::GetSurfaceRef() const { return GetGravityRef(); }

void VESSEL::GetStatus(VESSELSTATUS& status) const {
    status = VESSELSTATUS{};
    // 0 is a valid pad index, so "no pad" needs -1, and it has to be set after the reset above.
    // For a vessel that is gone, the caller gets the cleared structure with this value.
    status.port = -1;
    Vessel* v = self(handle_);
    if (!v) return;
    WorldState& s = *state();
    status.rbody = v->ref;
    status.base = landedBase(s, *v, status.port);
    // Taken from the root, so a vessel docked to a landed one counts as landed too.
    status.status = v->rootOrSelf()->landed ? 1 : 0;
    status.rpos = v->rM;
    status.rvel = v->vMps;
    status.vrot = v->omegaVessel;
    status.arot = eulerAngles(vantor::toMatrix(v->att));
}

void VESSEL::GetStatusEx(void* status) const {
    if (!status) return;
    auto* st = static_cast<VESSELSTATUS2*>(status);
    // The caller must set version to 2 before the call. Any other value leaves the structure
    // untouched, with no error reported.
    if (st->version != 2) return;
    // The flag is input from the caller, so it is saved across the reset below.
    const uint32_t flag = st->flag;
    *st = VESSELSTATUS2{};
    st->version = 2;
    st->flag = flag;
    st->port = -1;
    Vessel* v = self(handle_);
    if (!v) return;
    WorldState& s = *state();
    st->rbody = v->ref;
    st->base = landedBase(s, *v, st->port);
    st->status = v->rootOrSelf()->landed ? 1 : 0;
    st->rpos = v->rM;
    st->rvel = v->vMps;
    st->vrot = v->omegaVessel;
    st->arot = eulerAngles(vantor::toMatrix(v->att));
    // GetEquPos needs a third output; the radius is not passed on.
    double rad = 0;
    GetEquPos(st->surf_lng, st->surf_lat, rad);
    st->surf_hdg = GetYaw();
}

void VESSEL::GetGlobalPos(VECTOR3& position) const {
    WorldState* s = state();
    // A vessel that is gone reads as the zero vector, the same value as a real position at the
    // global origin.
    position = s && self(handle_) ? s->globalPos(handle_) : VECTOR3{0, 0, 0};
}

void VESSEL::GetGlobalVel(VECTOR3& velocity) const {
    WorldState* s = state();
    velocity = s && self(handle_) ? s->globalVel(handle_) : VECTOR3{0, 0, 0};
}

void VESSEL::GetRelativePos(OBJHANDLE reference, VECTOR3& position) const {
    // The host function checks both handles against the live set, so a dead vessel or reference
    // gives zero.
    vapiGetRelativePos(handle_, reference, &position);
}

void VESSEL::GetRelativeVel(OBJHANDLE reference, VECTOR3& velocity) const {
    vapiGetRelativeVel(handle_, reference, &velocity);
}

OBJHANDLE VESSEL::GetEquPos(double& lng, double& lat, double& radius) const {
    lng = lat = radius = 0;
    Vessel* v = self(handle_);
    if (!v) return nullptr;
    WorldState& s = *state();
    const Vessel* root = v->rootOrSelf();
    // Only the root's own landing coordinates describe where it stands. A vessel joined to a
    // landed root has its centre elsewhere and takes the general path below. The longitude is
    // wrapped to -pi ... pi, so 3.5 rad comes out as about -2.783.
    if (root == v && v->landed) {
        // Exactly the surface point it stands on.
        lng = std::remainder(v->landLngRad, vantor::kTwoPi);
        lat = v->landLatRad;
        // The position is that of the centre of gravity, which stands cogElevM above the ground.
        radius = v->ref->radiusM + v->cls.cogElevM;
        return v->ref;
    }
    vantor::globalToEqu(s.bodyRotation(v->ref, s.simTime()), v->rM, lng, lat, radius);
    return v->ref;
}

double VESSEL::GetAltitude() const {
    Vessel* v = self(handle_);
    // Height of the vessel's centre above the sphere of the body's radius; terrain plays no part.
    return v ? Length(v->rM) - v->ref->radiusM : 0;
}

double VESSEL::GetPitch() const {
    Vessel* v = self(handle_);
    if (!v) return 0;
    // Pitch, bank and yaw each work out the full set of attitude angles against the local horizon
    // and pick one. A caller that needs all three pays for three computations.
    return vantor::attitudeAngles(vantor::toMatrix(v->att), horizonOf(*state(), *v)).pitchRad;
}

double VESSEL::GetBank() const {
    Vessel* v = self(handle_);
    if (!v) return 0;
    return vantor::attitudeAngles(vantor::toMatrix(v->att), horizonOf(*state(), *v)).bankRad;
}

double VESSEL::GetYaw() const {
    Vessel* v = self(handle_);
    if (!v) return 0;
    return vantor::attitudeAngles(vantor::toMatrix(v->att), horizonOf(*state(), *v)).headingRad;
}

bool VESSEL::GetHorizonAirspeedVector(VECTOR3& out) const {
    out = {0, 0, 0};
    Vessel* v = self(handle_);
    if (!v) return false;
    WorldState& s = *state();
    const VECTOR3 air = s.airspeedGlobal(*v);
    const vantor::Horizon h = horizonOf(s, *v);
    // The horizon frame is ordered east, up, north, so y is the vertical speed and x and z are the
    // ground components.
    out = {Dot(air, h.east), Dot(air, h.up), Dot(air, h.north)};
    return true;
}

double VESSEL::GetAirspeed() const {
    Vessel* v = self(handle_);
    return v ? Length(state()->airspeedGlobal(*v)) : 0;
}

double VESSEL::GetDynPressure() const {
    Vessel* v = self(handle_);
    if (!v) return 0;
    WorldState& s = *state();
    const VECTOR3 air = s.airspeedGlobal(*v);
    // Half the density times speed squared; the dot product gives the square without taking a
    // root. At 1.2 kg/m3 and 100 m/s that is 6000 Pa.
    return 0.5 * s.density(*v) * Dot(air, air);
}

bool VESSEL::GroundContact() const {
    Vessel* v = self(handle_);
    // Asks the root, as GetStatus does, so the two agree for docked vessels.
    return v && v->rootOrSelf()->landed;
}

void VESSEL::GetAngularVel(VECTOR3& omega) const {
    Vessel* v = self(handle_);
    omega = v ? v->omegaVessel : VECTOR3{0, 0, 0};
}

void VESSEL::GetRotationMatrix(MATRIX3& rotation) const {
    Vessel* v = self(handle_);
    // Identity, not a zero matrix, so a result from a dead vessel can still be used as a rotation.
    rotation = v ? vantor::toMatrix(v->att) : IdentityMatrix();
}

void VESSEL::Local2Global(const VECTOR3& local, VECTOR3& global) const {
    Vessel* v = self(handle_);
    if (!v) {
        global = {0, 0, 0};
        return;
    }
    // Rotate first, then add the vessel's position, because the local point is measured from the
    // vessel's origin.
    global = Mul(vantor::toMatrix(v->att), local) + state()->globalPos(v);
}

void VESSEL::Global2Local(const VECTOR3& global, VECTOR3& local) const {
    Vessel* v = self(handle_);
    if (!v) {
        local = {0, 0, 0};
        return;
    }
    // The exact reverse of Local2Global: take off the position first, then turn back. In the other
    // order the two would no longer cancel.
    local = TMul(vantor::toMatrix(v->att), global - state()->globalPos(v));
}

double VESSEL::GetMass() const {
    Vessel* v = self(handle_);
    return v ? v->massKg() : 0;
}

double VESSEL::GetEmptyMass() const {
    Vessel* v = self(handle_);
    return v ? v->cls.dryMassKg : 0;
}

double VESSEL::GetPropellantMass() const {
    Vessel* v = self(handle_);
    return v ? v->propellantKg : 0;
}

double VESSEL::GetPropellantMaxMass() const {
    Vessel* v = self(handle_);
    return v ? v->cls.propellantMaxKg : 0;
}

void VESSEL::GetPMI(VECTOR3& pmi) const {
    Vessel* v = self(handle_);
    pmi = v ? v->cls.pmiM2 : VECTOR3{0, 0, 0};
}

double VESSEL::GetSize() const {
    Vessel* v = self(handle_);
    return v ? v->cls.sizeM : 0;
}

double VESSEL::GetCOG_elev() const {
    Vessel* v = self(handle_);
    return v ? v->cls.cogElevM : 0;
}

double VESSEL::GetISP() const {
    Vessel* v = self(handle_);
    return v ? v->cls.ispMps : 0;
}

double VESSEL::GetMaxThrust(ENGINETYPE kind) const {
    Vessel* v = self(handle_);
    if (!v) return 0;
    double sum = 0;
    if (kind == ENGINE_ATTITUDE) {
        for (const auto& t : v->thrusters) {
            // spec.groups is a bit set with one bit per thruster group. The shift leaves the bits
            // from THGROUP_ROT_PX upwards, so a thruster serving several such groups is still
            // added once; summing group by group would count it repeatedly.
            if (t.spec.groups >> THGROUP_ROT_PX) sum += t.spec.maxN;
        }
        return sum;
    }
    // From here on the engine kind is used directly as an index into groups, so the main to hover
    // kinds must keep the same numbers as their thruster groups.
    if (kind < ENGINE_MAIN || kind > ENGINE_HOVER) return 0;
    for (int k : v->groups[kind].thrusters) sum += v->thrusters[k].spec.maxN;
    return sum;
}

void VESSEL::SetEngineLevel(ENGINETYPE kind, double level) {
    // Attitude engines have no common level, so that kind is silently ignored; use the attitude
    // setters or a thruster group.
    if (kind >= ENGINE_MAIN && kind <= ENGINE_HOVER) setGroupLevel(self(handle_), kind, level);
}

double VESSEL::GetEngineLevel(ENGINETYPE kind) const {
    if (kind < ENGINE_MAIN || kind > ENGINE_HOVER) return 0;
    return groupLevel(self(handle_), kind);
}

int VESSEL::GetThrusterCount() const {
    Vessel* v = self(handle_);
    return v ? static_cast<int>(v->thrusters.size()) : 0;
}

THRUSTER_HANDLE VESSEL::GetThrusterHandleByIndex(int index) const {
    Vessel* v = self(handle_);
    if (!v || index < 0 || index >= static_cast<int>(v->thrusters.size())) return nullptr;
    // The handle is the element's address in the vector, the form that thrusterOf checks later.
    return &v->thrusters[index];
}

double VESSEL::GetThrusterMax(THRUSTER_HANDLE thruster) const {
    // No pressure dependence of thrust in this host: equal to the vacuum figure.
    return GetThrusterMax0(thruster);
}

double VESSEL::GetThrusterMax0(THRUSTER_HANDLE thruster) const {
    const VantorThruster* t = thrusterOf(self(handle_), thruster);
    return t ? t->spec.maxN : 0;
}

double VESSEL::GetThrusterLevel(THRUSTER_HANDLE thruster) const {
    const VantorThruster* t = thrusterOf(self(handle_), thruster);
    return t ? t->level : 0;
}

void VESSEL::SetThrusterLevel(THRUSTER_HANDLE thruster, double level) {
    // The handle is written through only after it has been found in this vessel's own list; a
    // foreign or null one is ignored.
    if (thrusterOf(self(handle_), thruster)) thruster->level = clampLevel(level);
}

double VESSEL::GetThrusterIsp(THRUSTER_HANDLE thruster) const {
    const VantorThruster* t = thrusterOf(self(handle_), thruster);
    return t ? t->spec.ispMps : 0;
}

void VESSEL::GetThrusterRef(THRUSTER_HANDLE thruster, VECTOR3& position) const {
    const VantorThruster* t = thrusterOf(self(handle_), thruster);
    position = t ? t->spec.posVessel : VECTOR3{0, 0, 0};
}

void VESSEL::GetThrusterDir(THRUSTER_HANDLE thruster, VECTOR3& direction) const {
    const VantorThruster* t = thrusterOf(self(handle_), thruster);
    direction = t ? t->spec.dirVessel : VECTOR3{0, 0, 0};
}

THGROUP_HANDLE VESSEL::GetThrusterGroupHandle(THGROUP_TYPE group) const {
    Vessel* v = self(handle_);
    // An empty group gives null, so a caller can use the handle to ask whether the vessel has such
    // thrusters at all.
    if (!v || !validGroup(group) || v->groups[group].thrusters.empty()) return nullptr;
    return &v->groups[group];
}

int VESSEL::GetGroupThrusterCount(THGROUP_TYPE group) const {
    Vessel* v = self(handle_);
    if (!v || !validGroup(group)) return 0;
    return static_cast<int>(v->groups[group].thrusters.size());
}

int VESSEL::GetGroupThrusterCount(THGROUP_HANDLE group) const {
    Vessel* v = self(handle_);
    const int g = groupIndexOf(v, group);
    return g < 0 ? 0 : static_cast<int>(v->groups[g].thrusters.size());
}

THRUSTER_HANDLE VESSEL::GetGroupThruster(THGROUP_TYPE group, int index) const {
    Vessel* v = self(handle_);
    if (!v || !validGroup(group) || index < 0 || index >= static_cast<int>(v->groups[group].thrusters.size())) {
        return nullptr;
    }
    // Two lookups: the group holds an index into the vessel's thruster list, and the handle must
    // point into that list, not into the group.
    return &v->thrusters[v->groups[group].thrusters[index]];
}

THRUSTER_HANDLE VESSEL::GetGroupThruster(THGROUP_HANDLE group, int index) const {
    Vessel* v = self(handle_);
    const int g = groupIndexOf(v, group);
    if (g < 0) return nullptr;
    // The group handle becomes an index and then a type, so the check of index against the group's
    // size lives in one overload only.
    return GetGroupThruster(static_cast<THGROUP_TYPE>(g), index);
}

double VESSEL::GetThrusterGroupLevel(THGROUP_TYPE group) const { return groupLevel(self(handle_), group); }

void VESSEL::SetThrusterGroupLevel(THGROUP_TYPE group, double level) { setGroupLevel(self(handle_), group, level); }

void VESSEL::SetAttitudeRotLevel(const VECTOR3& level) {
    Vessel* v = self(handle_);
    // Infinity is clamped to full level here, unlike in clampLevel. NaN passes through the clamp
    // and setSigned turns it into 0. A null vessel needs no test, as setGroupLevel ignores it.
    setSigned(v, THGROUP_ROT_PX, THGROUP_ROT_NX, std::clamp(level.x, -1.0, 1.0));
    setSigned(v, THGROUP_ROT_PY, THGROUP_ROT_NY, std::clamp(level.y, -1.0, 1.0));
    setSigned(v, THGROUP_ROT_PZ, THGROUP_ROT_NZ, std::clamp(level.z, -1.0, 1.0));
}

void VESSEL::SetAttitudeLinLevel(const VECTOR3& level) {
    Vessel* v = self(handle_);
    // The same signed scheme as for rotation, on the translation groups: x = -0.5 sets LIN_NX to
    // 0.5 and LIN_PX to 0.
    setSigned(v, THGROUP_LIN_PX, THGROUP_LIN_NX, std::clamp(level.x, -1.0, 1.0));
    setSigned(v, THGROUP_LIN_PY, THGROUP_LIN_NY, std::clamp(level.y, -1.0, 1.0));
    setSigned(v, THGROUP_LIN_PZ, THGROUP_LIN_NZ, std::clamp(level.z, -1.0, 1.0));
}

bool VESSEL::ActivateNavmode(int mode) {
    Vessel* v = self(handle_);
    return v && vantor::activateNavmode(*v, mode);
}

bool VESSEL::DeactivateNavmode(int mode) {
    Vessel* v = self(handle_);
    return v && vantor::deactivateNavmode(*v, mode);
}

bool VESSEL::GetNavmodeState(int mode) const {
    Vessel* v = self(handle_);
    return v && vantor::navmodeActive(*v, mode);
}

uint32_t VESSEL::DockCount() const {
    Vessel* v = self(handle_);
    return v ? static_cast<uint32_t>(v->docks.size()) : 0;
}

DOCKHANDLE VESSEL::GetDockHandle(uint32_t port) const {
    Vessel* v = self(handle_);
    if (!v || port >= v->docks.size()) return nullptr;
    // A pointer into the docks vector, valid only as long as that vector is not resized.
    // GetDockStatus accepts just this form.
    return &v->docks[port];
}

int VESSEL::DockingStatus(uint32_t port) const {
    Vessel* v = self(handle_);
    if (!v || port >= v->docks.size()) return 0;
    // A port counts as docked exactly when it holds a partner.
    return v->docks[port].other ? 1 : 0;
}

OBJHANDLE VESSEL::GetDockStatus(DOCKHANDLE dock) const {
    Vessel* v = self(handle_);
    if (!v || !dock || v->docks.empty()) return nullptr;
    // The range test must come before dock->other is read, since the pointer may belong to another
    // vessel or to none.
    if (dock < v->docks.data() || dock >= v->docks.data() + v->docks.size()) return nullptr;
    return dock->other;
}

uint32_t VESSEL::AttachmentCount(bool toParent) const {
    Vessel* v = self(handle_);
    if (!v) return 0;
    return static_cast<uint32_t>(toParent ? v->attachParent.size() : v->attachChild.size());
}

ATTACHMENTHANDLE VESSEL::GetAttachmentHandle(bool toParent, uint32_t index) const {
    Vessel* v = self(handle_);
    if (!v) return nullptr;
    // This has to stay a reference. The address of an element is returned, and a copy of the list
    // would leave it dangling.
    auto& list = toParent ? v->attachParent : v->attachChild;
    return index < list.size() ? &list[index] : nullptr;
}

OBJHANDLE VESSEL::GetAttachmentStatus(ATTACHMENTHANDLE attachment) const {
    Vessel* v = self(handle_);
    if (!v || !attachment) return nullptr;
    // The handle does not say which of the two lists it came from, so both are tried, and it is
    // read only once it lies inside one of them.
    for (const auto* list : {&v->attachParent, &v->attachChild}) {
        if (!list->empty() && attachment >= list->data() && attachment < list->data() + list->size()) {
            return attachment->other;
        }
    }
    return nullptr;
}

void VESSEL::GetCameraOffset(VECTOR3& offset) const {
    Vessel* v = self(handle_);
    offset = v ? v->cameraVessel : VECTOR3{0, 0, 0};
}

void VESSEL::SetCameraOffset(const VECTOR3& offset) {
    Vessel* v = self(handle_);
    // An offset with NaN or infinity is dropped and the previous camera position stays.
    if (v && vantor::isFinite(offset)) v->cameraVessel = offset;
}
