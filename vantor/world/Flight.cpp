// Vessels in flight: exact coasting on the conic (under n-body with the
// integrated deviation from it), RK4 under thrust or drag, rigid-body
// attitude, touchdown detection and the sphere of influence.
#include <algorithm>
#include <cmath>

#include "Assembly.h"
#include "Gravity.h"
#include "Ground.h"
#include "Kepler.h"

namespace vantor {

namespace {

constexpr double kMaxSubstepS = 0.02;
// The attitude turns by at most this much in one integration sub-step (rad),
// under thrust as on a coast.
constexpr double kMaxTurnPerSubstepRad = 0.05;
// Sub-steps of one host step under thrust: at most this many, or the number
// of 0.02 s sub-steps when that is more.
constexpr double kMaxSpinSubsteps = 20000;

struct FlightState {
    VECTOR3 r, v;
    Quat q;
    VECTOR3 w;
};

struct FlightRate {
    VECTOR3 dr, dv;
    Quat dq;
    VECTOR3 dw;
};

FlightState addRate(const FlightState& s, const FlightRate& d, double h) {
    return {s.r + d.dr * h, s.v + d.dv * h, addScaled(s.q, d.dq, h), s.w + d.dw * h};
}

// Angular acceleration from Euler's equations in the host's signs:
// I dw/dt = tau + w x (I w).
VECTOR3 angularAcceleration(const MATRIX3& inertia, const MATRIX3& inverseInertia, const VECTOR3& torque,
                            const VECTOR3& w) {
    return Mul(inverseInertia, torque + Cross(w, Mul(inertia, w)));
}

bool hasDrag(const WorldState& world, const Vessel& v, const AssemblyLoads& loads) {
    return loads.dragAreaM2 > 0 && v.ref->hasAtmosphere() && Length(v.rM) - v.ref->radiusM < 40 * v.ref->scaleHeightM;
    (void)world;
}

// Advances a torque-free attitude (coasting) over dt.
void coastAttitude(Vessel& v, const AssemblyLoads& loads, double dt) {
    const double rate = Length(v.omegaVessel);
    if (rate == 0) return;
    const MATRIX3 inv = inverse(loads.inertiaRoot);
    const int n = static_cast<int>(std::min(kMaxSpinSubsteps, std::ceil(rate * dt / kMaxTurnPerSubstepRad)));
    const int steps = std::max(1, n);
    const double h = dt / steps;
    for (int k = 0; k < steps; ++k) {
        const VECTOR3 w0 = v.omegaVessel;
        auto acc = [&](const VECTOR3& w) { return angularAcceleration(loads.inertiaRoot, inv, {0, 0, 0}, w); };
        const VECTOR3 k1 = acc(w0);
        const VECTOR3 k2 = acc(w0 + k1 * (h / 2));
        const VECTOR3 k3 = acc(w0 + k2 * (h / 2));
        const VECTOR3 k4 = acc(w0 + k3 * h);
        const VECTOR3 w1 = w0 + (k1 + k2 * 2 + k3 * 2 + k4) * (h / 6);
        v.att = rotateBy(v.att, (w0 + w1) * 0.5, h);
        v.omegaVessel = w1;
    }
}

// Does the path from sBegin at tBegin, stateAt(t) at later times, come down
// to the radius threshold by tEnd? Gives the time. The path is looked at in
// chunks short against the orbit's period, so that no dip below the
// threshold between two looks is missed.
template <class StateAt>
bool findGroundCrossing(const StateAt& stateAt, double tBegin, const StateVector& sBegin, double tEnd, double chunk,
                        double thresholdM, double& tHit) {
    double t0 = tBegin;
    StateVector a = sBegin;
    while (t0 < tEnd) {
        const double t1 = std::min(tEnd, t0 + chunk);
        const StateVector b = stateAt(t1);
        const bool below = Length(b.rM) <= thresholdM;
        const bool passedPeri = Dot(a.rM, a.vMps) < 0 && Dot(b.rM, b.vMps) > 0;
        if (below || passedPeri) {
            double lo = t0, hi = t1;
            if (!below) {
                // Find the periapsis (r.v changes sign), then the crossing before it.
                for (int k = 0; k < 200 && hi - lo > 1e-9; ++k) {
                    const double mid = 0.5 * (lo + hi);
                    const StateVector m = stateAt(mid);
                    if (Dot(m.rM, m.vMps) < 0)
                        lo = mid;
                    else
                        hi = mid;
                }
                if (Length(stateAt(hi).rM) > thresholdM) {
                    a = b;
                    t0 = t1;
                    continue;
                }
                lo = t0;
            }
            for (int k = 0; k < 200 && hi - lo > 1e-10; ++k) {
                const double mid = 0.5 * (lo + hi);
                if (Length(stateAt(mid).rM) > thresholdM)
                    lo = mid;
                else
                    hi = mid;
            }
            tHit = hi;
            return true;
        }
        a = b;
        t0 = t1;
    }
    return false;
}

// Chunks of a sixteenth of the period (the whole step on an open orbit).
double crossingChunk(double periodS, double dt) { return std::isfinite(periodS) ? std::min(dt, periodS / 16) : dt; }

// Coasting under the two-body model: exact on the conic.
void coastOnConic(WorldState& w, Vessel& v, const AssemblyLoads& loads, double t0, double dt) {
    const double mu = v.ref->gm;
    const double threshold = v.ref->radiusM + v.cls.cogElevM;
    const StateVector s{v.rM, v.vMps};
    double tHit = dt;
    const OrbitFigures fig = orbitFigures(s, mu);
    const auto onConic = [&](double t) { return propagateKepler(s, mu, t); };
    const bool hit = fig.periapsisM <= threshold &&
                     findGroundCrossing(onConic, 0, s, dt, crossingChunk(fig.periodS, dt), threshold, tHit);
    const double tf = hit ? tHit : dt;
    const StateVector e = propagateKepler(s, mu, tf);
    coastAttitude(v, loads, tf);
    v.rM = e.rM;
    v.vMps = e.vMps;
    if (hit) {
        touchdown(w, v, t0 + tf);
        advanceLanded(w, v, t0 + tf, dt - tf);
    }
}

// Coasting under the n-body model: the vessel's Encke integration carries on
// from where the last step left it (or starts afresh), step by step of the
// integrator, each looked at for the ground. Gives false when the
// integration fails (the step-size control gave up); the vessel is then
// untouched.
bool coastPerturbed(WorldState& w, Vessel& v, const AssemblyLoads& loads, double t0, double dt) {
    const double threshold = v.ref->radiusM + v.cls.cogElevM;
    const double t1 = t0 + dt;
    StateVector s{v.rM, v.vMps};
    std::unique_ptr<PerturbedCoast>& coast = w.coasts[&v];
    try {
        if (!coast || !coast->continues(v.ref, t0, s))
            coast = std::make_unique<PerturbedCoast>(*w.gravityField, *v.ref, w.j2000Seconds(0), t0, s, dt);
        const double chunk = crossingChunk(coast->startPeriodS(), dt);
        double t = t0;
        while (t < t1) {
            if (coast->currentTime() <= t) coast->step();
            const double tb = std::min(t1, coast->currentTime());
            // Times from t on, so that the bisection keeps its resolution
            // late in a run; the last state asked for is kept, since the
            // search ends on the step's end, where the coast goes on from.
            double lastTau = -1;
            StateVector last;
            const auto along = [&](double tau) {
                if (tau != lastTau) {
                    last = coast->stateAt(t + tau);
                    lastTau = tau;
                }
                return last;
            };
            double tauHit = 0;
            if (findGroundCrossing(along, 0, s, tb - t, chunk, threshold, tauHit)) {
                const StateVector e = coast->stateAt(t + tauHit);
                const double tf = t + tauHit - t0;
                coast.reset();
                coastAttitude(v, loads, tf);
                v.rM = e.rM;
                v.vMps = e.vMps;
                touchdown(w, v, t0 + tf);
                advanceLanded(w, v, t0 + tf, dt - tf);
                return true;
            }
            s = along(tb - t);
            t = tb;
        }
        coast->leave(t1, s);
    } catch (const std::runtime_error&) {
        coast.reset();
        return false;
    }
    coastAttitude(v, loads, dt);
    v.rM = s.rM;
    v.vMps = s.vMps;
    return true;
}

}  // namespace

void advanceFlight(WorldState& w, Vessel& v, double t0, double dt) {
    AssemblyLoads loads = assemblyLoads(w, v);

    if (!loads.thrusting() && !hasDrag(w, v, loads)) {
        // Coasting: exact on the conic, under n-body with the integrated
        // deviation from it (on the conic alone for a step whose
        // integration failed).
        if (w.gravityField && coastPerturbed(w, v, loads, t0, dt)) return;
        coastOnConic(w, v, loads, t0, dt);
        return;
    }

    // Thrust or drag: RK4, sub-steps of at most 0.02 s, shorter while the
    // vessel spins fast (the attitude turns at most 0.05 rad per sub-step);
    // under n-body the perturbing accelerations added to the reference's pull.
    const double mu = v.ref->gm;
    const double threshold = v.ref->radiusM + v.cls.cogElevM;
    const GravityField* field = w.gravityField.get();
    if (field) w.coasts.erase(&v);
    const int n = std::max(1, static_cast<int>(std::ceil(dt / kMaxSubstepS - 1e-9)));
    const double hNominal = dt / n;
    const double hShortest = std::min(hNominal, dt / kMaxSpinSubsteps);
    double t = 0;
    FlightState s{v.rM, v.vMps, v.att, v.omegaVessel};
    while (t < dt - 1e-12) {
        double h = std::min(hNominal, dt - t);
        {
            // The spin reached by the end of the sub-step, bounded from the
            // present rate and angular acceleration.
            const MATRIX3 invInertia = inverse(loads.inertiaRoot);
            const double accel = Length(angularAcceleration(loads.inertiaRoot, invInertia, loads.torqueRootNm, s.w));
            const double rate = Length(s.w);
            if ((rate + accel * h) * h > kMaxTurnPerSubstepRad) {
                // Largest h with (rate + accel h) h <= limit.
                const double hTurn = accel > 0 ? 2 * kMaxTurnPerSubstepRad /
                                                     (rate + std::sqrt(rate * rate + 4 * accel * kMaxTurnPerSubstepRad))
                                               : kMaxTurnPerSubstepRad / rate;
                h = std::max(std::min(h, hTurn), std::min(hShortest, dt - t));
            }
        }
        // A tank that runs dry inside the sub-step ends the sub-step there.
        bool tankEmpties = false;
        for (size_t k = 0; k < loads.members.size(); ++k) {
            if (loads.mdotKgps[k] > 0 && loads.mdotKgps[k] * h > loads.members[k]->propellantKg) {
                h = loads.members[k]->propellantKg / loads.mdotKgps[k];
                tankEmpties = true;
            }
        }
        const double m0 = loads.massKg;
        const double mdot = loads.mdotTotalKgps;
        const MATRIX3 inertia = loads.inertiaRoot;
        const MATRIX3 invInertia = inverse(inertia);
        const bool drag = hasDrag(w, v, loads);
        const VECTOR3 spin = v.ref->spinGlobal();
        // The perturbing accelerations at the sub-step's start, held over its
        // stages: over at most 0.02 s they change by less than 1e-9 of
        // themselves (the fastest, Jupiter's tide at Io, turns with the
        // 17 km/s of Io about Jupiter), far below the RK4's own error.
        const VECTOR3 perturbation =
            field ? field->perturbation(*v.ref, s.r, w.j2000Seconds(t0 + t)) : VECTOR3{0, 0, 0};

        auto rate = [&](const FlightState& x, double tau) {
            FlightRate d;
            const double mass = m0 - mdot * tau;
            const double r = Length(x.r);
            // The RK4 stages carry quaternions off unit length; the thrust
            // turns with the attitude but must keep its magnitude.
            const MATRIX3 rq = toMatrix(normalized(x.q));
            VECTOR3 force = Mul(rq, loads.forceRootN);
            if (drag) {
                const double rho = v.ref->seaLevelDensity * std::exp(-(r - v.ref->radiusM) / v.ref->scaleHeightM);
                const VECTOR3 air = x.v - Cross(spin, x.r);
                force -= air * (0.5 * rho * Length(air) * loads.dragAreaM2);
            }
            d.dr = x.v;
            d.dv = x.r * (-mu / (r * r * r)) + force / mass;
            if (field) d.dv += perturbation;
            d.dq = attitudeRate(x.q, x.w);
            d.dw = angularAcceleration(inertia, invInertia, loads.torqueRootNm, x.w);
            return d;
        };
        const FlightRate k1 = rate(s, 0);
        const FlightRate k2 = rate(addRate(s, k1, h / 2), h / 2);
        const FlightRate k3 = rate(addRate(s, k2, h / 2), h / 2);
        const FlightRate k4 = rate(addRate(s, k3, h), h);
        FlightState next;
        next.r = s.r + (k1.dr + k2.dr * 2 + k3.dr * 2 + k4.dr) * (h / 6);
        next.v = s.v + (k1.dv + k2.dv * 2 + k3.dv * 2 + k4.dv) * (h / 6);
        next.q = normalized(Quat{s.q.w + (k1.dq.w + 2 * k2.dq.w + 2 * k3.dq.w + k4.dq.w) * (h / 6),
                                 s.q.x + (k1.dq.x + 2 * k2.dq.x + 2 * k3.dq.x + k4.dq.x) * (h / 6),
                                 s.q.y + (k1.dq.y + 2 * k2.dq.y + 2 * k3.dq.y + k4.dq.y) * (h / 6),
                                 s.q.z + (k1.dq.z + 2 * k2.dq.z + 2 * k3.dq.z + k4.dq.z) * (h / 6)});
        next.w = s.w + (k1.dw + k2.dw * 2 + k3.dw * 2 + k4.dw) * (h / 6);

        // Accounting: propellant and delta-v (integral of thrust / mass, exact for linear mass loss).
        if (mdot > 0) {
            const double m1 = m0 - mdot * h;
            const double logRatio = std::log(m0 / m1);
            for (size_t k = 0; k < loads.members.size(); ++k) {
                Vessel& m = *loads.members[k];
                const double used = std::min(m.propellantKg, loads.mdotKgps[k] * h);
                m.propellantKg -= used;
                if (tankEmpties && m.propellantKg < 1e-9 * m.cls.propellantMaxKg) m.propellantKg = 0;
                m.propellantUsedKg += used;
                m.deltaVUsedMps += Length(loads.forceRoot[k]) / mdot * logRatio;
            }
            loads.massKg = m1;
            // Inertia scales with the mass (per-unit-mass moments).
            loads.inertiaRoot = loads.inertiaRoot * (m1 / m0);
        }

        // Touchdown: the centre came down to the COG elevation while descending.
        const double alt0 = Length(s.r) - threshold;
        const double alt1 = Length(next.r) - threshold;
        const VECTOR3 vRel = next.v - Cross(spin, next.r);
        if (alt1 <= 0 && Dot(vRel, next.r) < 0) {
            const double f = alt0 > alt1 ? std::clamp(alt0 / (alt0 - alt1), 0.0, 1.0) : 1.0;
            v.rM = s.r + (next.r - s.r) * f;
            v.vMps = s.v + (next.v - s.v) * f;
            v.att = next.q;
            v.omegaVessel = next.w;
            const double tHit = t + h * f;
            touchdown(w, v, t0 + tHit);
            advanceLanded(w, v, t0 + tHit, dt - tHit);
            return;
        }
        s = next;
        t += h;
        if (tankEmpties) computeThrust(loads);
    }
    v.rM = s.r;
    v.vMps = s.v;
    v.att = s.q;
    v.omegaVessel = s.w;
}

void WorldState::updateGravityRef(Vessel& v, double simt) {
    if (v.landed || !v.ref) return;
    // Out of the sphere of influence: to the parent.
    while (v.ref->parent && Length(v.rM) > v.ref->soiRadiusM) {
        const StateVector s = v.ref->stateAboutParent(j2000Seconds(simt));
        v.rM += s.rM;
        v.vMps += s.vMps;
        v.ref = v.ref->parent;
    }
    // Into a child's sphere of influence.
    for (bool moved = true; moved;) {
        moved = false;
        for (Body* c : v.ref->children) {
            const StateVector s = c->stateAboutParent(j2000Seconds(simt));
            if (Length(v.rM - s.rM) < c->soiRadiusM) {
                v.rM -= s.rM;
                v.vMps -= s.vMps;
                v.ref = c;
                moved = true;
                break;
            }
        }
    }
}

void WorldState::advance(double dtS) {
    const double t0 = simTime();
    for (const auto& vp : vessels) {
        Vessel& v = *vp;
        if (!v.isRoot()) continue;
        if (v.landed) {
            advanceLanded(*this, v, t0, dtS);
        } else {
            advanceFlight(*this, v, t0, dtS);
            updateGravityRef(v, t0 + dtS);
        }
        updateMembers(v);
    }
    updatePadStatus();
}

}  // namespace vantor
