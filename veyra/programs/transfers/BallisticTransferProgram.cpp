// Ballistic transfer (state 134): lift off, turn to the bearing of the
// destination, boost onto a suborbital arc whose impact point is the
// destination, coast to the top of the arc and hand over to the landing
// program (state 135).
#include <algorithm>
#include <cmath>

#include "common/VeyraConstants.h"
#include "orbital/Attitude.h"
#include "orbital/Conics.h"
#include "programs/AutopilotRecord.h"
#include "programs/DestinationPosition.h"
#include "surface/BallisticTransfer.h"
#include "surface/HoverTransfer.h"
#include "surface/TransferGeometry.h"
#include "surface/TransferReach.h"

namespace {

// Hover level of a vessel with main and hover engines while it turns, in
// surface gravities.
constexpr double TURN_LIFT = 2.5;
// The turn is done within these limits, and clear of the ground above
// TURN_CLEARANCE, m.
constexpr double TURN_HEADING = 1.0 * RAD;
constexpr double TURN_RATE = 0.5 * RAD;  // rad/s
constexpr double TURN_CLEARANCE = 100.0;
// First end time of a boost on the main engines, s after its start.
constexpr double FIRST_BURN_TIME = 100.0;
// The rocket equation sets the end time while more than this is to go, s.
constexpr double ROCKET_END_TIME = 5.0;
// The predicted miss steers the cut-off below this time to go, s.
constexpr double MISS_TIME = 10.0;
// The vertical rise ends above this climb rate, m/s.
constexpr double RISE_SPEED = 12.3;
// Sub-phase 3 starts below this time to go; no pointing below the second, s.
constexpr double FINAL_TIME = 2.0;
constexpr double NO_POINTING_TIME = 2.1;
// Below this speed relative to the body the vessel steers by angles, m/s.
constexpr double SLOW_SPEED = 100.0;
// One step's pitch command lies at most this far below the present pitch.
constexpr double MAX_PITCH_DROP = 20.0 * RAD;

// The planned arc's time from liftoff to the ground: the boost, then the
// coast from where it ends (s2 up, at v' and gamma') down to the radius R;
// 0 where the plan gives no arc.
double PlannedFlightTime(const BallisticPlan& plan, double R, double mu) {
    const double boost = plan.boostRoot ? plan.t1 : 0.0;
    const VECTOR3 start = {R + plan.s2, 0, 0};
    const VECTOR3 velocity = {plan.speedPrime * std::sin(plan.gammaPrime), plan.speedPrime * std::cos(plan.gammaPrime),
                              0};
    const double coast = ::TimeToRadius(start, velocity, mu, R);
    const double total = boost + std::max(0.0, coast);
    return std::isfinite(total) ? total : 0.0;
}

}  // namespace

void AutopilotRecord::BallisticStep(double simt) {
    VESSEL* v = Vessel();
    if (v == nullptr) return;
    OBJHANDLE b = v->GetGravityRef();
    if (b == nullptr) return;

    // Measurements of every call.
    const double R = vapiGetSize(b);
    const double mu = GRAVITY_CONSTANT * vapiGetMass(b);
    double lngB = 0, latB = 0, radB = 0;
    if (!DestinationEquPos(b, baseIndex, padIndex, lngB, latB, radB)) {
        Log("ballistic: no destination base=%d pad=%d\n", baseIndex, padIndex);
        return;
    }
    VESSELSTATUS2 status = {};
    status.version = 2;
    v->GetStatusEx(&status);
    const VECTOR3 r = status.rpos, vel = status.rvel;
    Log("ballistic PS=%d\n", progState);
    for (int mode = NAVMODE_KILLROT; mode <= NAVMODE_HOLDALT; ++mode) v->DeactivateNavmode(mode);

    double heading = 0;
    vapiGetHeading(v->GetHandle(), &heading);
    const double headingError = WrapError(launchAzimuth - heading);

    if (progState == TRANSFER_DECLINED) return;  // flies nothing

    if (progState == BALLISTIC_PLAN) {
        // Plan, from the distance and the boost engines, then liftoff.
        double lngV = 0, latV = 0, rV = 0;
        v->GetEquPos(lngV, latV, rV);
        const double H = v->GetMaxThrust(ENGINE_HOVER), M = v->GetMaxThrust(ENGINE_MAIN);
        const double m = v->GetMass();
        const double g0 = R > 0 ? mu / (R * R) : 0.0;
        engineSet = (H > 0 ? 2 : 0) + (M > 0 ? 1 : 0);
        if (engineSet == 3 && m > 0 && M / m <= g0) engineSet = 2;
        if (engineSet == 0) {
            Log("ballistic: no engines\n");
            return;
        }
        const double F = engineSet == 2 ? H : M;
        const double isp = v->GetISP();
        // The destination turns with the body while the vessel flies: plan
        // for where it will be when the arc meets the ground (twice, the
        // second time with the flight time of the first plan's arc).
        const double period = vapiGetPlanetPeriod(b);
        GreatCircle gc = GreatCircleTo(lngV, latV, lngB, latB, radB);
        BallisticPlan plan = PlanBallistic(gc.centralAngle, gc.distance, R, mu, F, m, isp);
        double flight = 0;
        for (int i = 0; i < 2; ++i) {
            flight = PlannedFlightTime(plan, R, mu);
            gc = GreatCircleTo(lngV, latV, lngB + Spin(flight, period), latB, radB);
            plan = PlanBallistic(gc.centralAngle, gc.distance, R, mu, F, m, isp);
        }
        transferArrival = simt + flight;
        launchAzimuth = gc.bearing;
        Log("ballistic plan: H=%.1f M=%.1f m=%.1f isp=%.1f set=%d D=%.1f c=%.5f flight=%.1f brg=%.2f\n", H, M, m, isp,
            engineSet, gc.distance, gc.centralAngle, flight, gc.bearing * DEG);
        Log("estimate: v=%.1f gamma=%.2f a=%.3f root=%d ax=%.3f ay=%.3f t1=%.1f t2=%.1f s1=%.1f s2=%.1f\n", plan.speed,
            plan.gamma * DEG, plan.accel, plan.boostRoot ? 1 : 0, plan.ax, plan.ay, plan.t1, plan.t2, plan.s1, plan.s2);
        Log("boost target: v'=%.1f gamma'=%.2f theta'=%.5f\n", plan.speedPrime, plan.gammaPrime * DEG, plan.thetaPrime);
        // The landing at the end flies on the hover engines where there are
        // any. A transfer beyond the propellant or the thrust is declined
        // before the engines start.
        const TransferReach reach =
            BallisticTransferReach(plan, R, mu, F, H > 0 ? H : M, m, v->GetPropellantMass(), isp);
        Log("reach: need=%.0f have=%.0f braking share=%.3f\n", reach.needDv, reach.haveDv, reach.brakingShare);
        if (reach.decline != DECLINE_NONE) {
            // An arc the vessel cannot fly may still be a hop it can hover
            // at full tilt (a weak engine a few hundred kilometres out):
            // the hover transfer takes over, and decides again itself.
            const double lift = H > 0 ? H : M;
            const double gV = rV > 0 ? mu / (rV * rV) : 0.0;
            const TransferReach hover = HoverTransferReach(gc.distance, gV, lift, m, v->GetPropellantMass(), isp, true);
            Log("ballistic declined: full-tilt hover need=%.0f have=%.0f\n", hover.needDv, hover.haveDv);
            if (hover.decline == DECLINE_NONE) {
                adjustCount = 0;
                ChangeState(STATE_HOVER_TRANSFER, BY_PROGRAM);
                progState = HOVER_START;
                return;
            }
        }
        if (DeclineTransfer(reach)) return;
        progState = BALLISTIC_TURN;
        digitPos = BOOST_RISE;
        liftoffPos = r;
        params[1] = plan.speedPrime;
        params[2] = plan.gammaPrime;
        params[3] = plan.s2;
        // Engines on, whether or not the autopilot is engaged.
        if (engineSet == 2) {
            thrustLevel = 1.0;
            v->SetEngineLevel(ENGINE_HOVER, 1.0);
        } else if (engineSet == 3) {
            v->SetEngineLevel(ENGINE_HOVER, std::min(1.0, TURN_LIFT * g0 * m / H));
        } else {
            thrustLevel = 1.0;
            v->SetEngineLevel(ENGINE_MAIN, 1.0);
        }
        return;
    }

    if (progState == BALLISTIC_TURN) {
        thrustLevel = 1.0;
        params[0] = 0;
        if (engineSet < 2) {
            progState = BALLISTIC_BOOST;
            return;
        }
        // Rising on the hover engines while turning to the bearing.
        wantedAngles = {0, 0, 0};
        currentAngles = {v->GetPitch(), headingError, -v->GetBank()};
        if (std::fabs(headingError) < TURN_HEADING && std::fabs(status.vrot.y) < TURN_RATE &&
            Length(r) - R > TURN_CLEARANCE) {
            progState = BALLISTIC_BOOST;
            if (engineSet == 2) {
                wantedAngles.x = -params[2];
            } else {
                wantedAngles.x = params[2];
                StartTimedBurn(v, CUTOFF_MAIN, 1.0, simt + FIRST_BURN_TIME);
            }
            Log("ballistic: boost starts hdg=%.2f alt=%.1f\n", heading * DEG, Length(r) - R);
        }
        SteerAngles(currentAngles, wantedAngles);
        return;
    }

    if (progState == BALLISTIC_COAST) {
        // Past the top of the arc the landing program takes over.
        VECTOR3 horizon = {0, 0, 0};
        v->GetHorizonAirspeedVector(horizon);
        if (horizon.y < 0) {
            progState = 0;
            ChangeState(STATE_TRANSFER_LANDING, BY_PROGRAM);
            Log("ballistic: coast over, landing\n");
        }
        backState = STATE_ORBIT_MENU;
        if (Length(vel) > 0) PointAxis(Unit(vel), 2, 0);
        return;
    }

    if (progState != BALLISTIC_BOOST) return;

    // Transfer plane and the state in it.
    const double rLength = Length(r);
    const double period = vapiGetPlanetPeriod(b);
    const VECTOR3 arrival = EquToGlobal(latB, lngB + Spin(transferArrival - simt, period), radB);
    const VECTOR3 planeNormal = Cross(arrival, liftoffPos);
    if (!(rLength > 0) || !(Length(planeNormal) > 0)) {
        Log("ballistic: no transfer plane\n");
        return;
    }
    const VECTOR3 n = Unit(planeNormal);
    const VECTOR3 up = r / rLength;
    const VECTOR3 down = Unit(Cross(up, n));
    VECTOR3 horizon = {0, 0, 0};
    v->GetHorizonAirspeedVector(horizon);
    const double hy = horizon.y;
    const double altitude = v->GetAltitude();
    const double z = Dot(r, n);
    const double vz = Dot(vel, n);
    const double vx = Dot(down, vel);

    // Boost engine.
    const double m = v->GetMass();
    double F = 0;
    if (engineSet == 2) {
        F = v->GetMaxThrust(ENGINE_HOVER);
        thFlag = CUTOFF_HOVER;
    } else {
        F = v->GetMaxThrust(ENGINE_MAIN);
        thFlag = CUTOFF_MAIN;
        if (engineSet == 3) v->SetEngineLevel(ENGINE_HOVER, 0);
    }
    const double isp = v->GetISP();

    // Time-to-go from the rocket equation.
    const double c = (horizon.x * horizon.x + horizon.z * horizon.z) / (R + altitude);
    const double g = mu / ((R + altitude) * (R + altitude));
    const double massFlow = isp > 0 ? F * thrustLevel / isp : 0.0;
    if (!(massFlow > 0) || !(m > 0)) {
        // No thrust to guide: the cut-off ends the phase at once.
        Log("ballistic: no boost thrust F=%.1f level=%.3f isp=%.1f\n", F, thrustLevel, isp);
        burnEndTime = simt;
        return;
    }
    const double dv = params[1] - Length(vel);
    const double tau = m / massFlow;
    double tgo = (1.0 - std::exp(-dv / isp)) * tau;
    if (bestPhase == 0) bestPhase = tgo;
    if (tgo > ROCKET_END_TIME) burnEndTime = simt + tgo;
    Log("boost: dv=%.1f tau=%.1f tgo=%.2f vx=%.1f hy=%.1f z=%.1f vz=%.2f\n", dv, tau, tgo, vx, hy, z, vz);

    // The impact point decides the end in the last seconds.
    if (tgo < MISS_TIME) {
        const double t = TimeToRadius(R);
        VECTOR3 P = {0, 0, 0}, vI = {0, 0, 0};
        // Without an impact point the rocket-equation cut-off stands.
        if (t >= 0 && PropagateConic(r, vel, mu, t, P, vI)) {
            // Against where the destination will be at the impact.
            const double miss = Length(P - EquToGlobal(latB, lngB + Spin(t, period), radB));
            const MissDecision d = ExtrapolateMiss(miss, params[0]);
            Log("impact: t=%.1f miss=%.1f stored=%.1f action=%d tgo=%.2f\n", t, miss, params[0],
                static_cast<int>(d.action), d.tgo);
            if (d.action == MISS_CUT_NOW) {
                burnEndTime = simt;
                return;
            }
            if (d.extrapolated) tgo = d.tgo;
            burnEndTime = simt + tgo;
            if (d.action == MISS_HOLD) return;
            params[0] = d.stored;
        }
    }

    // Cross-range and in-plane thrust.
    const double gNet = g - c;
    const double A = F / m;
    const double vyT = std::sin(params[2]) * params[1];
    const double vxT = std::cos(params[2]) * params[1];
    const BoostTerms terms = BoostExplicitTerms(tgo, tau, z, vz, vyT, hy, gNet);
    double az = terms.az;
    const BoostThrust thrust = BoostInPlane(A, az, vxT, vyT, vx, hy, gNet, terms.ay0);
    double ax = thrust.ax, ay = thrust.ay;
    pitchCommand = thrust.pitch;
    if (engineSet == 2) pitchCommand -= PI / 2;  // hover thrust is along the body's y axis
    Log("thrust: A=%.3f ax=%.3f ay=%.3f az=%.3f root=%d pitch=%.2f\n", A, ax, ay, az, thrust.root ? 1 : 0,
        pitchCommand * DEG);

    // Sub-phases of the boost.
    if (digitPos == BOOST_RISE) {
        if (hy > RISE_SPEED) {
            wantedAngles = {pitchCommand, 0, 0};
            digitPos = BOOST_GUIDED;
            return;
        }
        wantedAngles = {0, 0, 0};
        ax = 0;
        ay = 1;
        az = 0;
    } else if (digitPos == BOOST_GUIDED) {
        const double bank = A > 0 ? -std::asin(std::clamp(az / A, -1.0, 1.0)) : 0.0;
        wantedAngles = {pitchCommand, 0, bank};
        if (tgo < FINAL_TIME) digitPos = BOOST_FINAL;
    }

    // Steering: by angles while slow, else along the thrust direction.
    currentAngles = {v->GetPitch(), headingError, -v->GetBank()};
    if (currentAngles.x - wantedAngles.x > MAX_PITCH_DROP) wantedAngles.x = currentAngles.x - MAX_PITCH_DROP;
    if (!std::isfinite(wantedAngles.x) || !std::isfinite(wantedAngles.z) || !std::isfinite(ax) || !std::isfinite(ay) ||
        !std::isfinite(az)) {
        Log("ballistic: no steering this step\n");
        return;
    }
    if (Length(vel) < SLOW_SPEED && engineSet != 1) {
        SteerAngles(currentAngles, wantedAngles);
    } else if (tgo >= NO_POINTING_TIME) {
        PointAxis(az * n + ay * up + ax * down, engineSet == 2 ? 1 : 2, 0);
    }
}
