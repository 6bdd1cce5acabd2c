// Orbit adjustment (543): from the present orbit to a new coplanar one given
// by its apoapsis, periapsis and phase offset, one planned burn at a time.
#include <algorithm>
#include <cmath>

#include "common/VeyraConstants.h"
#include "common/VeyraMath.h"
#include "orbital/Conics.h"
#include "orbital/OrbitAdjust.h"
#include "programs/AutopilotRecord.h"
#include "programs/DockingWalk.h"

namespace {

constexpr double TRANSFER_ANGLE = 130.0 * RAD;
constexpr double FIRST_CASE_DELAY = 120.0;  // s, burn delay when the new orbit lies wholly above
constexpr double MIN_LEAD = 120.0;          // s, shortest lead before a burn
constexpr double MIN_LEAD_DOCKED = 240.0;   // s, the same with a vessel docked
constexpr double NEAR_CIRCULAR = 1000.0;    // m between new apoapsis and periapsis
constexpr double SHORTEST_BURN = 10.0;      // s
// A crossing found closer than the lead is passed over: the search goes on
// from just after it, at most this many times, before waiting a full orbit.
constexpr int CROSSING_RETRIES = 3;
constexpr double PAST_CROSSING = 1e-6;  // rad
// A final burn of some 100 m/s, flown over half a minute, leaves the apsides
// kilometres off the request; while one is further off than this the
// program plans a trim burn from the orbit reached, at most MAX_TRIMS times.
constexpr double TRIM_TOLERANCE = 500.0;  // m
constexpr int MAX_TRIMS = 2;

}  // namespace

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
            const double delta = std::acos(ClampToUnit(Dot(Unit(r), rHat)));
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
            params[3] = WrapAngle(phase + present.nu + delta - nuTransfer) * DEG;
            if (params[2] > A) Log("delta=%.3f %.3f %.3f dv=%.3f \n", dv.x, dv.y, dv.z, Length(dv));
        }

        // Burn length by the rocket equation, centred on the burn point.
        double L = 0;
        if (!AllFinite(dv) || !std::isfinite(tb) || !FullThrustBurnTime(Length(dv), m, F, v->GetISP(), L)) {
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
        ChangeState(STATE_ORBIT_MENU, BY_PROGRAM);
        return;
    }

    // Ignition once the planned start has come.
    if (progState == ADJUST_WAIT && simt > eventTime) {
        StartTimedBurn(v, engineSet == 2 ? CUTOFF_HOVER : CUTOFF_MAIN, thrustLevel, simt + (burnEndTime - eventTime));
        progState = ADJUST_BURN;
        cutoffInc = flag1 == 1 ? -2 : 1;
    }
}
