// Ballistic transfer (state 134): lift off, turn to the bearing of the
// destination, boost onto a suborbital arc whose impact point is the
// destination, coast to the top of the arc and hand over to the landing
// program (state 135).
#include "surface/BallisticTransfer.h"

#include <algorithm>
#include <cmath>

#include "frame/VeyraConstants.h"
#include "orbital/Attitude.h"
#include "programs/AutopilotRecord.h"
#include "surface/TransferGeometry.h"

namespace {

// The first estimate of the arc starts this high above the surface, m.
constexpr double PLAN_HEIGHT = 80000.0;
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
// Cross-range steering stops below this time to go, s, and is limited to
// this acceleration, m/s^2.
constexpr double CROSS_RANGE_TIME = 10.0;
constexpr double CROSS_RANGE_LIMIT = 1.0;
// The vertical rise ends above this climb rate, m/s.
constexpr double RISE_SPEED = 12.3;
// Sub-phase 3 starts below this time to go; no pointing below the second, s.
constexpr double FINAL_TIME = 2.0;
constexpr double NO_POINTING_TIME = 2.1;
// Below this speed relative to the body the vessel steers by angles, m/s.
constexpr double SLOW_SPEED = 100.0;
// One step's pitch command lies at most this far below the present pitch.
constexpr double MAX_PITCH_DROP = 20.0 * RAD;

bool Finite(double a) { return std::isfinite(a); }

}  // namespace

double MinimumEnergyGamma(double theta, double q) {
    // Elevation of the arc's velocity at its start; the sine of the launch
    // angle sum is 1 on the minimum-energy arc, rounding may push it over.
    double phi = PI / 2;
    if (q > 0) {
        const double w = std::sin(theta) * (2.0 - q) / q;
        if (w < 1.0) phi = std::asin(std::max(-1.0, w));
    }
    return (phi - theta) / 2.0;
}

BallisticPlan PlanBallistic(double c, double D, double R, double mu, double F, double m, double isp) {
    BallisticPlan plan;
    const double g0 = R > 0 ? mu / (R * R) : 0.0;

    // First estimate: the minimum-energy arc over the whole distance from
    // PLAN_HEIGHT, and the mean thrust acceleration of a boost to its speed.
    plan.theta = std::max(0.0, c / 2.0);
    const double sinTheta = std::sin(plan.theta);
    const double q = 2.0 * sinTheta / (1.0 + sinTheta);
    plan.speed = std::sqrt(std::max(0.0, q * mu / (R + PLAN_HEIGHT)));
    double fuel = isp > 0 ? (1.0 - std::exp(-plan.speed / isp)) * m : 0.0;
    if (!(m - fuel > 0)) fuel = 0.0;  // a boost that burns the whole mass: take the full mass
    plan.accel = m > 0 ? (F / m + F / (m - fuel)) / 2.0 : 0.0;
    plan.gamma = MinimumEnergyGamma(plan.theta, q);

    // Boost geometry: the thrust components (ax along, ay against gravity)
    // whose resultant, less gravity, climbs at gamma:
    // (1 + tan^2 g) ax^2 + 2 g0 tan g ax + g0^2 - a^2 = 0, larger root.
    const double t = std::tan(plan.gamma);
    const double qa = 1.0 + t * t, qb = 2.0 * g0 * t, qc = g0 * g0 - plan.accel * plan.accel;
    const double disc = qb * qb - 4.0 * qa * qc;
    if (disc > 0) {
        plan.ax = (-qb + std::sqrt(disc)) / (2.0 * qa);
        plan.ay = t * plan.ax + g0;
    }
    // Without a root, or with one that does not push forward (the thrust
    // cannot beat gravity), the boost is taken as covering no ground.
    plan.boostRoot = disc > 0 && plan.ax > 0;
    if (plan.boostRoot) {
        plan.t1 = std::cos(plan.gamma) * plan.speed / plan.ax;
        plan.s1 = plan.ax * plan.t1 * plan.t1 / 2.0;
        const double climb = plan.ay - g0;
        if (climb > 0) {
            plan.t2 = std::sin(plan.gamma) * plan.speed / climb;
            plan.s2 = climb * plan.t2 * plan.t2 / 2.0;
        }
    }

    // Second estimate: the arc from where the boost ends. A boost that
    // covers the whole distance leaves no arc.
    plan.thetaPrime = D > 0 ? std::max(0.0, plan.theta * (D - plan.s1) / D) : 0.0;
    const double sinPrime = std::sin(plan.thetaPrime);
    const double qPrime = 2.0 * sinPrime / (1.0 + sinPrime);
    plan.speedPrime = std::sqrt(std::max(0.0, qPrime * mu / (R + plan.s2)));
    plan.gammaPrime = MinimumEnergyGamma(plan.thetaPrime, qPrime);
    return plan;
}

BoostThrust BoostInPlane(double A, double az, double vxT, double vyT, double vx, double hy, double gNet, double ay0) {
    BoostThrust out;
    const double available = std::max(0.0, A * A - az * az);
    // The thrust less gravity along the velocity still to gain e: with
    // thrust = l e + (0, gNet) of length sqrt(available),
    // l^2 + 2 l ey gNet + gNet^2 - available = 0, larger root. Solving for l
    // along e needs no slope, so a velocity still to gain that is vertical or
    // horizontal needs no special case.
    const double dx = vxT - vx, dy = vyT - hy;
    const double toGain = std::sqrt(dx * dx + dy * dy);
    const double ex = toGain > 0 ? dx / toGain : 0.0, ey = toGain > 0 ? dy / toGain : 0.0;
    const double disc = available - ex * ex * gNet * gNet;
    out.root = toGain > 0 && disc >= 0;
    if (out.root) {
        const double l = -ey * gNet + std::sqrt(disc);
        out.ax = l * ex;
        out.ay = l * ey + gNet;
        if (hy >= vyT) {
            // Climb rate reached: hold it and push along the track.
            out.ay = gNet;
            out.ax = std::sqrt(std::max(0.0, available - gNet * gNet));
        }
        if (out.ax != 0) {
            out.pitch = std::atan(out.ay / out.ax);
        } else {
            out.pitch = out.ay >= 0 ? PI / 2 : -PI / 2;
        }
    } else {
        out.ax = 0;
        out.ay = Finite(ay0) ? ay0 : gNet;
        out.pitch = PI / 2;
    }
    return out;
}

BoostTerms BoostExplicitTerms(double tgo, double tau, double z, double vz, double vyT, double hy, double gNet) {
    BoostTerms out;
    out.ay0 = gNet;
    // The terms need 0 < tgo < tau (a burn that ends before the mass is gone).
    if (!(tgo > 0) || !(tau > tgo)) return out;
    const double L = std::log(1.0 - tgo / tau);
    if (!(L < 0) || !Finite(L)) return out;
    const double ay0 = -(vyT - hy) / (L * tau) + gNet;
    if (Finite(ay0)) out.ay0 = ay0;
    if (tgo < CROSS_RANGE_TIME) return out;
    const double D12 = tgo / L + tau;
    const double D21 = tgo - D12;
    const double E = tgo / 2.0 - D21;
    if (E == 0) return out;
    const double Dz = (-vz * D21 + z + vz * tgo) / (tgo * E);
    const double Cz = -D12 * Dz + vz / L;
    const double az = (Cz + Dz) / tau;
    if (Finite(az)) out.az = std::clamp(az, -CROSS_RANGE_LIMIT, CROSS_RANGE_LIMIT);
    return out;
}

MissDecision ExtrapolateMiss(double miss, double stored) {
    MissDecision out;
    out.stored = stored;
    if (!(stored > 0)) {
        // First prediction: keep it; the rocket equation's end time stands.
        out.stored = miss;
        return out;
    }
    if (!(miss < stored)) {
        // Growing (or standing) miss: the impact point passed its best.
        out.action = MISS_CUT_NOW;
        return out;
    }
    // Time until the miss would vanish at its present rate.
    out.extrapolated = true;
    out.tgo = miss / (stored - miss);
    if (miss < stored / 2.0) {
        out.action = MISS_HOLD;
        return out;
    }
    out.stored = miss;
    return out;
}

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
    const VECTOR3 B = EquToGlobal(latB, lngB, radB);
    VESSELSTATUS2 status = {};
    status.version = 2;
    v->GetStatusEx(&status);
    const VECTOR3 r = status.rpos, vel = status.rvel;
    Log("ballistic PS=%d\n", progState);
    for (int mode = NAVMODE_KILLROT; mode <= NAVMODE_HOLDALT; ++mode) v->DeactivateNavmode(mode);

    double heading = 0;
    vapiGetHeading(v->GetHandle(), &heading);
    const double headingError = WrapError(launchAzimuth - heading);

    if (progState == BALLISTIC_PLAN) {
        // Plan, from the distance and the boost engines, then liftoff.
        double lngV = 0, latV = 0, rV = 0;
        v->GetEquPos(lngV, latV, rV);
        const GreatCircle gc = GreatCircleTo(lngV, latV, lngB, latB, radB);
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
        const BallisticPlan plan = PlanBallistic(gc.centralAngle, gc.distance, R, mu, F, m, isp);
        Log("ballistic plan: H=%.1f M=%.1f m=%.1f isp=%.1f set=%d D=%.1f c=%.5f\n", H, M, m, isp, engineSet,
            gc.distance, gc.centralAngle);
        Log("estimate: v=%.1f gamma=%.2f a=%.3f root=%d ax=%.3f ay=%.3f t1=%.1f t2=%.1f s1=%.1f s2=%.1f\n", plan.speed,
            plan.gamma * DEG, plan.accel, plan.boostRoot ? 1 : 0, plan.ax, plan.ay, plan.t1, plan.t2, plan.s1,
            plan.s2);
        Log("boost target: v'=%.1f gamma'=%.2f theta'=%.5f\n", plan.speedPrime, plan.gammaPrime * DEG,
            plan.thetaPrime);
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
                thrustLevel = 1.0;
                v->SetEngineLevel(ENGINE_MAIN, 1.0);
                thFlag = CUTOFF_MAIN;
                burnEndTime = simt + FIRST_BURN_TIME;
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
            state = STATE_TRANSFER_LANDING;
            Log("ballistic: coast over, landing\n");
        }
        backState = STATE_ORBIT_MENU;
        if (Length(vel) > 0) PointAxis(Unit(vel), 2, 0);
        return;
    }

    if (progState != BALLISTIC_BOOST) return;

    // Transfer plane and the state in it.
    const double rLength = Length(r);
    const VECTOR3 planeNormal = Cross(B, liftoffPos);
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
            const double miss = Length(P - B);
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
    if (!Finite(wantedAngles.x) || !Finite(wantedAngles.z) || !Finite(ax) || !Finite(ay) || !Finite(az)) {
        Log("ballistic: no steering this step\n");
        return;
    }
    if (Length(vel) < SLOW_SPEED && engineSet != 1) {
        SteerAngles(currentAngles, wantedAngles);
    } else if (tgo >= NO_POINTING_TIME) {
        PointAxis(az * n + ay * up + ax * down, engineSet == 2 ? 1 : 2, 0);
    }
}
