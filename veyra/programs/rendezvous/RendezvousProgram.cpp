// Rendezvous with a target vessel: wait for the phase geometry, choose the
// departure of a two-impulse transfer, fly it and correct it twice on the way
// (phases 0-8). Where the phase would take long to come round (orbits nearly
// equal), a phasing orbit closes it first (PHASING_PLAN to PHASING_BURN, then
// phase 0 again). Phases 9 and 10, the final approach, are
// FinalApproachProgram.cpp.
#include <cmath>

#include "common/VeyraConstants.h"
#include "common/VeyraMath.h"
#include "orbital/Rendezvous.h"
#include "programs/AutopilotRecord.h"
#include "programs/DockingWalk.h"
#include "programs/rendezvous/RendezvousSituation.h"

namespace {

constexpr double TRANSFER_FRACTION = 0.361;  // of the target's period
constexpr double MAX_PHASE_WAIT = 7200;      // s
constexpr double NEVER_WAIT = 1e8;           // s, shown while the phase never moves
constexpr double SEARCH_TOLERANCE = 0.0001;
constexpr double GOLDEN_R = 0.61803399;
constexpr double GOLDEN_C = 1.0 - GOLDEN_R;
constexpr int SEARCH_ITERATIONS = 30;
constexpr double SEARCH_TAIL = 1000;     // s searched beyond zero phase
constexpr double LOW_PERIAPSIS = 18461;  // m
// Where either orbit is lower than LOW_PERIAPSIS allows, a transfer may dip
// to this fraction of the lower periapsis altitude of the two.
constexpr double LOW_ORBIT_FRACTION = 0.8;
// A transfer costing more than this times the cost the departure search
// found, plus TRANSFER_COST_SLACK, is not flown: the departure is chosen
// again.
constexpr double TRANSFER_COST_FACTOR = 2.0;
constexpr double TRANSFER_COST_SLACK = 10;     // m/s
constexpr double POSTPONE = 1800;              // s
constexpr double REPLAN_INTERVAL = 60;         // s
constexpr double NOMINAL_BURN = 10;            // s
constexpr double FIRST_CORRECTION = 1800;      // s before arrival
constexpr double SECOND_CORRECTION = 900;      // s before arrival
constexpr double MIN_ENGINE_CORRECTION = 1.0;  // m/s
constexpr double ATTITUDE_LEAD = 120;          // s
constexpr double ATTITUDE_LEAD_DOCKED = 240;   // s
constexpr double NO_SOLUTION_COST = 1e30;      // m/s: a departure without a transfer
// A phase that comes round only after more than PHASING_WAIT target periods
// is closed by a phasing orbit instead: the own vessel drifts on it for
// PHASING_REVOLUTIONS turns and is then back where it burned, with the target
// there too. More turns would cost less delta-v and take longer.
constexpr double PHASING_WAIT = 25;
constexpr int PHASING_REVOLUTIONS = 20;

void ReleaseNavmodes(VESSEL* v) {
    for (int mode = NAVMODE_KILLROT; mode <= NAVMODE_HOLDALT; ++mode) v->DeactivateNavmode(mode);
}

void SlowTimeToRealTime() {
    if (vapiGetTimeAcceleration() > 1) vapiSetTimeAcceleration(1);
}

// Level of an engine burn of about the nominal length, and that length.
void NominalBurn(double dv, double mass, double thrust, double& level, double& length) {
    level = 0;
    length = 0;
    if (!(thrust > 0) || !(dv > 0) || !(mass > 0)) return;
    level = std::fmin(dv * mass / NOMINAL_BURN / thrust, 1.0);
    length = dv * mass / (thrust * level);
    if (!std::isfinite(length)) level = length = 0;
}

// Cost (sum of both impulses, m/s) of a transfer that leaves t seconds from
// now and arrives ttr later at the target.
double TransferCost(AutopilotRecord& record, const RendezvousSituation& s, double t, double ttr) {
    VECTOR3 r1, u1, r2, w2, vd, va;
    if (!PropagateConic(s.rt, s.vt, s.mu, t + ttr, r2, w2) || !PropagateConic(s.r, s.v, s.mu, t, r1, u1) ||
        !LambertVelocities(r1, r2, ttr, s.mu, vd, va)) {
        record.Log("cost t=%.1f: no transfer\n", t);
        return NO_SOLUTION_COST;
    }
    const double cost = Length(vd - u1) + Length(va - w2);
    record.Log("cost t=%.1f dv=%.3f\n", t, cost);
    return std::isfinite(cost) ? cost : NO_SOLUTION_COST;
}

// Departure (s from now) of least cost in [a, b] around the middle c:
// golden-section search when c brackets a minimum, else the better end.
// cost: the cost of the departure returned.
double BestDeparture(AutopilotRecord& record, const RendezvousSituation& s, double a, double b, double c, double t0,
                     double ttr, double& cost) {
    const double fa = TransferCost(record, s, a, ttr);
    const double fb = TransferCost(record, s, b, ttr);
    const double fc = TransferCost(record, s, c, ttr);
    if (fc > fa || fc > fb) {
        double departure = t0;
        cost = departure == c ? fc : TransferCost(record, s, departure, ttr);
        if (fa < fc) {
            departure = a;
            cost = fa;
        }
        if (fb < fa) {
            departure = b;
            cost = fb;
        }
        record.Log("no bracket: departure %.1f\n", departure);
        return departure;
    }
    double x0 = a, x3 = b, x1, x2;
    if (std::fabs(c - a) < std::fabs(b - c)) {
        x1 = c;
        x2 = c + GOLDEN_C * (b - c);
    } else {
        x2 = c;
        x1 = c - GOLDEN_C * (c - a);
    }
    double f1 = TransferCost(record, s, x1, ttr);
    double f2 = TransferCost(record, s, x2, ttr);
    for (int k = 0; k < SEARCH_ITERATIONS; ++k) {
        if (std::fabs(x3 - x0) <= SEARCH_TOLERANCE * (std::fabs(x1) + std::fabs(x2))) break;
        if (f2 < f1) {
            x0 = x1;
            x1 = x2;
            x2 = GOLDEN_R * x1 + GOLDEN_C * x3;
            f1 = f2;
            f2 = TransferCost(record, s, x2, ttr);
        } else {
            x3 = x2;
            x2 = x1;
            x1 = GOLDEN_R * x2 + GOLDEN_C * x0;
            f2 = f1;
            f1 = TransferCost(record, s, x1, ttr);
        }
        record.Log("search %d: %.2f %.2f %.2f %.2f\n", k, x0, x1, x2, x3);
    }
    cost = std::fmin(f1, f2);
    return f1 < f2 ? x1 : x2;
}

// Lowest periapsis altitude (m) a transfer or a phasing orbit may have:
// LOW_PERIAPSIS, or well below both orbits where one of them is that low.
double LowPeriapsisLimit(AutopilotRecord& record, const RendezvousSituation& s) {
    const double lowest =
        std::fmin(record.OrbitTimes(s.r, s.v).periapsisAlt, record.OrbitTimes(s.rt, s.vt).periapsisAlt);
    return std::fmin(LOW_PERIAPSIS, LOW_ORBIT_FRACTION * lowest);
}

// A burn along the velocity onto a drift orbit that closes the phase.
struct PhasingChoice {
    double dv = 0;                   // m/s along the velocity (negative: against it)
    double period = 0;               // s, of the drift orbit
    double cost = NO_SOLUTION_COST;  // m/s, the burn and the later one off the drift orbit
};

// The cheaper of the higher and the lower drift orbit for the own vessel at
// (r, u), the target at (rt, vt) of period targetPeriod; a drift orbit whose
// periapsis falls below lowLimit (m altitude) is not flown. The cost counts
// the burn onto the drift orbit and the burn that later matches the target's
// period. cost stays NO_SOLUTION_COST when neither orbit will do.
PhasingChoice ChoosePhasing(AutopilotRecord& record, const VECTOR3& r, const VECTOR3& u, const VECTOR3& rt,
                            const VECTOR3& vt, double mu, double targetPeriod, double lowLimit) {
    PhasingChoice best;
    const double phase = PhaseAngle(r, rt, vt);
    const double speed = Length(u);
    const double matched = SpeedForPeriod(Length(r), targetPeriod, mu);
    for (const bool higher : {true, false}) {
        const double period = DriftPeriod(phase, targetPeriod, PHASING_REVOLUTIONS, higher);
        const double driftSpeed = SpeedForPeriod(Length(r), period, mu);
        if (!(driftSpeed > 0) || !(matched > 0)) continue;
        const double periapsisAlt = record.OrbitTimes(r, SafeUnit(u) * driftSpeed).periapsisAlt;
        const double cost = std::fabs(driftSpeed - speed) + std::fabs(matched - driftSpeed);
        record.Log("phasing %s: period %.1f dv %.3f cost %.3f periapsis %.0f\n", higher ? "higher" : "lower", period,
                   driftSpeed - speed, cost, periapsisAlt);
        if (periapsisAlt < lowLimit || !(cost < best.cost)) continue;
        best.dv = driftSpeed - speed;
        best.period = period;
        best.cost = cost;
    }
    return best;
}

}  // namespace

void AutopilotRecord::RendezvousStep(double simt) {
    VESSEL* own = Vessel();
    if (own == nullptr) return;
    ReleaseNavmodes(own);
    if (progState == 9 || progState == 10) {
        FinalApproachStep(simt);
        return;
    }
    RendezvousSituation s;
    if (!ReadRendezvousSituation(*this, s)) return;
    const double now = simt;
    const double targetPeriod = OrbitTimes(s.rt, s.vt).period;
    if (!(targetPeriod > 0)) {
        Log("Target not in a closed orbit\n");
        return;
    }
    const double ttr = TRANSFER_FRACTION * targetPeriod;
    const int burnAxis = engineSet == 2 ? 1 : 2;

    switch (progState) {
        case 0: {
            // Wait for the phase geometry, then choose the departure.
            bestPhase = s.docked ? ATTITUDE_LEAD_DOCKED : ATTITUDE_LEAD;
            double p, q;
            TargetPhase(p, q);
            double t0 = TimeToZeroPhase(p, q);
            // On a phasing orbit the phase comes round when the drift orbit
            // brings the vessel back to where it burned: the mean phase rate
            // misses that moment by the swing of an eccentric drift orbit.
            if (phasing == PHASING_DRIFT && phasingMeetTime > now) t0 = phasingMeetTime - now;
            Log("phase=%.4f rate=%.3e t0=%.1f lead=%.0f\n", p * DEG, q, t0, bestPhase);
            if (t0 < 0 || t0 > MAX_PHASE_WAIT) {
                params[0] = 0;
                rendezvousTime = now + (t0 < 0 ? NEVER_WAIT : t0);
                // A wait of weeks between nearly equal orbits: fly a phasing
                // orbit first (once; on it the wait is short).
                if ((t0 < 0 || t0 > PHASING_WAIT * targetPeriod) && phasing == PHASING_NONE) progState = PHASING_PLAN;
                return;
            }
            const double a = bestPhase;
            const double b = t0 + SEARCH_TAIL;
            const double c = (a < t0 && t0 < b) ? t0 : (a + b) / 2;
            const double departure = BestDeparture(*this, s, a, b, c, t0, ttr, plannedTransferCost);
            inPlaneTime2 = now + departure;  // the chosen departure; burns are placed around it
            eventTime = inPlaneTime2;
            progState = 1;
            Log("departure in %.1f s\n", departure);
            break;
        }
        case 1: {
            // Plan the transfer burn for the chosen departure.
            progState = 2;
            const ThrustConfig config = ReadThrustConfig(own, 0.0);
            engineSet = config.engineSet;
            const double F = config.BurnThrust();
            const double ce = own->GetISP();
            if (!(F > 0)) {
                Log("No engine for the transfer burn\n");
                progState = 1;
                return;
            }
            const double t = inPlaneTime2 - now;
            rendezvousTime = now + t + ttr;
            VECTOR3 r1, u1, r2, w2, vd, va;
            if (!PropagateConic(s.rt, s.vt, s.mu, t + ttr, r2, w2) || !PropagateConic(s.r, s.v, s.mu, t, r1, u1) ||
                !LambertVelocities(r1, r2, ttr, s.mu, vd, va)) {
                Log("Transfer has no solution: planning again\n");
                progState = 0;
                return;
            }
            const VECTOR3 dv = vd - u1;
            double level, length;
            NominalBurn(Length(dv), s.mass, F, level, length);
            thrustLevel = level;
            const double thrust = F * level;
            // Displacement during the burn at constant acceleration.
            const VECTOR3 shift = length > 0 ? dv * (length / 2) : VECTOR3{0, 0, 0};
            Log("Lambert r1=%.0f r2=%.0f t=%.1f dv=%.3f L=%.2f shift=%.1f\n", Length(r1), Length(r2), ttr, Length(dv),
                length, Length(shift));
            if (!LambertVelocities(r1 + shift, r2, ttr, s.mu, vd, va)) {
                Log("Transfer has no solution: planning again\n");
                progState = 0;
                return;
            }
            params[0] = Length(va - w2);
            // A transfer far dearer than the departure search found (the
            // geometry moved on after postponements) is planned again.
            if (Length(dv) + params[0] > TRANSFER_COST_FACTOR * plannedTransferCost + TRANSFER_COST_SLACK) {
                Log("Transfer costs %.1f m/s, planned %.1f: planning again\n", Length(dv) + params[0],
                    plannedTransferCost);
                progState = 0;
                return;
            }
            // A transfer heading for a periapsis near the surface is not flown.
            const double lowLimit = LowPeriapsisLimit(*this, s);
            const ConicTimes conic = OrbitTimes(r1 + shift, vd);
            if (conic.timeToPeriapsis < conic.timeToApoapsis && conic.periapsisAlt < lowLimit) {
                Log("Low periapsis %.0f m: postponed\n", conic.periapsisAlt);
                inPlaneTime2 += POSTPONE;
                eventTime = inPlaneTime2;
                inPlaneTime1 = now + REPLAN_INTERVAL;
                return;
            }
            transferDv = vd - u1;
            // Start early by the time the fuel for the burn takes to flow.
            eventTime = inPlaneTime2;
            if (thrust > 0) eventTime -= BurnLength(Length(dv), s.mass, thrust, ce);
            burnEndTime = eventTime + length;
            inPlaneTime1 = now + REPLAN_INTERVAL;
            Log("Transfer dv=%.3f arrival dv=%.3f burn at %.1f for %.2f s\n", Length(transferDv), params[0], eventTime,
                length);
            break;
        }
        case 2:
            // Coast, tracking the target; plan anew every minute.
            PointAxis(SafeUnit(s.rt - s.r), 2, 0);
            if (eventTime - bestPhase < now) {
                progState = 3;
                return;
            }
            if (now > inPlaneTime1) progState = 1;
            break;
        case 3:
            // Turn to the burn attitude and ignite at the planned time.
            SlowTimeToRealTime();
            PointAxis(SafeUnit(transferDv), burnAxis, 0);
            if (now > eventTime) {
                progState = 4;
                StartTimedBurn(own, engineSet == 2 ? CUTOFF_HOVER : CUTOFF_MAIN, thrustLevel,
                               now + (burnEndTime - eventTime));
                Log("Transfer burn\n");
                flag1 = 0;
                cutoffInc = 1;
            }
            break;
        case 4:
            // Transfer burn; the timed cut-off moves on to phase 5.
            PointAxis(SafeUnit(transferDv), burnAxis, 0);
            break;
        case 5: {
            progState = 6;
            const ThrustConfig config = ReadThrustConfig(own, 0.8);
            engineSet = config.engineSet;
            const double F = config.BurnThrust();
            const double tau = rendezvousTime - now;
            VECTOR3 ra, va0, rta, vta;
            const bool predicted =
                PropagateConic(s.rt, s.vt, s.mu, tau, rta, vta) && PropagateConic(s.r, s.v, s.mu, tau, ra, va0);
            if (predicted) Log("Miss distance %.1f m in %.1f s\n", Length(ra - rta), tau);
            PointAxis(SafeUnit(s.rt - s.r), 2, 0);

            const double tc = rendezvousTime - (tau > FIRST_CORRECTION ? FIRST_CORRECTION : SECOND_CORRECTION);
            VECTOR3 rc, uc, vd, va;
            // Without a prediction of both paths there is no correction to
            // aim: the final approach works from the measured relative state.
            if (!predicted || !PropagateConic(s.r, s.v, s.mu, tc - now, rc, uc) ||
                !LambertVelocities(rc, rta, tau - (tc - now), s.mu, vd, va)) {
                // Too late for a correction: the final approach takes over.
                Log("No correction possible: final approach\n");
                flag1 = 0;
                flag4 = 0;
                progState = 9;
                return;
            }
            transferDv = vd - uc;
            params[0] = Length(vta - va);
            const double dv = Length(transferDv);
            const double linearThrust = GroupMaxThrust(own, THGROUP_LIN_PZ);
            double length = 0;
            if ((dv > MIN_ENGINE_CORRECTION || !(linearThrust > 0)) && F > 0) {
                flag5 = engineSet == 2 ? 2 : 1;
                NominalBurn(dv, s.mass, F, thrustLevel, length);
            } else if (linearThrust > 0) {
                // Small corrections on the linear thrusters, throttled down
                // so that the burn lasts at least about ten seconds.
                flag5 = 0;
                length = dv * s.mass / linearThrust;
                thrustLevel = 1;
                if (length < NOMINAL_BURN) {
                    thrustLevel = 0.1;
                    length *= 10;
                }
                if (length < NOMINAL_BURN) {
                    thrustLevel = 0.01;
                    length *= 10;
                }
            } else {
                flag5 = 0;  // nothing to burn with: the correction passes empty
                thrustLevel = 0;
            }
            if (!std::isfinite(length)) length = 0;
            eventTime = tc - length;
            burnEndTime = eventTime + length;
            inPlaneTime1 = now + REPLAN_INTERVAL;
            Log("Correction dv=%.3f at %.1f for %.2f s f5=%d level=%.2f\n", dv, eventTime, length, flag5, thrustLevel);
            break;
        }
        case 6:
            PointAxis(SafeUnit(s.rt - s.r), 2, 0);
            if (eventTime - bestPhase < now) progState = 7;
            if (now > inPlaneTime1) progState = 5;
            break;
        case 7:
            SlowTimeToRealTime();
            PointAxis(SafeUnit(transferDv), flag5 == 2 ? 1 : 2, 0);
            if (thFlag == CUTOFF_NONE && now > eventTime) {
                progState = 8;
                StartTimedBurn(own, flag5 == 0 ? CUTOFF_LINEAR : (flag5 == 2 ? CUTOFF_HOVER : CUTOFF_MAIN), thrustLevel,
                               now + (burnEndTime - eventTime));
                flag1 += 1;
                cutoffInc = 0;
                Log("Correction Burn th=%d f5=%d bt=%.1f\n", thFlag, flag5, burnEndTime - now);
            }
            break;
        case 8:
            digitPos = 0;
            PointAxis(SafeUnit(transferDv), flag5 == 2 ? 1 : 2, 0);
            if (thFlag > 0) break;
            if (flag1 == 1) {
                progState = 5;  // the second correction is planned next
                break;
            }
            flag1 = 0;
            flag4 = 0;
            progState = 9;
            break;
        case PHASING_PLAN: {
            // The burn onto the drift orbit, after the turn to its attitude;
            // without one the program waits for the phase as it is.
            progState = 0;
            phasing = PHASING_NOT_POSSIBLE;
            const ThrustConfig config = ReadThrustConfig(own, 0.0);
            const double F = config.BurnThrust();
            const double lead = bestPhase;
            VECTOR3 rb, ub, rtb, vtb;
            if (!(F > 0) || !PropagateConic(s.r, s.v, s.mu, lead, rb, ub) ||
                !PropagateConic(s.rt, s.vt, s.mu, lead, rtb, vtb)) {
                Log("No phasing burn: no engine or no prediction\n");
                return;
            }
            const PhasingChoice choice =
                ChoosePhasing(*this, rb, ub, rtb, vtb, s.mu, targetPeriod, LowPeriapsisLimit(*this, s));
            if (!(choice.cost < NO_SOLUTION_COST)) {
                Log("No phasing orbit clears the surface: waiting for the phase\n");
                return;
            }
            engineSet = config.engineSet;
            transferDv = SafeUnit(ub) * choice.dv;
            double level, length;
            NominalBurn(std::fabs(choice.dv), s.mass, F, level, length);
            thrustLevel = level;
            // The burn is centred on the moment the drift orbit was planned for.
            eventTime = now + lead - length / 2;
            burnEndTime = eventTime + length;
            phasingMeetTime = now + lead + PHASING_REVOLUTIONS * choice.period;
            rendezvousTime = phasingMeetTime + ttr;
            progState = PHASING_TURN;
            Log("Phasing dv=%.3f period %.1f for %d turns, burn at %.1f for %.2f s\n", choice.dv, choice.period,
                PHASING_REVOLUTIONS, eventTime, length);
            break;
        }
        case PHASING_TURN:
            // Real time for the burn; the warp comes back after it.
            if (vapiGetTimeAcceleration() > 1) {
                phasingWarp = vapiGetTimeAcceleration();
                vapiSetTimeAcceleration(1);
            }
            PointAxis(SafeUnit(transferDv), burnAxis, 0);
            if (now > eventTime) {
                progState = PHASING_BURN;
                cutoffInc = 0;
                StartTimedBurn(own, engineSet == 2 ? CUTOFF_HOVER : CUTOFF_MAIN, thrustLevel,
                               now + (burnEndTime - eventTime));
                Log("Phasing burn\n");
            }
            break;
        case PHASING_BURN:
            PointAxis(SafeUnit(transferDv), burnAxis, 0);
            if (thFlag != CUTOFF_NONE) break;
            phasing = PHASING_DRIFT;
            progState = 0;
            if (phasingWarp > 1) vapiSetTimeAcceleration(phasingWarp);
            phasingWarp = 1;
            Log("On the phasing orbit\n");
            break;
        default:
            break;
    }
}
