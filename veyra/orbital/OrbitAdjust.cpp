// Orbit adjustment: from the present orbit to a new coplanar one given by
// its apoapsis, periapsis and phase offset, one planned burn at a time.
#include "orbital/OrbitAdjust.h"

#include <algorithm>
#include <cmath>

#include "frame/VeyraConstants.h"
#include "orbital/Conics.h"
#include "orbital/DockingWalk.h"
#include "programs/AutopilotRecord.h"

namespace {

constexpr double TRANSFER_ANGLE = 130.0 * RAD;
constexpr double FIRST_CASE_DELAY = 120.0;   // s, burn delay when the new orbit lies wholly above
constexpr double MIN_LEAD = 120.0;           // s, shortest lead before a burn
constexpr double MIN_LEAD_DOCKED = 240.0;    // s, the same with a vessel docked
constexpr double NEAR_CIRCULAR = 1000.0;     // m between new apoapsis and periapsis
constexpr double SEARCH_STEP = 10.0 * RAD;
constexpr int SEARCH_STEPS = 36;
constexpr int REFINE_HALVINGS = 32;
constexpr double REFINE_TOLERANCE = 0.001;   // m
constexpr double SHORTEST_BURN = 10.0;       // s
// A crossing found closer than the lead is passed over: the search goes on
// from just after it, at most this many times, before waiting a full orbit.
constexpr int CROSSING_RETRIES = 3;
constexpr double PAST_CROSSING = 1e-6;       // rad
// A final burn of some 100 m/s, flown over half a minute, leaves the apsides
// kilometres off the request; while one is further off than this the
// program plans a trim burn from the orbit reached, at most MAX_TRIMS times.
constexpr double TRIM_TOLERANCE = 500.0;     // m
constexpr int MAX_TRIMS = 2;

// Phases of the program (progState).
enum {
    ADJUST_PREPARE = 0,
    ADJUST_PLAN = 1,
    ADJUST_WAIT = 2,
    ADJUST_BURN = 3,
    ADJUST_DONE = 4,
    ADJUST_NO_THRUST = -1  // no engine can fly the burns: nothing is commanded
};

double Clamp1(double c) { return std::clamp(c, -1.0, 1.0); }

// Angle into (-pi, pi].
double Wrap(double x) {
    x = std::fmod(x, 2.0 * PI);
    if (x > PI) x -= 2.0 * PI;
    if (x <= -PI) x += 2.0 * PI;
    return x;
}

bool Finite(const VECTOR3& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

}  // namespace

bool ApsisOrbitOf(double A, double P, double R, double rLength, double rDotV, double mu, ApsisOrbit& orbit) {
    orbit = ApsisOrbit{};
    const double sum = A + P + 2.0 * R;
    if (!(sum > 0) || !(mu > 0) || !(rLength > 0) || !(P + R > 0)) return false;
    ApsisOrbit o;
    o.e = std::max(0.0, 2.0 * (A + R) / sum - 1.0);
    o.a = (A + P) / 2.0 + R;
    o.p = (1.0 - o.e * o.e) * o.a;
    o.period = 2.0 * PI * std::sqrt(o.a * o.a * o.a / mu);
    if (!(o.e < 1.0) || !std::isfinite(o.period)) return false;
    o.circular = o.e < CIRCULAR_ECCENTRICITY;
    if (o.circular) {
        o.nu = 0;  // the vessel is at the orbit's periapsis now
    } else {
        o.nu = std::acos(Clamp1((o.p / rLength - 1.0) / o.e));
        if (rDotV < 0) o.nu = -o.nu;
    }
    o.timeToPeriapsis = o.period - TimeSincePeriapsis(o, o.nu, mu);
    orbit = o;
    return true;
}

double OutboundTime(const ApsisOrbit& orbit, double x, double mu) {
    const double folded = std::fabs(Wrap(x));
    const double c = std::cos(folded);
    const double E = std::acos(Clamp1((c + orbit.e) / (1.0 + orbit.e * c)));
    return std::sqrt(orbit.a * orbit.a * orbit.a / mu) * (E - orbit.e * std::sin(E));
}

double TimeSincePeriapsis(const ApsisOrbit& orbit, double x, double mu) {
    const double t = OutboundTime(orbit, x, mu);
    return Wrap(x) >= 0 ? t : orbit.period - t;
}

double TimeAhead(const ApsisOrbit& orbit, double x, double mu) {
    double dt = TimeSincePeriapsis(orbit, x, mu) - TimeSincePeriapsis(orbit, orbit.nu, mu);
    if (dt < 0) dt += orbit.period;
    return dt;
}

double AnomalyAtRadius(const ApsisOrbit& orbit, double radius) {
    if (orbit.circular || !(radius > 0)) return 0;
    return std::acos(Clamp1((orbit.p / radius - 1.0) / orbit.e));
}

double CircularBurnDelay(const ApsisOrbit& orbit, double tc, double tNu, double minLead) {
    const double tpe = orbit.timeToPeriapsis;
    double tb;
    if (tpe < tc) {
        tb = tpe + tc;  // between the inbound point and periapsis: the outbound one is next
    } else {
        tb = tpe - tc;  // the inbound point
        if (tNu < tc) {
            tb = tc - tNu;  // still before the outbound point
            if (tb < minLead) tb = tpe - tc;
        }
    }
    if (tb < minLead) tb = tpe + tc;
    return tb;
}

NewOrbit NewOrbitOf(double rA, double rP, double phase) {
    NewOrbit o;
    o.rA = rA;
    o.rP = rP;
    o.e = rA + rP > 0 ? 2.0 * rA / (rA + rP) - 1.0 : 0.0;
    o.a = (rA + rP) / 2.0;
    o.p = (1.0 - o.e * o.e) * o.a;
    o.phase = phase;
    return o;
}

double NewRadiusAt(const NewOrbit& orbit, double x) { return orbit.p / (1.0 + orbit.e * std::cos(x + orbit.phase)); }

namespace {

double PresentRadiusAt(const ApsisOrbit& orbit, double x) { return orbit.p / (1.0 + orbit.e * std::cos(x)); }

}  // namespace

bool FindCrossing(const ApsisOrbit& present, const NewOrbit& next, double start, double startRadius, double& x) {
    x = start;
    const bool above = startRadius > NewRadiusAt(next, start);
    double lo = start, hi = start;
    bool found = false;
    for (int step = 1; step <= SEARCH_STEPS && !found; ++step) {
        lo = hi;
        hi = start + step * SEARCH_STEP;
        found = (PresentRadiusAt(present, hi) > NewRadiusAt(next, hi)) != above;
    }
    if (!found) return false;
    // Halving: keep the half in which the order changes.
    double mid = hi;
    for (int halving = 0; halving < REFINE_HALVINGS; ++halving) {
        mid = (lo + hi) / 2.0;
        const double difference = PresentRadiusAt(present, mid) - NewRadiusAt(next, mid);
        if (std::fabs(difference) < REFINE_TOLERANCE) break;
        if ((difference > 0) == above) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    x = mid;
    return true;
}

VECTOR3 NewOrbitVelocity(const NewOrbit& orbit, double nuNew, const VECTOR3& r1, const VECTOR3& u1, double mu) {
    const double r1Length = Length(r1);
    const VECTOR3 rHat = r1 / r1Length;
    const VECTOR3 nHat = Unit(Cross(r1, u1));
    const VECTOR3 tHat = Unit(Cross(nHat, rHat));
    // Flight-path angle of the new orbit at that anomaly.
    const double h = std::sqrt(mu * orbit.a * (1.0 - orbit.e * orbit.e));
    const double sinGamma =
        orbit.e * std::sin(nuNew) / std::sqrt(1.0 + 2.0 * orbit.e * std::cos(nuNew) + orbit.e * orbit.e);
    const double cosGamma = std::sqrt(std::max(0.0, 1.0 - sinGamma * sinGamma));
    const double horizontal = h / r1Length;
    const double radial = cosGamma > 0 ? sinGamma / cosGamma * horizontal : 0.0;
    return radial * rHat + horizontal * tHat;
}

double TrueAnomalyOf(const VECTOR3& r, const VECTOR3& v, double mu) {
    const double rLength = Length(r);
    if (!(rLength > 0) || !(mu > 0)) return 0;
    const VECTOR3 eVec = ((Dot(v, v) - mu / rLength) * r - Dot(r, v) * v) / mu;
    const double e = Length(eVec);
    if (!(e >= CIRCULAR_ECCENTRICITY)) return 0;
    const double nu = std::acos(Clamp1(Dot(eVec, r) / (e * rLength)));
    return Dot(r, v) < 0 ? -nu : nu;
}

bool FullThrustBurnTime(double dv, double m, double F, double ce, double& time) {
    time = 0;
    if (!(F > 0) || !(m > 0) || !(dv >= 0) || !std::isfinite(dv) || !std::isfinite(F) || !std::isfinite(m)) {
        return false;
    }
    double t;
    if (ce > 0 && std::isfinite(ce)) {
        const double fuel = (1.0 - std::exp(-dv / ce)) * m;
        t = fuel / (F / ce);
    } else {
        t = m * dv / F;
    }
    if (!std::isfinite(t)) return false;
    time = t;
    return true;
}

// ---------------------------------------------------------------------------
// The program.

void AutopilotRecord::OrbitAdjustStep(double simt) {
    VESSEL* v = Vessel();
    if (v == nullptr) return;
    for (int mode = NAVMODE_KILLROT; mode <= NAVMODE_HOLDALT; ++mode) v->DeactivateNavmode(mode);
    const double mu = BodyMu();
    const double R = BodyRadius();
    OBJHANDLE body = v->GetGravityRef();
    VECTOR3 r = {0, 0, 0}, vel = {0, 0, 0};
    v->GetRelativePos(body, r);
    v->GetRelativeVel(body, vel);

    if (progState == ADJUST_NO_THRUST) return;

    if (progState == ADJUST_PREPARE) {
        const double hover = v->GetMaxThrust(ENGINE_HOVER);
        const double main = v->GetMaxThrust(ENGINE_MAIN);
        engineSet = (hover > 0 ? 2 : 0) + (main > 0 ? 1 : 0);
        flag1 = 0;
        flag5 = 0;  // trim burns flown
        params[1] *= 1000.0;
        params[2] *= 1000.0;
        if (engineSet == 0) {
            // Nothing can fly a burn: stay on the page and say so.
            Log("orbit adjust: no engine thrust\n");
            progState = ADJUST_NO_THRUST;
            return;
        }
        progState = ADJUST_PLAN;
    }

    if (progState == ADJUST_PLAN) {
        const double F = v->GetMaxThrust(engineSet == 2 ? ENGINE_HOVER : ENGINE_MAIN);
        bool docked = false;
        const double m = AssemblyMass(v, docked);
        bestPhase = docked ? MIN_LEAD_DOCKED : MIN_LEAD;

        // Present orbit from its apsides, new orbit from the request.
        const ConicTimes times = OrbitTimes(r, vel);
        ApsisOrbit present;
        if (!ApsisOrbitOf(times.apoapsisAlt, times.periapsisAlt, R, Length(r), Dot(r, vel), mu, present)) {
            Log("orbit adjust: no closed present orbit\n");
            return;  // plan again at the next pass
        }
        const double T = present.period;
        const double A = times.apoapsisAlt, P = times.periapsisAlt;
        const double phase = params[3] * RAD;
        const NewOrbit next = NewOrbitOf(R + params[1], R + params[2], phase);

        enum { TRANSFER, SINGLE } kind = TRANSFER;
        double tb = bestPhase;
        VECTOR3 dv = {0, 0, 0};
        if (params[2] > A) {
            tb = FIRST_CASE_DELAY;  // wholly above
        } else if (params[1] < P) {
            tb = bestPhase;  // wholly below
        } else if (std::fabs(params[1] - params[2]) < NEAR_CIRCULAR) {
            // Single tangential burn to circular speed where the present orbit
            // reaches the new radius (or comes nearest to it).
            const double nuC = AnomalyAtRadius(present, R + params[1]);
            const double tc = OutboundTime(present, nuC, mu);
            // A circular present orbit is at that radius everywhere: burn
            // as soon as the lead allows.
            tb = present.circular ? bestPhase
                                  : CircularBurnDelay(present, tc, OutboundTime(present, present.nu, mu), bestPhase);
            VECTOR3 r1, u1;
            if (!PropagateConic(r, vel, mu, tb, r1, u1)) {
                Log("orbit adjust: burn point not found, planning again\n");
                return;
            }
            const VECTOR3 tHat = Unit(Cross(Unit(Cross(r1, u1)), Unit(r1)));
            dv = std::sqrt(mu / Length(r1)) * tHat - u1;
            kind = SINGLE;
        } else {
            // Single burn at the next crossing at least the lead ahead.
            double start = present.nu, startRadius = Length(r), x = 0;
            bool found = false;
            for (int attempt = 0; attempt < CROSSING_RETRIES; ++attempt) {
                if (!FindCrossing(present, next, start, startRadius, x)) break;
                found = true;
                tb = TimeAhead(present, x, mu);
                if (tb >= bestPhase) break;
                start = x + PAST_CROSSING;
                startRadius = present.p / (1.0 + present.e * std::cos(start));
            }
            if (found) {
                if (tb < bestPhase) tb += T;
                VECTOR3 r1, u1;
                if (!PropagateConic(r, vel, mu, tb, r1, u1)) {
                    Log("orbit adjust: burn point not found, planning again\n");
                    return;
                }
                dv = NewOrbitVelocity(next, x + phase, r1, u1, mu) - u1;
                kind = SINGLE;
            } else {
                tb = bestPhase;
            }
        }

        double arrival = 0;
        if (kind == TRANSFER) {
            // Lambert arc to the new orbit's point 130 degrees ahead of the burn.
            VECTOR3 r1, u1;
            if (!PropagateConic(r, vel, mu, tb, r1, u1)) {
                Log("orbit adjust: burn point not found, planning again\n");
                return;
            }
            const VECTOR3 rHat = Unit(r1);
            const VECTOR3 tHat = Unit(Cross(Unit(Cross(r1, u1)), r1));
            const double delta = std::acos(Clamp1(Dot(Unit(r), rHat)));
            const double nuAim = present.nu + delta + TRANSFER_ANGLE + phase;
            const double rho = next.p / (1.0 + next.e * std::cos(nuAim));
            const VECTOR3 r2 = rho * (std::sin(TRANSFER_ANGLE) * tHat + std::cos(TRANSFER_ANGLE) * rHat);
            const double flight = TRANSFER_ANGLE / (2.0 * PI) * T;
            VECTOR3 departure, arrivalVel;
            if (!LambertVelocities(r1, r2, flight, mu, departure, arrivalVel)) {
                Log("orbit adjust: no transfer arc, planning again\n");
                return;
            }
            dv = departure - u1;
            arrival = simt + tb + flight;
            // The next plan starts from the transfer orbit: keep the new
            // orbit's orientation by restating the phase against it.
            const double nuTransfer = TrueAnomalyOf(r1, departure, mu);
            params[3] = Wrap(phase + present.nu + delta - nuTransfer) * DEG;
            if (params[2] > A) Log("delta=%.3f %.3f %.3f dv=%.3f \n", dv.x, dv.y, dv.z, Length(dv));
        }

        // Burn length by the rocket equation, centred on the burn point.
        double L = 0;
        if (!Finite(dv) || !std::isfinite(tb) || !FullThrustBurnTime(Length(dv), m, F, v->GetISP(), L)) {
            Log("orbit adjust: no finite burn, planning again\n");
            return;
        }
        if (L > SHORTEST_BURN) {
            thrustLevel = 1.0;
        } else {
            thrustLevel = L / SHORTEST_BURN;
            L = SHORTEST_BURN;
        }
        transferDv = dv;
        flag1 = kind == TRANSFER ? 1 : 0;
        rendezvousTime = kind == TRANSFER ? arrival : 0.0;
        eventTime = simt + tb - L / 2.0;
        burnEndTime = eventTime + L;
        Log("orbit adjust plan: kind=%d tb=%.1f dv=%.3f L=%.1f level=%.3f\n", flag1, tb, Length(dv), L, thrustLevel);
        progState = ADJUST_WAIT;
    }

    // Hover engines fire along the y axis, main engines along z.
    const int burnAxis = engineSet == 2 ? 1 : 2;
    if (progState == ADJUST_WAIT) {
        CloseLog();
        PointAxis(transferDv, burnAxis, 0);
    } else if (progState == ADJUST_BURN) {
        PointAxis(transferDv, burnAxis, 0);
    } else if (progState >= ADJUST_DONE) {
        // Trim from the orbit reached while an apsis is still off; the new
        // orbit is then the present one, so its phase offset is 0.
        const ConicTimes reached = OrbitTimes(r, vel);
        const double apoapsisError = std::fabs(reached.apoapsisAlt - std::max(params[1], params[2]));
        const double periapsisError = std::fabs(reached.periapsisAlt - std::min(params[1], params[2]));
        Log("orbit adjust: reached %.0f x %.0f m, off %.0f %.0f m\n", reached.apoapsisAlt, reached.periapsisAlt,
            apoapsisError, periapsisError);
        if (std::max(apoapsisError, periapsisError) > TRIM_TOLERANCE && flag5 < MAX_TRIMS) {
            ++flag5;
            params[3] = 0;
            progState = ADJUST_PLAN;
            return;
        }
        state = STATE_ORBIT_MENU;
        return;
    }

    // Ignition once the planned start has come.
    if (progState == ADJUST_WAIT && simt > eventTime) {
        burnEndTime = simt + (burnEndTime - eventTime);
        if (engineSet == 2) {
            v->SetEngineLevel(ENGINE_HOVER, thrustLevel);
            thFlag = CUTOFF_HOVER;
        } else {
            v->SetEngineLevel(ENGINE_MAIN, thrustLevel);
            thFlag = CUTOFF_MAIN;
        }
        progState = ADJUST_BURN;
        cutoffInc = flag1 == 1 ? -2 : 1;
    }
}
