// Hover transfer (state 133): rise to the hover height, turn to the
// destination, accelerate along the ground at a tilt that shrinks with the
// distance to go, brake to a stop over the pad while holding the height and
// descend vertically to touchdown.
#include <algorithm>
#include <cmath>

#include "common/VeyraConstants.h"
#include "orbital/Attitude.h"
#include "programs/AutopilotRecord.h"
#include "programs/DestinationPosition.h"
#include "surface/HoverTransfer.h"
#include "surface/TransferGeometry.h"
#include "surface/TransferReach.h"

namespace {

// Climb acceleration of the liftoff, m/s^2.
constexpr double LIFTOFF_CLIMB = 1.0;
// The tail-sitter is at the hover height when this close to it, m; the hover
// vessel within HEADING_READY_HEIGHT and on its heading to within HEADING_READY.
constexpr double TAIL_READY_HEIGHT = 0.1;
constexpr double HEADING_READY_HEIGHT = 1.0;
constexpr double HEADING_READY = 0.2 * RAD;
// Within this ground distance the near frame is used, m.
constexpr double NEAR_FRAME_DISTANCE = 10.0;
// The descent starts this close to the destination downrange, m.
constexpr double DESCENT_START = 1.0;

}  // namespace

void AutopilotRecord::HoverTransferStep(double /*simt*/) {
    VESSEL* v = Vessel();
    if (v == nullptr) return;
    OBJHANDLE b = v->GetGravityRef();
    if (b == nullptr) return;

    // Measurements: destination, own position and motion, gravity, distance.
    double lngB = 0, latB = 0, radB = 0;
    if (!DestinationEquPos(b, baseIndex, padIndex, lngB, latB, radB)) {
        Log("hover: no destination base=%d pad=%d\n", baseIndex, padIndex);
        return;
    }
    double lngV = 0, latV = 0, rV = 0;
    v->GetEquPos(lngV, latV, rV);
    VECTOR3 r = {0, 0, 0}, vel = {0, 0, 0}, horizon = {0, 0, 0};
    v->GetRelativePos(b, r);
    v->GetRelativeVel(b, vel);
    v->GetHorizonAirspeedVector(horizon);
    const double R = vapiGetSize(b);
    const double mu = GRAVITY_CONSTANT * vapiGetMass(b);
    const double g = rV > 0 ? mu / (rV * rV) : 0.0;
    const double m = v->GetMass();
    const GreatCircle gc = GreatCircleTo(lngV, latV, lngB, latB, R);
    const double D = gc.distance, beta = gc.bearing;
    const double h = std::sqrt(horizon.x * horizon.x + horizon.z * horizon.z);
    const double track = TrackAngle(horizon.x, horizon.z);
    for (int mode = NAVMODE_KILLROT; mode <= NAVMODE_HOLDALT; ++mode) v->DeactivateNavmode(mode);

    const bool tailSitter = engineSet == 1;
    const ENGINETYPE lifting = tailSitter ? ENGINE_MAIN : ENGINE_HOVER;
    const double F = liftoffPhase;

    if (progState == TRANSFER_DECLINED) return;  // flies nothing

    if (progState == HOVER_START) {
        const double H = v->GetMaxThrust(ENGINE_HOVER), M = v->GetMaxThrust(ENGINE_MAIN);
        engineSet = (H > 0 ? 2 : 0) + (M > 0 ? 1 : 0);
        const double lift = engineSet == 1 ? M : H;
        VECTOR3 pmi = {0, 0, 0};
        v->GetPMI(pmi);
        Log("hover start: m=%.1f H=%.1f M=%.1f pmi=%.3f %.3f %.3f torque=%.1f %.1f %.1f D=%.1f brg=%.2f\n", m, H, M,
            pmi.x, pmi.y, pmi.z, maxTorque[0], maxTorque[1], maxTorque[2], D, beta * DEG);
        if (!(lift > 0)) {
            Log("hover: no engine can lift the vessel\n");
            return;
        }
        // A transfer beyond the propellant or the thrust is declined before
        // the engines start. A hop the standard profile cannot afford is
        // flown at full tilt when that can; a declined one shows the smaller
        // need of the two.
        TransferReach reach = HoverTransferReach(D, g, lift, m, v->GetPropellantMass(), v->GetISP());
        hoverFullTilt = 0;
        if (reach.decline == DECLINE_PROPELLANT) {
            const TransferReach full = HoverTransferReach(D, g, lift, m, v->GetPropellantMass(), v->GetISP(), true);
            Log("hover: standard need=%.0f full tilt need=%.0f have=%.0f\n", reach.needDv, full.needDv, full.haveDv);
            if (full.decline == DECLINE_NONE) hoverFullTilt = 1;
            if (full.decline == DECLINE_NONE || full.needDv < reach.needDv) reach = full;
        }
        if (DeclineTransfer(reach)) return;
        liftoffPhase = lift;
        flag1 = 0;
        digitPos = 0;
        params[1] = latV;
        params[2] = lngV;
        params[3] = beta;
        launchAzimuth = beta;
        thrustLevel = HoverLevel(g + LIFTOFF_CLIMB, m, lift);
        v->SetEngineLevel(engineSet == 1 ? ENGINE_MAIN : ENGINE_HOVER, thrustLevel);
        progState = HOVER_ASCENT;
        return;
    }

    if (progState == HOVER_LANDED) {
        v->SetEngineLevel(lifting, 0);
        v->SetAttitudeLinLevel({0, 0, 0});
        v->SetAttitudeRotLevel({0, 0, 0});
        thrustLevel = 0;
        return;
    }

    // Height of the landing gear above the ground and the climb rate.
    const double rLength = Length(r);
    if (!(rLength > 0)) return;
    const VECTOR3 up = r / rLength;
    const double y = rLength - R - v->GetCOG_elev();
    const double ydot = Dot(up, vel);

    if (progState == HOVER_ASCENT) {
        const double ay = HoverHoldAccel(y, ydot, g);
        thrustLevel = HoverLevel(ay, m, F);
        Log("hover ascent: y=%.2f ydot=%.2f ay=%.3f level=%.3f\n", y, ydot, ay, thrustLevel);
        v->SetEngineLevel(lifting, thrustLevel);
        if (tailSitter) {
            PointAxis(up, 2, 0);
            if (HOVER_HEIGHT - y < TAIL_READY_HEIGHT) {
                flag1 = 0;
                digitPos = 0;
                progState = HOVER_TRANSFER;
            }
            return;
        }
        double heading = 0;
        vapiGetHeading(v->GetHandle(), &heading);
        const double headingError = WrapError(launchAzimuth - heading);
        wantedAngles = {0, 0, 0};
        currentAngles = {v->GetPitch(), headingError, -v->GetBank()};
        SteerAngles(currentAngles, wantedAngles);
        if (HOVER_HEIGHT - y < HEADING_READY_HEIGHT && std::fabs(headingError) < HEADING_READY) {
            progState = HOVER_TRANSFER;
            flag1 = 0;
        }
        return;
    }

    if (progState != HOVER_TRANSFER) return;

    // Axes of the transfer; a start point in line with the destination gives
    // no plane, and the frozen bearing gives the downrange direction instead.
    const VECTOR3 S = EquToGlobal(latB, lngB, R);
    const VECTOR3 I = EquToGlobal(params[1], params[2], R);
    TransferAxes axes = TransferFrame(r, S, I);
    if (!axes.valid) axes = AzimuthFrame(r, EquToGlobal(PI / 2, 0, R), params[3]);
    const AxisState s =
        D > NEAR_FRAME_DISTANCE ? FarAxes(r, S, axes, h, track, beta) : NearAxes(D, beta, params[3], h, track);

    double ay = HoverHoldAccel(y, ydot, g);
    const double az = HoverCrossRangeAccel(s.z, s.vz);
    double ax = 0;
    // Full tilt: what the engine leaves beside the height hold and the
    // steering now, and beside the weight alone; the braking is planned on
    // the latter, so a moment of hard height correction does not end the
    // acceleration.
    const double amax = m > 0 ? F / m : 0.0;
    const double side = HoverFullTiltSide(amax, ay, az);
    const double sidePlan = HoverFullTiltSide(amax, g, 0.0);
    if (flag1 == 0 && hoverFullTilt == 1) {
        ax = std::min(side, sidePlan);
        if (HoverFullTiltStartBraking(s.x, s.vx, sidePlan)) flag1 = 1;
    } else if (flag1 == 0) {
        const double alpha = HoverTiltLimit(D);
        ax = HoverAccelerateAccel(D, h, g, alpha);
        if (HoverStartBraking(D, h, g, alpha, s.x, s.vx)) flag1 = 1;
    }
    if (flag1 == 1) {
        ax = HoverBrakeAccel(s.x, s.vx);
        // At full tilt the height comes first: the braking takes what the
        // hold leaves.
        if (hoverFullTilt == 1) ax = std::clamp(HoverFullTiltBrakeAccel(s.x, s.vx), -side, side);
        if (std::fabs(s.x) < DESCENT_START) digitPos = 1;
    }
    if (digitPos == 1) {
        ay = HoverDescentAccel(y, ydot, g);
        if (y <= HOVER_TOUCHDOWN) {
            // Touchdown: the engine goes off now rather than a second later,
            // so the vessel does not hang on it just above the ground.
            thrustLevel = 0;
            v->SetEngineLevel(lifting, 0);
            progState = HOVER_LANDED;
            Log("hover: touchdown y=%.2f x=%.2f z=%.2f\n", y, s.x, s.z);
            return;
        }
    }
    thrustLevel = HoverLevel(std::sqrt(ax * ax + ay * ay + az * az), m, F);
    Log("hover: D=%.1f x=%.2f z=%.2f vx=%.2f vz=%.2f y=%.2f ax=%.3f ay=%.3f az=%.3f level=%.3f f1=%d dp=%d\n", D, s.x,
        s.z, s.vx, s.vz, y, ax, ay, az, thrustLevel, flag1, digitPos);
    v->SetEngineLevel(lifting, thrustLevel);
    VECTOR3 direction = up;
    if (axes.valid && std::isfinite(ax) && std::isfinite(az)) {
        direction = az * axes.normal + ax * axes.downrange + ay * axes.up;
    }
    PointAxis(direction, tailSitter ? 2 : 1, 0);
}
