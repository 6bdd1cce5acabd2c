// Putting a scenario's vessels into the world: orbit, state, surface,
// landed, docked or attached, with the initial attitude.
#include <cmath>
#include <optional>
#include <stdexcept>

#include "Assembly.h"
#include "Ground.h"
#include "Kepler.h"
#include "Overflight.h"

namespace vantor {

namespace {

// Each check in the placement code ends here by throwing std::invalid_argument, so the lines after
// a call can rely on the checked condition.
[[noreturn]] void refuse(const std::string& vessel, const std::string& message) {
    throw std::invalid_argument("vessel " + vessel + ": " + message);
}

// Run before range tests such as latDeg < -90 || latDeg > 90, because a NaN compares false both
// times and would pass them.
bool finite(std::initializer_list<double> values) {
    for (double v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// Never returns null: an unknown name throws, so callers use the pointer without a check.
Body* needBody(WorldState& w, const std::string& vessel, const std::string& name) {
    Body* b = w.body(name);
    if (!b) refuse(vessel, "unknown body \"" + name + "\"");
    return b;
}

// Default attitude in flight: Z along the velocity, Y away from the body.
Quat flightAttitude(const VECTOR3& r, const VECTOR3& v, const Horizon& h) {
    // Below 1e-9 m/s the velocity gives no usable direction, so Z falls back to north on the
    // horizon.
    VECTOR3 z = Length(v) > 1e-9 ? Unit(v) : h.north;
    // Taking the part along z out of r leaves the outward direction square to z. With r = (10, 0,
    // 0) and z = (0.6, 0.8, 0), y becomes (6.4, -4.8, 0).
    VECTOR3 y = r - z * Dot(r, z);
    if (Length(y) < 1e-9 * Length(r)) {
        // Velocity straight up or down: keep Y on the horizon.
        z = Dot(v, r) >= 0 ? h.up : -h.up;
        // These signs match level flight toward north pitched by 90 degrees: nose up turns Y from
        // up to south, nose down turns it to north.
        y = Dot(v, r) >= 0 ? -h.north : h.north;
    }
    // Y must have unit length before the cross product, or X would not be a unit column and the
    // matrix no rotation.
    y = Unit(y);
    return fromMatrix(fromColumns(Cross(y, z), y, z));
}

// Fills one side of a joint only. A docking needs two calls, one for each vessel, so that both
// ports name their partner.
void setPort(std::vector<VantorDock>& docks, int port, Vessel* other, const std::string& who) {
    if (port < 0 || port >= static_cast<int>(docks.size())) refuse(who, "no docking port " + std::to_string(port));
    if (docks[port].other) refuse(who, "docking port " + std::to_string(port) + " is taken");
    docks[port].other = other;
}

// The orbit elements of an over-base placement, with the base where the
// body's rotation carries it by the time the vessel passes over it.
OrbitPlacement resolveOverBase(const WorldState& w, const std::string& vessel, const OverBasePlacement& o) {
    const Base* base = w.base(o.base);
    if (!base) refuse(vessel, "unknown base \"" + o.base + "\"");
    // Pads count from 1 and 0 means the base's own reference point. With three pads, 0 to 3 are
    // accepted and pad 3 reads pads[2].
    if (o.pad < 0 || o.pad > static_cast<int>(base->pads.size())) {
        refuse(vessel, "base " + base->name + " has no pad " + std::to_string(o.pad));
    }
    const double lngRad = o.pad > 0 ? base->pads[o.pad - 1].lngRad : base->lngRad;
    const double latRad = o.pad > 0 ? base->pads[o.pad - 1].latRad : base->latRad;
    const Body* body = base->body;
    // An absent optional counts as 0 here, which is finite, so only figures that were given can
    // fail.
    if (!finite({o.altM.value_or(0), o.periapsisAltM.value_or(0), o.e.value_or(0), o.vInfMps.value_or(0), o.iDeg,
                 o.taAtBaseDeg, o.leadDeg.value_or(0), o.timeS.value_or(0)})) {
        refuse(vessel, "over_base figures must be finite numbers");
    }

    OverflightRequest q;
    q.gm = body->gm;
    q.radiusM = body->radiusM;
    q.latRad = latRad;
    q.taAtPointRad = o.taAtBaseDeg * kRadPerDeg;
    q.iRad = o.iDeg * kRadPerDeg;
    q.ascending = o.ascending;
    if (o.leadDeg) q.leadRad = *o.leadDeg * kRadPerDeg;
    q.timeS = o.timeS;
    // With an altitude over the base, shape and height go straight into the request. Otherwise
    // both are worked out from the periapsis, and altM is still the altitude at the base, not at
    // periapsis.
    if (o.altM) {
        q.altM = *o.altM;
        q.e = o.e.value_or(0);
    } else {
        // Periapsis and shape: the altitude over the base follows from the anomaly there.
        const double periapsisM = body->radiusM + o.periapsisAltM.value_or(0);
        // The hyperbolic excess speed takes priority over a given e, through e = 1 + rp * vInf^2 /
        // gm. With rp = 7.0e6 m, vInf = 3000 m/s and gm = 3.986e14, e is about 1.158.
        q.e = o.vInfMps ? 1 + periapsisM * *o.vInfMps * *o.vInfMps / body->gm : o.e.value_or(0);
        const double cosTa = std::cos(q.taAtPointRad);
        // The conic's radius has this sum as its denominator. At zero or below, an open orbit
        // never reaches that anomaly; the negated test also refuses a NaN.
        if (!(1 + q.e * cosTa > 0)) refuse(vessel, "the base lies beyond the hyperbola's asymptote");
        // This is the conic equation r = rp * (1 + e) / (1 + e * cos ta), less the body radius.
        // With rp = 7.0e6 m, e = 0.1 and an anomaly of 90 degrees, r is 7.7e6 m.
        q.altM = periapsisM * (1 + q.e) / (1 + q.e * cosTa) - body->radiusM;
    }
    const double t0 = w.simTime();
    const MATRIX3 precession = body->precession();
    // Gives the angle of the base or pad, dtS seconds from now, in the body's non-rotating
    // equatorial frame. The point is turned by the body's rotation at that time, then the
    // transposed precession matrix takes it out of the global frame. A radius of 1 is enough, as
    // only the direction counts.
    const auto lngAt = [&](double dtS) {
        const VECTOR3 rGlobal = Mul(w.bodyRotation(body, t0 + dtS), bodyFramePoint(lngRad, latRad, 1));
        const VECTOR3 rEquatorial = TMul(precession, rGlobal);
        return std::atan2(rEquatorial.z, rEquatorial.x);
    };
    const OverflightResult result = solveOverflight(q, lngAt);
    if (!result.orbit) refuse(vessel, "no orbit over " + base->name + ": " + result.error);
    const OverflightOrbit& orbit = *result.orbit;
    // Angles go back to degrees because addVessel converts an OrbitPlacement to radians itself.
    // altM is not filled in, since a set altM would make addVessel replace aM.
    OrbitPlacement placed;
    placed.body = body->name;
    placed.aM = orbit.aM;
    placed.e = orbit.e;
    placed.iDeg = orbit.iRad * kDegPerRad;
    placed.lanDeg = orbit.lanRad * kDegPerRad;
    placed.aopDeg = orbit.aopRad * kDegPerRad;
    placed.taDeg = orbit.taRad * kDegPerRad;
    return placed;
}

}  // namespace

// Builds the vessel from its class, places it by the kind of placement, and only then enters it in
// the world. Until the push_back near the end, vp owns it, so a refused spec leaves w.vessels as
// it was. Over-base placements and orbits given by altitude are rewritten as plain orbits and sent
// through this method again, so they meet the same checks.
OBJHANDLE World::addVessel(const VesselSpec& spec) {
    WorldState& w = *state_;
    const std::string& name = spec.name;
    if (const auto* o = std::get_if<OverBasePlacement>(&spec.placement)) {
        VesselSpec resolved = spec;
        resolved.placement = resolveOverBase(w, name, *o);
        return addVessel(resolved);
    }
    if (name.empty()) throw std::invalid_argument("a vessel needs a name");
    // Names have to be unique because docked and attached placements find their partner by name.
    if (w.vessel(name)) refuse(name, "the name is used twice");
    auto cls = w.classes.find(spec.className);
    if (cls == w.classes.end()) refuse(name, "unknown class \"" + spec.className + "\"");
    // Written as a negated range test so that a NaN is refused too.
    if (!(spec.propellantFraction >= 0 && spec.propellantFraction <= 1)) refuse(name, "propellant must be 0 ... 1");

    auto vp = std::make_unique<Vessel>();
    Vessel& v = *vp;
    v.name = name;
    v.cls = cls->second;
    v.propellantKg = v.cls.propellantMaxKg * spec.propellantFraction;
    v.cameraVessel = v.cls.cameraVessel;
    v.thrusters.reserve(v.cls.thrusters.size());
    for (const auto& t : v.cls.thrusters) {
        VantorThruster th;
        th.spec = t;
        v.thrusters.push_back(th);
        for (int g = 0; g < THGROUP_COUNT; ++g) {
            // Bit g of the mask puts the thruster in group g, so a mask of 5 enters it in groups 0
            // and 2. Groups hold indices into v.thrusters, hence the size minus 1 just after the
            // push_back.
            if (t.groups & (1u << g)) v.groups[g].thrusters.push_back(static_cast<int>(v.thrusters.size()) - 1);
        }
    }
    for (const auto& p : v.cls.docks) v.docks.push_back({p, nullptr});
    for (const auto& p : v.cls.attachToParent) v.attachParent.push_back({p, true, nullptr});
    for (const auto& p : v.cls.attachToChild) v.attachChild.push_back({p, false, nullptr});

    const double t = w.simTime();
    // Surface and landed placements take their heading from here when an attitude is given, in
    // place of their own. A landed vessel uses nothing else of the attitude, and a docked or
    // attached one ignores it, as the joint fixes its pose.
    std::optional<double> headingOverride;
    if (spec.attitude) {
        if (!finite({spec.attitude->pitchDeg, spec.attitude->headingDeg, spec.attitude->bankDeg})) {
            refuse(name, "attitude angles must be finite numbers");
        }
        headingOverride = spec.attitude->headingDeg * kRadPerDeg;
    }

    bool inFlight = false;
    if (const auto* alt = std::get_if<OrbitPlacement>(&spec.placement); alt && alt->altM) {
        Body* b = needBody(w, name, alt->body);
        VesselSpec resolved = spec;
        auto& orbit = std::get<OrbitPlacement>(resolved.placement);
        // The altitude sets the semi-major axis, not the periapsis: 400 km over a radius of 6371
        // km gives 6771 km, and with e above 0 the periapsis lies lower.
        orbit.aM = b->radiusM + *alt->altM;
        // Without this reset the repeated call would enter this branch again without end.
        orbit.altM.reset();
        return addVessel(resolved);
    }
    if (const auto* o = std::get_if<OrbitPlacement>(&spec.placement)) {
        Body* b = needBody(w, name, o->body);
        if (!finite({o->aM, o->e, o->iDeg, o->lanDeg, o->aopDeg, o->taDeg}))
            refuse(name, "orbit elements must be finite numbers");
        if (o->e < 0) refuse(name, "eccentricity must not be negative");
        // Only closed orbits need a positive axis; for e of 1 or more the next check rules out
        // just zero.
        if (o->e < 1 && !(o->aM > 0)) refuse(name, "a closed orbit needs a positive semi-major axis");
        if (o->aM == 0) refuse(name, "the semi-major axis must not be 0");
        if (o->e > 1) {
            // A hyperbola exists only within acos(-1/e) on either side of periapsis, which is 120
            // degrees for e = 2. The remainder folds the anomaly into plus or minus half a turn
            // first, so 350 degrees is tested as -10.
            const double limit = std::acos(-1.0 / o->e);
            if (std::fabs(std::remainder(o->taDeg * kRadPerDeg, kTwoPi)) >= limit) {
                refuse(name, "the true anomaly is beyond the asymptote of the hyperbola");
            }
        }
        // The columns of the precession matrix serve as the axes of the elements, so inclination
        // and node count from the body's equator rather than the global frame.
        const MATRIX3 p = b->precession();
        const StateVector s =
            stateFromElements(b->gm, o->aM, o->e, o->iDeg * kRadPerDeg, o->lanDeg * kRadPerDeg, o->aopDeg * kRadPerDeg,
                              o->taDeg * kRadPerDeg, column(p, 0), column(p, 1), column(p, 2));
        // Finite elements can still overflow or divide to a non-finite state, so the result is
        // checked as well.
        if (!isFinite(s.rM) || !isFinite(s.vMps)) refuse(name, "the orbit elements give no valid position");
        // Only the starting position has to clear the surface, by more than the COG elevation. An
        // orbit whose periapsis lies below ground is accepted.
        if (Length(s.rM) <= b->radiusM + v.cls.cogElevM) refuse(name, "the orbit places the vessel inside " + b->name);
        v.ref = b;
        v.rM = s.rM;
        v.vMps = s.vMps;
        inFlight = true;
    } else if (const auto* s = std::get_if<StatePlacement>(&spec.placement)) {
        Body* b = needBody(w, name, s->body);
        if (!isFinite(s->rM) || !isFinite(s->vMps)) refuse(name, "state vectors must be finite numbers");
        if (Length(s->rM) <= b->radiusM + v.cls.cogElevM) refuse(name, "the position is inside " + b->name);
        v.ref = b;
        v.rM = s->rM;
        v.vMps = s->vMps;
        inFlight = true;
    } else if (const auto* s = std::get_if<SurfacePlacement>(&spec.placement)) {
        Body* b = needBody(w, name, s->body);
        if (!finite({s->lngDeg, s->latDeg, s->altM, s->headingDeg}))
            refuse(name, "surface figures must be finite numbers");
        if (s->latDeg < -90 || s->latDeg > 90) refuse(name, "latitude out of range");
        if (s->altM <= v.cls.cogElevM) refuse(name, "the altitude must be above the vessel's COG elevation");
        const MATRIX3 rot = w.bodyRotation(b, t);
        const double lng = s->lngDeg * kRadPerDeg, lat = s->latDeg * kRadPerDeg;
        v.ref = b;
        v.rM = Mul(rot, bodyFramePoint(lng, lat, b->radiusM + s->altM));
        // The vessel gets the speed of the turning surface at its place, so it starts at rest over
        // the ground. Over a pole the product is zero.
        v.vMps = Cross(b->spinGlobal(), v.rM);
        // At rest over the surface it stands on its landing axis, toward its heading.
        const double heading = headingOverride.value_or(s->headingDeg * kRadPerDeg);
        v.att = fromMatrix(standingAttitude(horizonAt(rot, lng, lat), v.cls.landingAxis, heading));
        // The sign is turned because omegaVessel follows du/dt = u x omega: a vector carried round
        // by the spin changes by spin x u, which equals u x (-spin).
        v.omegaVessel = TMul(toMatrix(v.att), b->spinGlobal() * -1.0);
        inFlight = true;
    } else if (const auto* l = std::get_if<LandedAtBase>(&spec.placement)) {
        Base* base = w.base(l->base);
        if (!base) refuse(name, "unknown base \"" + l->base + "\"");
        if (l->pad < 0 || l->pad > static_cast<int>(base->pads.size())) {
            refuse(name, "base " + base->name + " has no pad " + std::to_string(l->pad));
        }
        if (!std::isfinite(l->headingDeg)) refuse(name, "heading must be a finite number");
        double lng = base->lngRad, lat = base->latRad;
        if (l->pad > 0) {
            lng = base->pads[l->pad - 1].lngRad;
            lat = base->pads[l->pad - 1].latRad;
        }
        // inFlight stays false for landed vessels, so the flight block below does not overwrite
        // the attitude.
        setLanded(w, v, base->body, lng, lat, headingOverride.value_or(l->headingDeg * kRadPerDeg), t);
    } else if (const auto* l = std::get_if<LandedAtPoint>(&spec.placement)) {
        Body* b = needBody(w, name, l->body);
        if (!finite({l->lngDeg, l->latDeg, l->headingDeg})) refuse(name, "surface figures must be finite numbers");
        if (l->latDeg < -90 || l->latDeg > 90) refuse(name, "latitude out of range");
        setLanded(w, v, b, l->lngDeg * kRadPerDeg, l->latDeg * kRadPerDeg,
                  headingOverride.value_or(l->headingDeg * kRadPerDeg), t);
    } else if (const auto* d = std::get_if<DockedPlacement>(&spec.placement)) {
        // The partner must already be in the world, so the order of adding vessels matters. The
        // new vessel is not listed yet and cannot find itself.
        Vessel* other = w.vessel(d->to);
        if (!other) refuse(name, "docked to an unknown vessel \"" + d->to + "\"");
        if (d->port < 0 || d->port >= static_cast<int>(v.docks.size()))
            refuse(name, "no docking port " + std::to_string(d->port));
        if (d->theirPort < 0 || d->theirPort >= static_cast<int>(other->docks.size())) {
            refuse(name, d->to + " has no docking port " + std::to_string(d->theirPort));
        }
        // Checked before anything is linked, so that the second setPort below cannot refuse after
        // the first has taken effect.
        if (other->docks[d->theirPort].other)
            refuse(name, d->to + "'s docking port " + std::to_string(d->theirPort) + " is taken");
        VECTOR3 offset;
        Quat rel;
        // Gives the new vessel's position and attitude in the partner's frame, from the two port
        // specs.
        jointPose(other->docks[d->theirPort].spec, v.docks[d->port].spec, offset, rel);
        Vessel* root = other->rootOrSelf();
        v.root = root;
        // Offsets refer to the root even when the partner is itself a member, so the joint offset
        // is turned into the root's frame and added. A partner at (0, 0, 10) turned half round
        // about Y, with a joint offset of (0, 0, 5), puts the vessel at (0, 0, 5).
        v.offsetRoot = other->isRoot() ? offset : other->offsetRoot + Mul(toMatrix(other->attRoot), offset);
        // Normalizing keeps rounding errors from growing along a chain of joints.
        v.attRoot = other->isRoot() ? rel : normalized(other->attRoot * rel);
        setPort(v.docks, d->port, other, name);
        setPort(other->docks, d->theirPort, &v, name);
    } else if (const auto* a = std::get_if<AttachedPlacement>(&spec.placement)) {
        Vessel* parent = w.vessel(a->to);
        if (!parent) refuse(name, "attached to an unknown vessel \"" + a->to + "\"");
        if (a->point < 0 || a->point >= static_cast<int>(parent->attachChild.size())) {
            refuse(name, a->to + " has no attachment point " + std::to_string(a->point));
        }
        if (parent->attachChild[a->point].other)
            refuse(name, a->to + "'s attachment point " + std::to_string(a->point) + " is taken");
        // The new vessel hangs by its first to-parent point, index 0, so its class needs at least
        // one; spec.placement picks only the parent's point.
        if (v.attachParent.empty()) refuse(name, "class " + v.cls.name + " has no point to attach to a parent");
        VECTOR3 offset;
        Quat rel;
        jointPose(parent->attachChild[a->point].spec, v.attachParent[0].spec, offset, rel);
        Vessel* root = parent->rootOrSelf();
        v.root = root;
        v.offsetRoot = parent->isRoot() ? offset : parent->offsetRoot + Mul(toMatrix(parent->attRoot), offset);
        v.attRoot = parent->isRoot() ? rel : normalized(parent->attRoot * rel);
        // Both sides are linked here directly, the parent's child point and the vessel's own
        // parent point.
        parent->attachChild[a->point].other = &v;
        v.attachParent[0].other = parent;
    }

    if (inFlight) {
        const MATRIX3 rot = w.bodyRotation(v.ref, t);
        const Horizon h = horizonAtPosition(rot, v.rM);
        if (spec.attitude) {
            v.att = fromMatrix(attitudeFromAngles(h, spec.attitude->pitchDeg * kRadPerDeg,
                                                  spec.attitude->headingDeg * kRadPerDeg,
                                                  spec.attitude->bankDeg * kRadPerDeg));
            // A given attitude is held fixed in the global frame. For a surface placement this
            // also replaces the attitude and the co-rotation set above.
            v.omegaVessel = {0, 0, 0};
        } else if (!std::holds_alternative<SurfacePlacement>(spec.placement)) {
            // Surface placements are left out because they already stand on their landing axis.
            v.att = flightAttitude(v.rM, v.vMps, h);
        }
        // Comes after the attitude, which is measured against the horizon of the body named in the
        // placement.
        w.updateGravityRef(v, t);
    }

    // Taken before the push_back, so it equals the vessel's position in w.vessels.
    v.index = static_cast<int>(w.vessels.size());
    v.iface = std::make_unique<VESSEL>(&v);
    w.live.insert(&v);
    // Moving the pointer does not move the vessel, so v, the interface and the joint links made
    // above stay valid.
    w.vessels.push_back(std::move(vp));
    // A docked or attached vessel has only its offset from the root so far; its own state is
    // derived from the root here.
    if (!v.isRoot()) w.updateMembers(*v.root);
    if (!w.focus) w.focus = &v;
    w.updatePadStatus();
    return &v;
}

}  // namespace vantor
