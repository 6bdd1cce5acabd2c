/*
 * Keeps landed vessels on a turning body and moves them between flight and ground. A landed
 * vessel's truth is its longitude, latitude, body-fixed attitude and ground speeds; placeLanded
 * derives the global position, velocity, attitude and spin from these, so it must run after they
 * or the time change. touchdown turns a flight state into that form and records an event, while
 * advanceLanded rolls the vessel and hands the rest of the step to advanceFlight once thrust
 * exceeds weight. The same surface coordinates decide which pads are occupied.
 */
#include "Ground.h"

#include <algorithm>
#include <cmath>

#include "Assembly.h"

namespace vantor {

// A base counts as near as its closest point, centre or pad: with the centre 12 km away and a pad
// at 9 km, it passes a 10 km limit. Returns null when no base is within the limit, which is
// inclusive. The pad outputs are then -1 and 0, as they are for a base without pads.
Base* WorldState::nearestBase(const Body* b, double lngRad, double latRad, double maxDistanceM, int* padNearest,
                              double* padDistanceM) const {
    Base* best = nullptr;
    double bestD = maxDistanceM;
    for (Base* base : b->bases) {
        double d = surfaceDistance(b->radiusM, lngRad, latRad, base->lngRad, base->latRad);
        for (const auto& p : base->pads) {
            d = std::min(d, surfaceDistance(b->radiusM, lngRad, latRad, p.lngRad, p.latRad));
        }
        if (d <= bestD) {
            bestD = d;
            best = base;
        }
    }
    if (padNearest) *padNearest = -1;
    if (padDistanceM) *padDistanceM = 0;
    if (best && !best->pads.empty()) {
        double pd = 1e300;
        for (size_t k = 0; k < best->pads.size(); ++k) {
            const double d = surfaceDistance(b->radiusM, lngRad, latRad, best->pads[k].lngRad, best->pads[k].latRad);
            if (d < pd) {
                pd = d;
                if (padNearest) *padNearest = static_cast<int>(k);
            }
        }
        if (padDistanceM) *padDistanceM = pd;
    }
    return best;
}

VECTOR3 WorldState::airspeedGlobal(const Vessel& v) const { return v.vMps - Cross(v.ref->spinGlobal(), v.rM); }

double WorldState::density(const Vessel& v) const {
    if (!v.ref || !v.ref->hasAtmosphere()) return 0;
    // Altitude is clamped at zero, so a point below the mean radius gets sea-level density instead
    // of an exponentially larger one. One scale height up, the factor is exp(-1), about 0.37.
    const double alt = Length(v.rM) - v.ref->radiusM;
    return v.ref->seaLevelDensity * std::exp(-std::max(0.0, alt) / v.ref->scaleHeightM);
}

void WorldState::placeLanded(Vessel& v, double simt) {
    const MATRIX3 rot = bodyRotation(v.ref, simt);
    const Horizon h = horizonAt(rot, v.landLngRad, v.landLatRad);
    v.rM = Mul(rot, bodyFramePoint(v.landLngRad, v.landLatRad, v.ref->radiusM + v.cls.cogElevM));
    const VECTOR3 spin = v.ref->spinGlobal();
    // The surface's own motion plus the roll; airspeedGlobal subtracts the same cross product,
    // leaving just the roll.
    v.vMps = Cross(spin, v.rM) + h.east * v.groundEastMps + h.north * v.groundNorthMps;
    v.att = fromMatrix(Mul(rot, toMatrix(v.attBody)));
    // Turning with the body: the host's omega is minus the right-handed rate, in vessel axes.
    v.omegaVessel = TMul(toMatrix(v.att), spin * -1.0);
}

void setLanded(WorldState& w, Vessel& v, Body* body, double lngRad, double latRad, double headingRad, double simt) {
    v.ref = body;
    v.landed = true;
    v.landLngRad = lngRad;
    v.landLatRad = latRad;
    v.groundEastMps = v.groundNorthMps = 0;
    const MATRIX3 rot = w.bodyRotation(body, simt);
    const Horizon h = horizonAt(rot, lngRad, latRad);
    // Stored relative to the body by removing its rotation at simt; placeLanded multiplies the
    // current rotation back in, so the vessel keeps its stance as the body turns.
    v.attBody = fromMatrix(Mul(Transpose(rot), standingAttitude(h, v.cls.landingAxis, headingRad)));
    w.placeLanded(v, simt);
}

void touchdown(WorldState& w, Vessel& v, double simt) {
    Body* body = v.ref;
    const MATRIX3 rot = w.bodyRotation(body, simt);
    double lng, lat, rad;
    globalToEqu(rot, v.rM, lng, lat, rad);
    const Horizon h = horizonAt(rot, lng, lat);
    // Speeds, tilt and heading must be taken from the flight state before setLanded overwrites it.
    const VECTOR3 vRel = v.vMps - Cross(body->spinGlobal(), v.rM);
    const double vUp = Dot(vRel, h.up);
    const VECTOR3 vHor = vRel - h.up * vUp;
    const MATRIX3 att = toMatrix(v.att);
    const VECTOR3 axis = column(att, v.cls.landingAxis == 'z' ? 2 : 1);
    // Rounding can push the dot product just past 1, where acos gives NaN and the tilt limit would
    // never trip.
    const double tilt = std::acos(std::clamp(Dot(axis, h.up), -1.0, 1.0));

    TouchdownEvent e;
    e.t = simt;
    e.vessel = v.name;
    e.body = body->name;
    e.lngDeg = lng * kDegPerRad;
    e.latDeg = lat * kDegPerRad;
    int pad = -1;
    double padDistance = 0;
    if (Base* base = w.nearestBase(body, lng, lat, 1e300, &pad, &padDistance)) {
        e.base = base->name;
        // Pads are numbered from 1 in the event; 0 means the base has none.
        e.pad = pad + 1;
        e.padDistanceM = padDistance;
    }
    e.verticalSpeedMps = -vUp;
    e.horizontalSpeedMps = Length(vHor);
    e.tiltDeg = tilt * kDegPerRad;
    e.crashed = e.verticalSpeedMps > v.cls.crashVerticalMps || e.horizontalSpeedMps > v.cls.crashHorizontalMps ||
                e.tiltDeg > v.cls.crashTiltDeg;
    w.events.push_back(e);

    // Rests upright at its heading; a safe landing keeps rolling along the ground.
    const double heading = attitudeAngles(att, h).headingRad;
    setLanded(w, v, body, lng, lat, heading, simt);
    // A crash is sticky: a later gentle touchdown doesn't clear it.
    v.crashed = v.crashed || e.crashed;
    if (e.crashed) {
        for (Vessel* m : assemblyMembers(w, v)) {
            for (auto& t : m->thrusters) t.level = 0;
        }
    } else {
        v.groundEastMps = Dot(vHor, h.east);
        v.groundNorthMps = Dot(vHor, h.north);
    }
    // setLanded placed the vessel with zero ground speed; placing it again puts the roll into its
    // global velocity.
    w.placeLanded(v, simt);
}

void advanceLanded(WorldState& w, Vessel& v, double simt, double dt) {
    if (dt <= 0) {
        w.placeLanded(v, simt);
        return;
    }
    AssemblyLoads loads = assemblyLoads(w, v);
    const bool rolling = v.groundEastMps != 0 || v.groundNorthMps != 0;
    if (!loads.thrusting() && !rolling) {
        w.placeLanded(v, simt + dt);  // exact for any step
        return;
    }
    // Steps of at most 0.02 s: dt = 0.05 gives 3. The small slack keeps a quotient rounded just
    // above a whole number from adding a step.
    const int n = std::max(1, static_cast<int>(std::ceil(dt / 0.02 - 1e-9)));
    const double hNominal = dt / n;
    double t = 0;
    while (t < dt - 1e-12) {
        double h = std::min(hNominal, dt - t);
        w.placeLanded(v, simt + t);
        const MATRIX3 rot = w.bodyRotation(v.ref, simt + t);
        const Horizon hz = horizonAt(rot, v.landLngRad, v.landLatRad);
        const VECTOR3 force = Mul(toMatrix(v.att), loads.forceRootN);
        const double r = Length(v.rM);
        const double weight = loads.massKg * v.ref->gm / (r * r);
        if (Dot(force, hz.up) > weight) {
            // Lift-off: fly from here over the rest of the step.
            v.landed = false;
            // The roll isn't lost: placeLanded has already put it into vMps, from which the flight
            // starts.
            v.groundEastMps = v.groundNorthMps = 0;
            advanceFlight(w, v, simt + t, dt - t);
            return;
        }
        // Ground roll: horizontal thrust against the friction deceleration.
        for (size_t k = 0; k < loads.members.size(); ++k) {
            // Ends the step when the first tank runs dry: 0.5 kg at 50 kg/s cuts it to 0.01 s. The
            // loop runs on elapsed time, so shortened steps just add passes.
            if (loads.mdotKgps[k] > 0 && loads.mdotKgps[k] * h > loads.members[k]->propellantKg) {
                h = loads.members[k]->propellantKg / loads.mdotKgps[k];
            }
        }
        const double ae = Dot(force, hz.east) / loads.massKg;
        const double an = Dot(force, hz.north) / loads.massKg;
        const double friction = v.cls.frictionMps2;
        double ve = v.groundEastMps + ae * h, vn = v.groundNorthMps + an * h;
        const double speed = std::hypot(ve, vn);
        // Friction can stop the vessel but not reverse it. At 3 m/s2 over 0.02 s it removes 0.06
        // m/s, so 5 becomes 4.94 and 0.05 becomes 0. This also holds a resting vessel against
        // weaker horizontal thrust.
        if (speed <= friction * h) {
            ve = vn = 0;
        } else {
            ve -= ve / speed * friction * h;
            vn -= vn / speed * friction * h;
        }
        const double meanE = 0.5 * (ve + v.groundEastMps), meanN = 0.5 * (vn + v.groundNorthMps);
        const double rs = v.ref->radiusM + v.cls.cogElevM;
        v.landLatRad = std::clamp(v.landLatRad + meanN * h / rs, -kPi / 2, kPi / 2);
        // The cosine floor avoids dividing by zero at a pole.
        v.landLngRad += meanE * h / (rs * std::max(1e-9, std::cos(v.landLatRad)));
        v.groundEastMps = ve;
        v.groundNorthMps = vn;
        if (loads.mdotTotalKgps > 0) {
            const double m0 = loads.massKg, m1 = m0 - loads.mdotTotalKgps * h;
            for (size_t k = 0; k < loads.members.size(); ++k) {
                Vessel& m = *loads.members[k];
                const double used = std::min(m.propellantKg, loads.mdotKgps[k] * h);
                m.propellantKg -= used;
                m.propellantUsedKg += used;
                // The rocket equation, shared out by each member's thrust: 30000 N at a total flow
                // of 10 kg/s, with mass falling from 1000 to 999.8 kg, adds about 0.6 m/s.
                m.deltaVUsedMps += Length(loads.forceRoot[k]) / loads.mdotTotalKgps * std::log(m0 / m1);
            }
            loads.massKg = m1;
            computeThrust(loads);
        }
        t += h;
        // At rest without thrust nothing more changes but the body's rotation, which the final
        // placement covers in one go.
        if (!loads.thrusting() && ve == 0 && vn == 0) break;
    }
    w.placeLanded(v, simt + dt);
}

// Rebuilt from scratch on each call, so a departed vessel frees its pad. Only landed roots count,
// and overlapping pads can be taken by one vessel.
void WorldState::updatePadStatus() {
    for (const auto& base : bases) std::fill(base->padStatus.begin(), base->padStatus.end(), 0);
    for (const auto& vp : vessels) {
        const Vessel& v = *vp;
        if (!v.isRoot() || !v.landed) continue;
        for (Base* base : v.ref->bases) {
            for (size_t k = 0; k < base->pads.size(); ++k) {
                const Pad& p = base->pads[k];
                if (surfaceDistance(v.ref->radiusM, v.landLngRad, v.landLatRad, p.lngRad, p.latRad) <= p.radiusM) {
                    base->padStatus[k] = 1;
                }
            }
        }
    }
}

}  // namespace vantor
