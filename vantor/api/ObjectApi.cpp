// Host interface: time, objects, bodies and bases, acting on the current
// world. Every call is safe with a null or unknown handle.
#include <algorithm>
#include <cstring>

#include "VantorAPI.h"
#include "WorldState.h"

using vantor::World;
using vantor::WorldState;

namespace {

WorldState* state() {
    // The current world is looked up on each call and nothing is cached, so a changed or closed
    // world is noticed at the next call. Callers must test the result for null.
    World* w = World::current();
    return w ? &w->state() : nullptr;
}

void copyName(const std::string& from, char* to, int length) {
    if (!to || length <= 0) return;
    // The length counts the terminator, so at most length - 1 characters are copied: "Station"
    // with length 4 gives "Sta", and length 1 gives an empty string.
    const size_t n = std::min(from.size(), static_cast<size_t>(length - 1));
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

}  // namespace

double vapiGetSimTime() {
    World* w = World::current();
    return w ? w->simTime() : 0;
}

double vapiGetSimMJD() {
    World* w = World::current();
    return w ? w->mjd() : 0;
}

double vapiGetTimeAcceleration() {
    World* w = World::current();
    // Without a world the factor is 1, not the 0 used by the other time getters.
    return w ? w->timeAcceleration() : 1;
}

void vapiSetTimeAcceleration(double warp) {
    if (World* w = World::current()) w->setTimeAcceleration(warp);
}

int vapiGetVesselCount() {
    WorldState* s = state();
    return s ? static_cast<int>(s->vessels.size()) : 0;
}

OBJHANDLE vapiGetVesselByIndex(int index) {
    WorldState* s = state();
    // The size is cast to int so that the comparison is signed, and negative indices are refused
    // before the vector is touched.
    if (!s || index < 0 || index >= static_cast<int>(s->vessels.size())) return nullptr;
    // The handle is the address of the vessel itself. The list keeps ownership, so the caller must
    // not delete it, and the handle is no use once the vessel is gone.
    return s->vessels[index].get();
}

OBJHANDLE vapiGetVesselByName(const char* name) {
    WorldState* s = state();
    if (!s || !name) return nullptr;
    return s->vessel(name);
}

VESSEL* vapiGetVesselInterface(OBJHANDLE vessel) {
    WorldState* s = state();
    if (!s) return nullptr;
    // The handle goes through asVessel and is not simply cast, so iface is read only from a
    // pointer that the world state gave back.
    vantor::Vessel* v = s->asVessel(vessel);
    return v ? v->iface.get() : nullptr;
}

OBJHANDLE vapiGetFocusObject() {
    WorldState* s = state();
    return s ? s->focus : nullptr;
}

VESSEL* vapiGetFocusInterface() {
    WorldState* s = state();
    // A world can exist without a focus vessel, hence the second test.
    return s && s->focus ? s->focus->iface.get() : nullptr;
}

OBJHANDLE vapiGetObjectByName(const char* name) {
    WorldState* s = state();
    if (!s || !name) return nullptr;
    // Vessels are searched first, so a vessel hides a body of the same name. Bases are not
    // searched here; vapiGetBaseByName needs the body as well.
    if (vantor::Vessel* v = s->vessel(name)) return v;
    return s->body(name);
}

OBJHANDLE vapiGetGbodyByName(const char* name) {
    WorldState* s = state();
    if (!s || !name) return nullptr;
    return s->body(name);
}

int vapiGetGbodyCount() {
    WorldState* s = state();
    return s ? static_cast<int>(s->bodies.size()) : 0;
}

OBJHANDLE vapiGetGbodyByIndex(int index) {
    WorldState* s = state();
    if (!s || index < 0 || index >= static_cast<int>(s->bodies.size())) return nullptr;
    return s->bodies[index].get();
}

void vapiGetObjectName(OBJHANDLE object, char* name, int length) {
    WorldState* s = state();
    // Stays empty when no kind of object matches, and copyName still runs, so a usable buffer gets
    // a terminated empty string and not its old contents.
    std::string text;
    if (s) {
        if (auto* b = s->asBody(object))
            text = b->name;
        else if (auto* base = s->asBase(object))
            text = base->name;
        else if (auto* v = s->asVessel(object))
            text = v->name;
    }
    copyName(text, name, length);
}

double vapiGetMass(OBJHANDLE object) {
    WorldState* s = state();
    if (!s) return 0;
    // A body has a stored mass, while a vessel's comes from a method call. A base, like an unknown
    // handle, gives 0.
    if (auto* b = s->asBody(object)) return b->massKg;
    if (auto* v = s->asVessel(object)) return v->massKg();
    return 0;
}

double vapiGetSize(OBJHANDLE object) {
    WorldState* s = state();
    if (!s) return 0;
    // Size means the radius for a body and the class size for a vessel.
    if (auto* b = s->asBody(object)) return b->radiusM;
    if (auto* v = s->asVessel(object)) return v->cls.sizeM;
    return 0;
}

void vapiGetGlobalPos(OBJHANDLE object, VECTOR3* position) {
    WorldState* s = state();
    // Only a null output pointer leaves without writing; with no world the vector is set to zero.
    if (!position) return;
    *position = s ? s->globalPos(object) : VECTOR3{0, 0, 0};
}

void vapiGetGlobalVel(OBJHANDLE object, VECTOR3* velocity) {
    WorldState* s = state();
    if (!velocity) return;
    *velocity = s ? s->globalVel(object) : VECTOR3{0, 0, 0};
}

void vapiGetRelativePos(OBJHANDLE object, OBJHANDLE reference, VECTOR3* position) {
    WorldState* s = state();
    if (!position) return;
    *position = {0, 0, 0};
    // Both handles must be in the live set before either position is asked for. Otherwise the zero
    // written above is the answer, which a caller cannot tell from two objects at the same place.
    if (!s || !s->live.count(object) || !s->live.count(reference)) return;
    // Same reference body: subtract the relative states directly (no round-off from the Sun).
    auto* v = s->asVessel(object);
    // rM is already measured from the vessel's reference body, so it is the answer as it stands.
    // The shortcut works one way only: a body relative to a vessel takes the subtraction below.
    if (v && v->ref == s->asBody(reference)) {
        *position = v->rM;
        return;
    }
    *position = s->globalPos(object) - s->globalPos(reference);
}

void vapiGetRelativeVel(OBJHANDLE object, OBJHANDLE reference, VECTOR3* velocity) {
    WorldState* s = state();
    if (!velocity) return;
    *velocity = {0, 0, 0};
    // Same conditions and same shortcut as vapiGetRelativePos, with vMps in place of rM. Keep the
    // two in step, or a caller gets a position and a velocity worked out by different routes.
    if (!s || !s->live.count(object) || !s->live.count(reference)) return;
    auto* v = s->asVessel(object);
    if (v && v->ref == s->asBody(reference)) {
        *velocity = v->vMps;
        return;
    }
    *velocity = s->globalVel(object) - s->globalVel(reference);
}

bool vapiGetHeading(OBJHANDLE vessel, double* heading) {
    WorldState* s = state();
    // On failure the heading is left as it was, unlike the position getters, which write zero.
    // Callers have to look at the return value.
    if (!s || !heading) return false;
    vantor::Vessel* v = s->asVessel(vessel);
    if (!v) return false;
    *heading = v->iface->GetYaw();
    return true;
}

bool vapiPlanetHasAtmosphere(OBJHANDLE body) {
    WorldState* s = state();
    // A missing world is folded into a null body, so one test below covers both cases. The other
    // body and base getters use the same pattern.
    vantor::Body* b = s ? s->asBody(body) : nullptr;
    return b && b->hasAtmosphere();
}

double vapiGetPlanetPeriod(OBJHANDLE body) {
    WorldState* s = state();
    vantor::Body* b = s ? s->asBody(body) : nullptr;
    return b ? b->rotationPeriodS : 0;
}

double vapiGetPlanetObliquity(OBJHANDLE body) {
    WorldState* s = state();
    vantor::Body* b = s ? s->asBody(body) : nullptr;
    return b ? b->obliquityRad : 0;
}

double vapiGetPlanetTheta(OBJHANDLE body) {
    WorldState* s = state();
    vantor::Body* b = s ? s->asBody(body) : nullptr;
    return b ? b->thetaRad : 0;
}

double vapiGetPlanetCurrentRotation(OBJHANDLE body) {
    WorldState* s = state();
    vantor::Body* b = s ? s->asBody(body) : nullptr;
    // A body that is not null implies that s is not null, so s can be used in this branch. The
    // angle is asked for in J2000 seconds, so simulation time is converted first.
    return b ? b->rotationAngle(s->j2000Seconds(s->simTime())) : 0;
}

void vapiEquToGlobal(OBJHANDLE body, double lng, double lat, double radius, VECTOR3* position) {
    WorldState* s = state();
    if (!position) return;
    *position = {0, 0, 0};
    vantor::Body* b = s ? s->asBody(body) : nullptr;
    // Past this point the surface point is built in the body's own frame, turned by the body's
    // rotation and shifted by its global position. Both are taken at the same simulation time;
    // mixing times would put the point off the turning surface.
    if (!b) return;
    *position = s->bodyGlobalPos(b, s->simTime()) +
                Mul(s->bodyRotation(b, s->simTime()), vantor::bodyFramePoint(lng, lat, radius));
}

void vapiGetRotationMatrix(OBJHANDLE body, MATRIX3* rotation) {
    WorldState* s = state();
    if (!rotation) return;
    *rotation = IdentityMatrix();
    vantor::Body* b = s ? s->asBody(body) : nullptr;
    // Without a body the identity written above stays, so the caller can still multiply by the
    // result.
    if (b) *rotation = s->bodyRotation(b, s->simTime());
}

int vapiGetBaseCount(OBJHANDLE body) {
    WorldState* s = state();
    vantor::Body* b = s ? s->asBody(body) : nullptr;
    return b ? static_cast<int>(b->bases.size()) : 0;
}

OBJHANDLE vapiGetBaseByIndex(OBJHANDLE body, int index) {
    WorldState* s = state();
    vantor::Body* b = s ? s->asBody(body) : nullptr;
    if (!b || index < 0 || index >= static_cast<int>(b->bases.size())) return nullptr;
    // Bodies keep plain pointers to their bases, so the element itself is the handle, with no
    // get() as for vessels and bodies.
    return b->bases[index];
}

OBJHANDLE vapiGetBaseByName(OBJHANDLE body, const char* name) {
    WorldState* s = state();
    vantor::Body* b = s ? s->asBody(body) : nullptr;
    if (!b || !name) return nullptr;
    // A linear search in list order: of two bases with the same name the first is returned.
    for (vantor::Base* base : b->bases) {
        if (base->name == name) return base;
    }
    return nullptr;
}

OBJHANDLE vapiGetBasePlanet(OBJHANDLE base) {
    WorldState* s = state();
    vantor::Base* b = s ? s->asBase(base) : nullptr;
    return b ? b->body : nullptr;
}

void vapiGetBaseEquPos(OBJHANDLE base, double* lng, double* lat, double* radius) {
    WorldState* s = state();
    vantor::Base* b = s ? s->asBase(base) : nullptr;
    // Each output pointer may be null on its own. An unknown base sets the supplied ones to 0.
    if (lng) *lng = b ? b->lngRad : 0;
    if (lat) *lat = b ? b->latRad : 0;
    // A base has no height of its own here; it lies on the sphere of its body's radius.
    if (radius) *radius = b ? b->body->radiusM : 0;
}

int vapiGetBasePadCount(OBJHANDLE base) {
    WorldState* s = state();
    vantor::Base* b = s ? s->asBase(base) : nullptr;
    return b ? static_cast<int>(b->pads.size()) : 0;
}

bool vapiGetBasePadEquPos(OBJHANDLE base, int pad, double* lng, double* lat, double* radius) {
    WorldState* s = state();
    vantor::Base* b = s ? s->asBase(base) : nullptr;
    // A bad base or pad index returns false and leaves the outputs untouched, whereas
    // vapiGetBaseEquPos writes zeros.
    if (!b || pad < 0 || pad >= static_cast<int>(b->pads.size())) return false;
    if (lng) *lng = b->pads[pad].lngRad;
    if (lat) *lat = b->pads[pad].latRad;
    if (radius) *radius = b->body->radiusM;
    return true;
}

bool vapiGetBasePadStatus(OBJHANDLE base, int pad, int* status) {
    WorldState* s = state();
    vantor::Base* b = s ? s->asBase(base) : nullptr;
    if (!b || pad < 0 || pad >= static_cast<int>(b->pads.size())) return false;
    // The index was checked against pads, not padStatus, so the two lists must be kept at the same
    // length.
    if (status) *status = b->padStatus[pad];
    return true;
}
