// Powered ascent from an airless body into the orbit plane of a target, up
// to the orbital speed chosen at liftoff (state 116). An explicit two-term
// law nulls altitude error and vertical speed (burnout altitude and level
// flight) and the offset from the plane and the speed across it at burnout;
// what thrust is left goes along the track. The timed cut-off armed at
// liftoff ends the ascent at the burn end renewed here every second.
#include <algorithm>
#include <cmath>

#include "common/VeyraConstants.h"
#include "common/VeyraMath.h"
#include "orbital/Attitude.h"
#include "programs/AutopilotRecord.h"
#include "surface/Ascent.h"

namespace {

// The rise is straight up until the vertical speed exceeds this, m/s.
constexpr double RISE_SPEED = 12.3;
// Below this speed relative to the body the vessel steers by angles, m/s.
constexpr double SLOW_SPEED = 100.0;
// The last seconds of the burn: sub-phase 3, then no more pointing.
constexpr double FINAL_PHASE_TIME = 2.0;
constexpr double NO_POINTING_TIME = 1.1;
// One call's pitch command lies at most this far below the present pitch.
constexpr double MAX_PITCH_DROP = 20.0 * RAD;
// Shortest time-to-go for which the explicit terms are formed, s: below it
// they divide by almost nothing and the last command is kept.
constexpr double MIN_GUIDED_TGO = 0.05;

// Sub-phases (progState).
enum { ASCENT_START = 0, ASCENT_RISE = 1, ASCENT_GUIDED = 2, ASCENT_FINAL = 3, ASCENT_STEERING_END = 4 };

// True when the first main thruster of the vessel pushes along its +y axis
// (the direction hover engines push in).
bool MainThrustAlongY(VESSEL* v) {
    if (v == nullptr || v->GetGroupThrusterCount(THGROUP_MAIN) < 1) return false;
    THRUSTER_HANDLE first = v->GetGroupThruster(v->GetThrusterGroupHandle(THGROUP_MAIN), 0);
    if (first == nullptr) return false;
    VECTOR3 dir = {0, 0, 0};
    v->GetThrusterDir(first, dir);
    return dir.y > 0;
}

}  // namespace

void AutopilotRecord::AscentStep(double simt) {
    VESSEL* v = Vessel();
    if (v == nullptr) return;
    if (progState == ASCENT_START) {
        v->SetAttitudeRotLevel({0, 0, 0});
        flag1 = 0;
        progState = ASCENT_RISE;
    }
    if (engaged) {
        for (int mode = NAVMODE_KILLROT; mode <= NAVMODE_HOLDALT; ++mode) v->DeactivateNavmode(mode);
    }

    // Measurements: own state, the plane to reach, the local frame.
    OBJHANDLE b = v->GetGravityRef();
    if (b == nullptr) return;
    const double R = vapiGetSize(b);
    const double mu = GRAVITY_CONSTANT * vapiGetMass(b);
    VECTOR3 r, vel;
    v->GetRelativePos(b, r);
    v->GetRelativeVel(b, vel);
    if (!(Length(r) > 0)) return;
    const VECTOR3 up = Unit(r);
    VECTOR3 normal = {0, 0, 0};
    VESSEL* target = TargetVessel();
    if (target != nullptr && target->GetGravityRef() == b) {
        VECTOR3 rt, vt;
        target->GetRelativePos(b, rt);
        target->GetRelativeVel(b, vt);
        normal = Cross(vt, rt);
    }
    if (!(Length(normal) > 0)) {
        // No target about this body: the plane through the site along the
        // launch azimuth.
        const VECTOR3 pole = EquToGlobal(PI / 2, 0, R);
        const VECTOR3 north = pole - Dot(pole, up) * up;
        const VECTOR3 east = Cross(up, north);
        if (Length(north) > 0) {
            const VECTOR3 track = std::cos(launchAzimuth) * Unit(north) + std::sin(launchAzimuth) * Unit(east);
            normal = Cross(track, up);
        }
        if (!(Length(normal) > 0)) return;
    }
    const VECTOR3 n = Unit(normal);
    const VECTOR3 track = Cross(up, n);
    VECTOR3 horizon = {0, 0, 0};
    v->GetHorizonAirspeedVector(horizon);
    const double hy = horizon.y;
    const double hh = std::sqrt(horizon.x * horizon.x + horizon.z * horizon.z);
    const double y = v->GetAltitude();
    const double z = Dot(r, n);
    const double vz = Dot(vel, n);
    const double m = v->GetMass();

    // Thrust of the engines in use.
    double F = 0;
    if (engineSet == 2) {
        F = v->GetMaxThrust(ENGINE_HOVER) * thrustLevel;
    } else {
        F = v->GetMaxThrust(ENGINE_MAIN) * thrustLevel;
        if (engineSet == 3 && engaged) v->SetEngineLevel(ENGINE_HOVER, 0);
    }

    // Time-to-go from the rocket equation.
    const double isp = v->GetISP();
    const double vT = transferDv.x, vyT = transferDv.y, yT = transferDv.z;
    if (!(F > 0) || !(isp > 0) || !(m > 0)) {
        Log("Ascent: no thrust (F=%.1f isp=%.1f m=%.1f)\n", F, isp, m);
        return;
    }
    const double tau = m * isp / F;
    const double dv = vT - Length(vel);
    const double tgo = (1.0 - std::exp(-dv / isp)) * tau;
    if (!std::isfinite(tgo)) return;
    if (bestPhase == 0) bestPhase = tgo;
    burnEndTime = simt + tgo;
    Log("tau=%.1f tgo=%.1f level=%.3f vT=%.1f vyT=%.1f yT=%.1f\n", tau, tgo, thrustLevel, vT, vyT, yT);

    // Explicit steering; in the last instants the previous command stands.
    const double A = F / m;
    const double g = mu / ((R + y) * (R + y));
    VECTOR3 a = {0, 0, 0};
    bool guided = false;
    if (tgo > MIN_GUIDED_TGO) {
        a = ExplicitAccel(tgo, tau, vyT, yT, y, hy, z, vz, hh, A, g, R);
        guided = AllFinite(a);
    }
    if (guided) {
        pitchCommand = std::atan2(a.y, a.x);
        if (engineSet == 2 || MainThrustAlongY(v)) pitchCommand -= PI / 2;
        Log("ax=%.3f ay=%.3f az=%.3f A=%.3f vz=%.3f\n", a.x, a.y, a.z, A, vz);
    }

    // Attitude angles, for the slow part of the climb.
    double heading = 0;
    vapiGetHeading(v->GetHandle(), &heading);
    const VECTOR3 current = {v->GetPitch(), WrapError(launchAzimuth - heading), -v->GetBank()};
    VECTOR3 wanted = {0, 0, 0};

    if (progState == ASCENT_RISE) {
        if (hy > RISE_SPEED) {
            // Fast enough: the guided pitch from the next call on.
            progState = ASCENT_GUIDED;
            return;
        }
        // Straight up.
        a = {0, 1, 0};
        guided = true;
    } else if (progState == ASCENT_GUIDED || progState == ASCENT_FINAL) {
        const double bank = guided && A > 0 ? -std::asin(std::clamp(a.z / A, -1.0, 1.0)) : 0.0;
        wanted = {pitchCommand, 0, bank};
        if (tgo < FINAL_PHASE_TIME) progState = ASCENT_FINAL;
    }

    // Steering.
    if (progState >= ASCENT_STEERING_END) return;
    if (current.x - wanted.x > MAX_PITCH_DROP) wanted.x = current.x - MAX_PITCH_DROP;
    if (Length(vel) < SLOW_SPEED && engineSet != 1) {
        SteerAngles(current, wanted);
    } else if (tgo >= NO_POINTING_TIME && guided) {
        const int axis = engineSet == 2 || MainThrustAlongY(v) ? 1 : 2;
        PointAxis(Unit(a.z * n + a.y * up + a.x * track), axis, 0);
    }
}
