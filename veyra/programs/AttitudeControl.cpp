// The record's attitude controller: one control step per program step,
// axis by axis, with an on-line correction of each axis's inertia figure.
#include <algorithm>
#include <cmath>

#include "common/VeyraConstants.h"
#include "common/VeyraMath.h"
#include "orbital/Attitude.h"
#include "programs/AutopilotRecord.h"
#include "programs/DockingWalk.h"

namespace {

constexpr double MAX_TIME_ACCELERATION = 10.0;
constexpr double ADAPT_UPPER = 5.0;
constexpr double ADAPT_LOWER = 0.15;
constexpr double ADAPT_LOWER_DOCKED = 0.01;
constexpr double ACTIVE_LEVEL = 0.01;  // an axis counts as used once commanded above this
constexpr double HOLDING_LEVEL = 0.1;  // below this an axis is only holding: no adaptation
// A hold rests its thrusters while the axis lies this close to its
// direction and the vessel turns slower than HOLD_RATE: the direction
// drifts out of the band at about the orbital rate (0.05 deg/s in a low
// lunar orbit), so a correction comes every minute or so, instead of a
// pulse every second chasing a hundredth of a degree.
constexpr double HOLD_BAND = 0.2 * RAD;
constexpr double HOLD_RATE = 0.01 * RAD;  // rad/s

BodyAxes AxesOf(const VESSEL* v) {
    VECTOR3 origin, x, y, z;
    v->Local2Global({0, 0, 0}, origin);
    v->Local2Global({1, 0, 0}, x);
    v->Local2Global({0, 1, 0}, y);
    v->Local2Global({0, 0, 1}, z);
    return {x - origin, y - origin, z - origin};
}

double Component(const VECTOR3& a, int k) { return k == 0 ? a.x : (k == 1 ? a.y : a.z); }

}  // namespace

void AutopilotRecord::AttitudeControl(const VECTOR3& e) {
    attError = e;
    if (!engaged) return;
    VESSEL* v = Vessel();
    if (v == nullptr) return;
    if (vapiGetTimeAcceleration() > MAX_TIME_ACCELERATION) {
        for (double& level : rotLevel) level = 0;
        v->SetAttitudeRotLevel({0, 0, 0});
        return;
    }

    VESSELSTATUS status = {};
    v->GetStatus(status);
    bool docked = false;
    const double mass = AssemblyMass(v, docked);
    const double lowerBound = docked ? ADAPT_LOWER_DOCKED : ADAPT_LOWER;
    const double now = vapiGetSimTime();
    Log("del=%.3f %.3f %.3f\n", e.x * DEG, e.y * DEG, e.z * DEG);

    double inertia[3] = {inertiaFactor.x, inertiaFactor.y, inertiaFactor.z};
    for (int k = 0; k < 3; ++k) {
        const double w = Component(status.vrot, k);
        const double torque = maxTorque[k];
        const double alpha = torque / (mass * inertia[k]);
        bool full = false, settled = false;
        const double level = AxisLevel(Component(e, k), w, alpha, rotLevel[k], full, settled);
        fullPulse = full;

        // Response of the axis since the last call corrects its inertia figure.
        if (axisActive[k] == 0) {
            if (std::fabs(level) > ACTIVE_LEVEL) axisActive[k] = 1;
        } else if (!settled && std::fabs(level) >= HOLDING_LEVEL && predictedRate[k] != lastRate[k]) {
            const double elapsed = now - attLastTime;
            if (elapsed > 0) {
                const double ratio = ((w - lastRate[k]) / (predictedRate[k] - lastRate[k])) / elapsed;
                if (ratio > lowerBound && ratio < ADAPT_UPPER) inertia[k] /= ratio;
            }
        }
        const double alphaNow = torque / (mass * inertia[k]);
        predictedRate[k] = std::isfinite(alphaNow) ? level * alphaNow + w : w;
        lastRate[k] = w;
        rotLevel[k] = level;
    }
    v->SetAttitudeRotLevel({rotLevel[0], rotLevel[1], rotLevel[2]});
    inertiaFactor = {inertia[0], inertia[1], inertia[2]};
    attLastTime = now;
}

void AutopilotRecord::SteerAngles(const VECTOR3& current, const VECTOR3& wanted, const VECTOR3& /*ignored*/) {
    AttitudeControl(wanted - current);
}

namespace {

// The direction to point at as a unit vector in global orientation: frame 1
// gives it in the vessel's orbital frame. False when there is none.
bool PointingDirection(const VESSEL* v, const VECTOR3& direction, int frame, VECTOR3& unit) {
    VECTOR3 d = direction;
    if (frame == 1) {
        OBJHANDLE body = v->GetGravityRef();
        VECTOR3 r, vel;
        v->GetRelativePos(body, r);
        v->GetRelativeVel(body, vel);
        d = OrbitalToGlobal(direction, r, vel);
    }
    const double length = Length(d);
    if (!(length > 0) || !std::isfinite(length)) return false;
    unit = d / length;
    return true;
}

}  // namespace

void AutopilotRecord::PointAxis(const VECTOR3& direction, int axis, int frame) {
    VESSEL* v = Vessel();
    VECTOR3 d;
    if (v == nullptr || !PointingDirection(v, direction, frame, d)) return;
    AttitudeControl(PointAxisErrors(d, axis, AxesOf(v)));
}

void AutopilotRecord::PointAxisRoll(const VECTOR3& direction, int axis, const VECTOR3& reference, int rollAxis,
                                    int frame) {
    VESSEL* v = Vessel();
    VECTOR3 d;
    if (v == nullptr || !PointingDirection(v, direction, frame, d)) return;
    AttitudeControl(PointAxisRollErrors(d, axis, reference, rollAxis, AxesOf(v)));
}

bool AutopilotRecord::AxisWithin(const VECTOR3& direction, int axis, double angle) {
    VESSEL* v = Vessel();
    if (v == nullptr) return false;
    MATRIX3 rotation;
    v->GetRotationMatrix(rotation);
    const VECTOR3 local = axis == 0 ? VECTOR3{1, 0, 0} : axis == 1 ? VECTOR3{0, 1, 0} : VECTOR3{0, 0, 1};
    return Dot(Mul(rotation, local), SafeUnit(direction)) >= std::cos(angle);
}

void AutopilotRecord::HoldAxis(const VECTOR3& dirGlobal, int axis) {
    VESSEL* v = Vessel();
    VECTOR3 d;
    if (v == nullptr || !PointingDirection(v, dirGlobal, 0, d)) return;
    const VECTOR3 e = PointAxisErrors(d, axis, AxesOf(v));
    VESSELSTATUS status = {};
    v->GetStatus(status);
    const double error = std::max({std::fabs(e.x), std::fabs(e.y), std::fabs(e.z)});
    if (error < HOLD_BAND && Length(status.vrot) < HOLD_RATE) {
        attError = e;
        if (!engaged) return;
        for (double& level : rotLevel) level = 0;
        v->SetAttitudeRotLevel({0, 0, 0});
        return;
    }
    AttitudeControl(e);
}
