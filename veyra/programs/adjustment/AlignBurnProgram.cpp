// Base alignment burn: one plane change at a node of the orbit that turns
// the plane through the position the base will have when the vessel passes
// it after the chosen number of orbits.
#include <algorithm>
#include <cmath>

#include "common/VeyraConstants.h"
#include "common/VeyraMath.h"
#include "orbital/OrbitAdjust.h"
#include "programs/AutopilotRecord.h"
#include "programs/DockingWalk.h"

namespace {

constexpr double FIRST_PASS_DISTANCE = 9900.0;  // s, time to the pass point before the first plan
constexpr double FREEZE_LEAD = 120.0;           // s before the burn starts: the plan is kept from then on
// A node whose burn would start sooner than this after the first plan leaves
// no time to turn to the burn attitude: the burn goes to the node after it.
constexpr double TURN_LEAD = 60.0;  // s
// A timed burn fires only with its axis this close to the burn direction.
constexpr double TIMED_ALIGNED = 2.0 * RAD;
constexpr double SHORT_BURN = 10.0;  // s at full thrust
constexpr double SHORT_BURN_LEVEL = 0.1;
// Below this delta-v the base already lies in the plane: nothing to burn.
constexpr double NO_BURN_DV = 1e-3;  // m/s
// A base this close to the orbit's pole (sine of the angle) leaves no node line.
constexpr double POLE_LIMIT = 1e-9;
// A burn longer than this at full thrust sweeps so much of the orbit that a
// fixed direction would leave the orbit eccentric: it is steered instead,
// towards the velocity turned into the plane through the vessel and the
// base's future place, until little is left.
constexpr double STEERED_BURN = 30.0;  // s
constexpr double STEERED_DONE = 0.05;  // m/s still to take off
constexpr double STEERED_ALIGNED = 2.0 * RAD;
constexpr double STEERED_OVERRUN = 1.5;  // of the planned length, at most
// Refinements of the time until the vessel is over the base.
constexpr int OVER_TIME_ITERATIONS = 3;

// Central angle between two surface points (latitude, longitude in rad).
double CentralAngle(double lat1, double lng1, double lat2, double lng2) {
    const double dLat = lat1 - lat2, dLng = lng1 - lng2;
    const double s1 = std::sin(dLat / 2.0), s2 = std::sin(dLng / 2.0);
    const double a = std::clamp(s1 * s1 + std::cos(lat2) * std::cos(lat1) * s2 * s2, 0.0, 1.0);
    return 2.0 * std::atan2(std::sqrt(a), std::sqrt(1.0 - a));
}

}  // namespace

void AutopilotRecord::AlignBurnStep(double simt) {
    if (progState > ALIGN_BURN || progState == ALIGN_NO_THRUST) return;
    VESSEL* v = Vessel();
    if (v == nullptr) return;

    if (progState == ALIGN_START) {
        progState = ALIGN_FIRST_PLAN;
        const double hover = v->GetMaxThrust(ENGINE_HOVER);
        const double main = v->GetMaxThrust(ENGINE_MAIN);
        engineSet = (hover > 0 ? 2 : 0) + (main > 0 ? 1 : 0);
        flag1 = 0;
        eventTime = 0;
        params[2] = FIRST_PASS_DISTANCE;
        params[3] = 0;
        bestPhase = 0;
        alignSkipUntil = 0;
        if (engineSet == 0) {
            Log("align burn: no engine thrust\n");
            progState = ALIGN_NO_THRUST;
            return;
        }
    }
    const int burnAxis = engineSet == 2 ? 1 : 2;

    if (progState < ALIGN_BURN) {
        OBJHANDLE body = v->GetGravityRef();
        VECTOR3 r = {0, 0, 0}, vel = {0, 0, 0};
        v->GetRelativePos(body, r);
        v->GetRelativeVel(body, vel);
        const VECTOR3 n = Unit(Cross(vel, r));
        OBJHANDLE base = vapiGetBaseByIndex(body, baseIndex);
        if (base == nullptr || !(Length(Cross(vel, r)) > 0)) return;
        double baseLng = 0, baseLat = 0;
        vapiGetBaseEquPos(base, &baseLng, &baseLat);

        // Angle still to go to the base, the long way once it is behind.
        double vesselLng = 0, vesselLat = 0, vesselRadius = 0;
        v->GetEquPos(vesselLng, vesselLat, vesselRadius);
        double c = CentralAngle(vesselLat, vesselLng, baseLat, baseLng);
        if (bestPhase == 0) {
            bestPhase = c;
            return;
        }
        const double measured = c;
        if (c > bestPhase) c = 2.0 * PI - c;
        bestPhase = measured;

        const double T = OrbitTimes(r, vel).period;
        const double P = vapiGetPlanetPeriod(body);
        if (!(T > 0)) return;  // no closed orbit: no passes to count

        // Time to the pass point, 1/24 of an orbit short of the base.
        double t1 = c / (2.0 * PI) * T - T / 24.0;
        if (t1 < 0) t1 += T;
        if (t1 > params[2]) params[1] -= 1;
        params[2] = t1;

        // Where the base will be when the vessel is over it at that pass,
        // 1/24 orbit after the pass point: the body turns it on meanwhile,
        // up to 20 km on a fast-turning moon. The first guess of that time
        // counts the angle to the base as if flown along a great circle; it
        // is refined from the path the vessel will fly, along the present
        // plane to the node of the new one and along that to the base,
        // keeping the arrival nearest the guess.
        double overTime = params[1] * T + t1 + T / 24.0;
        for (int k = 0; k < OVER_TIME_ITERATIONS && P != 0; ++k) {
            const VECTOR3 place = SafeUnit(EquToGlobal(baseLat, baseLng + 2.0 * PI * overTime / P, Length(r)));
            const VECTOR3 line = Cross(n, place);
            if (!(Length(line) > POLE_LIMIT)) break;
            const VECTOR3 node = Dot(vel, line) > 0 ? SafeUnit(line) : -1.0 * SafeUnit(line);
            const double toNodeTime = std::acos(ClampToUnit(Dot(SafeUnit(r), node))) / (2.0 * PI) * T;
            // The new plane's sense of motion: its normal taken on the side of
            // the old one, and the motion about the opposite of it (n is v x r).
            VECTOR3 normal = SafeUnit(Cross(place, node));
            if (Dot(normal, n) < 0) normal = -1.0 * normal;
            double along = std::atan2(-Dot(Cross(node, place), normal), Dot(node, place));
            if (along < 0) along += 2.0 * PI;
            const double arrival = toNodeTime + along / (2.0 * PI) * T;
            overTime = arrival + std::round((overTime - arrival) / T) * T;
        }
        const double turn = P != 0 ? 2.0 * PI * overTime / P : 0.0;
        const VECTOR3 future = EquToGlobal(baseLat, baseLng + turn, Length(r));
        params[3] = Dot(future, n);

        // New plane through the future base; the node line is shared.
        const VECTOR3 bHat = Unit(future);
        const VECTOR3 nodeLine = Cross(n, bHat);
        if (!(Length(nodeLine) > POLE_LIMIT)) return;  // base at the orbit's pole: no node
        const VECTOR3 pHat = Unit(nodeLine);
        const VECTOR3 nNew = Cross(bHat, pHat);
        const double theta = std::atan2(Length(Cross(n, nNew)), Dot(n, nNew));
        const double toLine = std::acos(ClampToUnit(Dot(Unit(r), pHat)));

        // Burn direction along the mean normal, towards the base's side; a
        // base already in the plane gives no direction at all.
        const VECTOR3 mean = params[3] * (n + nNew) / 2.0;
        const VECTOR3 u = Length(mean) > 0 ? Unit(mean) : VECTOR3{0, 0, 0};
        double toNode;
        VECTOR3 burnDirection;
        if (Dot(vel, pHat) > 0) {
            burnDirection = u;
            toNode = toLine;
        } else {
            burnDirection = -1.0 * u;
            toNode = PI - toLine;
        }

        // Delta-v of the plane change and the burn's length.
        double dv = 2.0 * Length(vel) * std::sin(theta / 2.0);
        if (!std::isfinite(dv) || !(Length(burnDirection) > 0)) dv = 0;
        burnDv = dv * burnDirection;
        const double F = v->GetMaxThrust(engineSet == 2 ? ENGINE_HOVER : ENGINE_MAIN);
        bool docked = false;
        const double m = AssemblyMass(v, docked);
        double bt = 0;
        FullThrustBurnTime(dv, m, F, v->GetISP(), bt);
        thrustLevel = 1.0;
        alignBase = bHat;
        alignMomentum = 0;
        alignSteered = bt > STEERED_BURN;
        if (bt < SHORT_BURN) {
            thrustLevel = SHORT_BURN_LEVEL;
            bt = SHORT_BURN * bt;
        }

        // Time to the node. Where the burn centred on the next node would
        // start before the vessel can have turned, it is flown at the node
        // after, half an orbit on, in the opposite direction.
        double tn = toNode / (2.0 * PI) * T;
        if (progState == ALIGN_FIRST_PLAN && tn - bt / 2.0 < TURN_LEAD) alignSkipUntil = simt + tn;
        if (simt < alignSkipUntil) {
            tn += T / 2.0;
            burnDirection = -1.0 * burnDirection;
            burnDv = -1.0 * burnDv;
        }
        PointAxis(burnDirection, burnAxis, 0);  // a zero direction commands nothing
        // A pass before the burn moves the aim one orbit on.
        if (params[1] == 0 && t1 < tn) params[1] = 1;

        // Burn centred on the node.
        eventTime = simt + tn - bt / 2.0;
        burnEndTime = eventTime + bt;
        Log("align: n=%.6f %.6f %.6f n'=%.6f %.6f %.6f passes=%.0f dv=%.3f tn=%.1f off=%.1f\n", n.x, n.y, n.z, nNew.x,
            nNew.y, nNew.z, params[1], dv, tn, params[3]);
        if (progState == ALIGN_FIRST_PLAN) progState = ALIGN_PLANNING;
        if (tn - bt / 2.0 < FREEZE_LEAD) progState = ALIGN_BURN;
        return;
    }

    if (alignSteered) {
        AlignSteeredBurn(simt, burnAxis);
        return;
    }

    // Burn: hold the direction, fire once, end after the planned length.
    if (simt >= burnEndTime) {
        v->SetAttitudeRotLevel({0, 0, 0});
        progState = ALIGN_DONE;
        return;
    }
    PointAxis(burnDv, burnAxis, 0);
    if (thFlag > 0 || simt < eventTime || flag1 == 1) return;
    if (!(Length(burnDv) > NO_BURN_DV)) {
        // The base already lies in the plane: no engine to fire.
        flag1 = 1;
        v->SetAttitudeRotLevel({0, 0, 0});
        progState = ALIGN_DONE;
        return;
    }
    // Ignition waits for the attitude; the burn keeps its planned length.
    if (!AxisWithin(burnDv, burnAxis, TIMED_ALIGNED)) return;
    flag1 = 1;
    const double length = burnEndTime - eventTime;
    eventTime = simt;
    burnEndTime = simt + length;
    StartTimedBurn(v, engineSet == 2 ? CUTOFF_HOVER : CUTOFF_MAIN, thrustLevel, burnEndTime);
}

void AutopilotRecord::AlignSteeredBurn(double simt, int burnAxis) {
    VESSEL* v = Vessel();
    if (v == nullptr) return;
    const ENGINETYPE engine = engineSet == 2 ? ENGINE_HOVER : ENGINE_MAIN;
    OBJHANDLE body = v->GetGravityRef();
    VECTOR3 r = {0, 0, 0}, vel = {0, 0, 0};
    v->GetRelativePos(body, r);
    v->GetRelativeVel(body, vel);
    // What is left: the velocity of the orbit the burn started with (its
    // energy and angular momentum, so its size and shape) at the present
    // radius, turned into the plane through the vessel and the base's future
    // place, less the velocity. Away from the node that plane differs from
    // the planned one.
    const VECTOR3 up = SafeUnit(r);
    const double radius = Length(r);
    const double mu = BodyMu();
    if (simt >= eventTime && alignMomentum == 0) {
        alignMomentum = Length(Cross(r, vel));
        alignEnergy = Dot(vel, vel) / 2.0 - mu / radius;
    }
    const double radialNow = Dot(vel, up);
    double radial = radialNow;
    double horizontal = Length(vel - radialNow * up);
    if (alignMomentum > 0 && radius > 0) {
        const double speed2 = std::max(0.0, 2.0 * (alignEnergy + mu / radius));
        horizontal = std::min(alignMomentum / radius, std::sqrt(speed2));
        radial = std::copysign(std::sqrt(std::max(0.0, speed2 - horizontal * horizontal)), radialNow);
    }
    VECTOR3 plane = Cross(r, alignBase);
    if (Dot(plane, Cross(r, vel)) < 0) plane = -1.0 * plane;
    plane = SafeUnit(plane);
    const VECTOR3 along = SafeUnit(Cross(plane, up));
    const VECTOR3 wanted = radial * up + horizontal * along;
    const VECTOR3 left = Length(plane) > 0 && Length(along) > 0 ? wanted - vel : VECTOR3{0, 0, 0};
    // Thrust turns the velocity at its speed (across it, towards the wanted
    // one) and mends the speed along it: straight at the wanted velocity the
    // speed would sag by the cosine of half the turn and the vessel sink.
    const VECTOR3 forward = SafeUnit(vel);
    const VECTOR3 across = wanted - Dot(wanted, forward) * forward;
    const VECTOR3 push = across + (Length(wanted) - Length(vel)) * forward;
    const double overrun = eventTime + STEERED_OVERRUN * (burnEndTime - eventTime);
    if (simt >= eventTime && (!(Length(left) > STEERED_DONE) || simt >= overrun)) {
        v->SetEngineLevel(engine, 0);
        v->SetAttitudeRotLevel({0, 0, 0});
        thrustLevel = 0;
        progState = ALIGN_DONE;
        Log("align: steered burn done, %.3f m/s left, base %.0f m off the plane\n", Length(left),
            Dot(alignBase, SafeUnit(Cross(r, vel))) * BodyRadius());
        return;
    }
    if (!(Length(push) > 0)) return;
    PointAxis(Unit(push), burnAxis, 0);
    if (simt < eventTime) return;
    // Fire only along the direction wanted; the last second at the level
    // that takes off what is left.
    const double F = v->GetMaxThrust(engine);
    bool docked = false;
    const double m = AssemblyMass(v, docked);
    const bool aligned = AxisWithin(push, burnAxis == 1 ? 1 : 2, STEERED_ALIGNED);
    thrustLevel = aligned && F > 0 ? std::min(1.0, Length(push) * m / F) : 0.0;
    if (engaged) v->SetEngineLevel(engine, thrustLevel);
}
