// Final approach and station keeping (rendezvous phases 9 and 10): kill the
// relative speed, with an engine braking burn when the linear thrusters alone
// would need too long a distance, close in along a falling speed schedule and
// hold 50 m beyond the target's size with the z axis pointed at it.
//
// A vessel that lacks linear thrusters along -z, x or y cannot fly the close
// approach: it brakes its whole relative speed with the engine about 2 km
// out and holds off there, trimming any drift with short engine pulses.
#include <algorithm>
#include <cmath>
#include <limits>

#include "common/VeyraConstants.h"
#include "common/VeyraMath.h"
#include "orbital/Rendezvous.h"
#include "programs/AutopilotRecord.h"
#include "programs/rendezvous/RendezvousSituation.h"

namespace {

constexpr double ENGINE_BRAKING_DISTANCE = 8000;  // m of linear braking above which the engine brakes
constexpr double BRAKING_MARGIN = 2000;           // m left beyond the engine's braking distance
constexpr double LINEAR_SHARE = 6;                // m/s of arrival speed left to the linear thrusters
constexpr double SHORT_BURN = 5;                  // s; shorter braking burns run at 0.2 for 5 times as long
constexpr double SHORT_BURN_LEVEL = 0.2;
constexpr double STOP_MARGIN = 50;  // m
constexpr double SPEED_MARGIN = 0.8;
constexpr double CLOSE_DISTANCE = 2000;  // m beyond the target's size
constexpr double FINAL_DISTANCE = 65;    // m beyond the target's size
constexpr double HOLD_DISTANCE = 50;     // m beyond the target's size
constexpr double PUSH_FACTOR = 0.7;
constexpr double LINEAR_HOLD = 120;  // s after an engine braking ignition
constexpr double SETTLING = 40;      // s
constexpr double BRAKING_DIRECTION_LIMIT = 0.9;
constexpr double MAX_STEP_INTERVAL = 3;       // s, longest gap between steps the levels allow for
constexpr double HOLD_OFF_SPEED = 0.2;        // m/s of drift that a vessel without linear thrusters trims
constexpr double HOLD_OFF_ALIGNMENT = 0.985;  // cos 10 deg: burn axis close enough to the braking direction

VECTOR3 AxisVector(const VESSEL* v, int axis) {
    VECTOR3 X, Y, Z;
    RendezvousAxes(v, X, Y, Z);
    return axis == 1 ? Y : Z;
}

// A timed braking burn of dv: full thrust, or SHORT_BURN_LEVEL for
// proportionally longer when full thrust would be over in under SHORT_BURN.
struct BrakingBurn {
    double level = 1.0;
    double lengthS = 0;
};

BrakingBurn BrakingBurnFor(double dv, double m, double F, double isp) {
    BrakingBurn burn{1.0, BurnLength(dv, m, F, isp)};
    if (burn.lengthS < SHORT_BURN) {
        burn.level = SHORT_BURN_LEVEL;
        burn.lengthS *= 1.0 / SHORT_BURN_LEVEL;
    }
    return burn;
}

}  // namespace

void AutopilotRecord::FinalApproachStep(double simt) {
    RendezvousSituation s;
    if (!ReadRendezvousSituation(*this, s)) return;
    VESSEL* own = s.own;
    const double now = simt;
    const VECTOR3 toTarget = s.rt - s.r;
    const double d = Length(toTarget);
    const VECTOR3 p = s.r - s.rt;  // own relative to the target
    const VECTOR3 w = s.v - s.vt;
    const double speed = Length(w);
    const double m = s.mass;
    const double S = vapiGetSize(s.targetHandle);

    if (progState == 10) {
        // Settling after the engine braking burn.
        PointAxis(SafeUnit(toTarget), 2, 0);
        if (flag4 == 1) {
            inPlaneTime1 = now + SETTLING;
            flag4 = 0;
        }
        if (now >= inPlaneTime1) {
            progState = 9;
            flag1 = 1;
        }
        return;
    }

    // Where the transfer would have met the target, for the log.
    VECTOR3 ra, va, rta, vta;
    if (PropagateConic(s.r, s.v, s.mu, rendezvousTime - now, ra, va) &&
        PropagateConic(s.rt, s.vt, s.mu, rendezvousTime - now, rta, vta)) {
        Log("Approach miss=%.1f d=%.1f w=%.3f\n", Length(ra - rta), d, speed);
    } else {
        Log("Approach miss unknown d=%.1f w=%.3f\n", d, speed);
    }

    const double Fb = GroupMaxThrust(own, THGROUP_LIN_NZ);
    const double Fx = GroupMaxThrust(own, THGROUP_LIN_PX);
    const double Fy = GroupMaxThrust(own, THGROUP_LIN_PY);
    const bool linear = Fb > 0 && Fx > 0 && Fy > 0;
    const double arrival = std::isfinite(params[0]) ? params[0] : 0.0;
    double vMax = 0, brakingDistance = std::numeric_limits<double>::infinity();
    if (linear) {
        const double ab = Fb / m;
        vMax = SPEED_MARGIN * std::sqrt(2 * ab * std::max(d - STOP_MARGIN, 0.0));
        brakingDistance = arrival * arrival / (2 * ab);
    }

    if (flag1 == 0) {
        if (brakingDistance > ENGINE_BRAKING_DISTANCE) {
            // Engine braking: ignite when the engine's braking distance plus
            // the margin reaches the distance.
            const ThrustConfig config = ReadThrustConfig(own, BRAKING_DIRECTION_LIMIT);
            engineSet = config.engineSet;
            const double F = config.BurnThrust();
            if (F > 0 && flag4 == 0 && arrival * arrival / (2 * F / m) + S + BRAKING_MARGIN >= d) {
                flag4 = 1;
                const double brake = linear ? arrival - LINEAR_SHARE : arrival;
                const BrakingBurn burn = BrakingBurnFor(brake, m, F, own->GetISP());
                const double length = burn.lengthS;
                thrustLevel = burn.level;
                StartTimedBurn(own, config.BurnCutoff(), thrustLevel, now + length);
                rcsHoldStart = now;
                cutoffInc = 1;
                Log("Braking burn dv=%.2f for %.2f s level %.1f\n", brake, length, thrustLevel);
            }
            PointAxis(SafeUnit(s.vt - s.v), config.BurnAxis(), 0);
            return;
        }
        transferDv.z = speed;
        if (d < brakingDistance || speed >= vMax || d < S + CLOSE_DISTANCE) flag1 = 1;
        rcsHoldStart = now - 500;
        PointAxis(SafeUnit(toTarget), 2, 0);
    }
    if (flag1 == 0) return;

    if (!linear) {
        // Hold off: trim any drift with short engine pulses against it.
        const ThrustConfig config = ReadThrustConfig(own, BRAKING_DIRECTION_LIMIT);
        engineSet = config.engineSet;
        const double F = config.BurnThrust();
        const VECTOR3 brakeDirection = SafeUnit(s.vt - s.v);
        if (speed > HOLD_OFF_SPEED) {
            PointAxis(brakeDirection, config.BurnAxis(), 0);
        } else {
            PointAxis(SafeUnit(toTarget), 2, 0);
        }
        if (thFlag == CUTOFF_NONE && F > 0 && speed > HOLD_OFF_SPEED && now - rcsHoldStart > SETTLING &&
            Dot(AxisVector(own, config.BurnAxis()), brakeDirection) > HOLD_OFF_ALIGNMENT) {
            const BrakingBurn burn = BrakingBurnFor(speed, m, F, own->GetISP());
            const double length = burn.lengthS;
            thrustLevel = burn.level;
            StartTimedBurn(own, config.BurnCutoff(), thrustLevel, now + length);
            rcsHoldStart = now;
            cutoffInc = 0;
            Log("Hold-off trim dv=%.2f for %.2f s\n", speed, length);
        }
        return;
    }

    // Close approach on the linear thrusters; station keeping holds the
    // nose on the target with a dead band.
    if (digitPos == 0) {
        PointAxis(SafeUnit(toTarget), 2, 0);
    } else {
        HoldAxis(SafeUnit(toTarget), 2);
    }
    double approach = ApproachSpeed(d - S, transferDv.z);
    approach = std::min(approach, vMax);
    transferDv.z = approach;
    if (d < S + FINAL_DISTANCE && digitPos == 0) {
        digitPos = 1;
        // The hold starts from the vessel's own inertia figures: an estimate
        // the approach's slews carried far off makes every correction
        // overshoot.
        own->GetPMI(inertiaFactor);
        Log("Station keeping from t=%.0f at %.1f m\n", now, d);
    }

    // Speed pulse along z towards the scheduled speed. The speed compared
    // is the closing rate, not the size of the relative velocity: a vessel
    // drifting away also has speed, and braking it would push it further off.
    const double closing = d > 0 ? Dot(w, toTarget) / d : 0.0;
    const double excess = closing - approach;
    burnEndTime = now + (m / Fb) * excess;
    const double pulse = excess > 0 ? -1 : 1;

    // The levels stay on until the next step: a correction meant for one
    // second is spread over the time that actually passes between steps.
    double interval = now - inPlaneTime2;
    if (!(interval >= 1)) interval = 1;
    if (interval > MAX_STEP_INTERVAL) interval = MAX_STEP_INTERVAL;
    inPlaneTime2 = now;

    VECTOR3 X, Y, Z;
    RendezvousAxes(own, X, Y, Z);
    const double lx = SteerLevel(Dot(p, X), Dot(w, X), m, Fx * interval);
    const double ly = SteerLevel(Dot(p, Y), Dot(w, Y), m, Fy * interval);
    double lz;
    if (digitPos != 0) {
        lz = SteerLevel(Dot(p, Z) + S + HOLD_DISTANCE, Dot(w, Z), m, Fb * interval);
    } else {
        lz = now < burnEndTime ? pulse : 0;
        if (closing < PUSH_FACTOR * approach) lz = 1;
    }
    Log("Schedule va=%.3f vmax=%.3f levels %.3f %.3f %.3f thrust %.0f %.0f %.0f\n", approach, vMax, lx, ly, lz, Fx, Fy,
        Fb);
    Log("Offset %.2f %.2f %.2f speed %.4f %.4f %.4f\n", Dot(p, X), Dot(p, Y), Dot(p, Z), Dot(w, X), Dot(w, Y),
        Dot(w, Z));
    if (now - rcsHoldStart > LINEAR_HOLD) own->SetAttitudeLinLevel({lx, ly, lz});
}
