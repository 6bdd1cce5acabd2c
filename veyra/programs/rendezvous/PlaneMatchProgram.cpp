// Plane matching: turn the own orbit into the target's plane with a burn
// centred on the line of nodes. Every call points the thrust axis along the
// needed normal and starts a timed burn when a node is within half the arc
// the burn sweeps and the axis points there; later nodes trim what remains.
// Once the planes match the program is done and leaves the vessel quiet.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/VeyraConstants.h"
#include "common/VeyraMath.h"
#include "orbital/Rendezvous.h"
#include "programs/AutopilotRecord.h"
#include "programs/rendezvous/RendezvousSituation.h"

namespace {

// Length of the host's debug line buffer, its terminating zero included.
constexpr size_t DEBUG_LINE = 256;
// A burn starts only with the thrust axis this close to the normal: a node
// met before the vessel has turned is left to the next one.
constexpr double BURN_ALIGNED = 2.0 * RAD;
// Planes closer than this match: a trim burn would last a fraction of a
// second (0.35 m/s at 2 km/s of orbital speed), and the thrust direction,
// the difference of two nearly equal velocities, turns with every step.
constexpr double PLANES_MATCHED = 0.01 * RAD;

double SafeAcos(double c) {
    if (!std::isfinite(c)) return 0;
    return std::acos(std::clamp(c, -1.0, 1.0));
}

}  // namespace

void AutopilotRecord::PlaneMatchStep(double simt) {
    if (planeMatched) return;  // done: the vessel is left quiet
    RendezvousSituation s;
    if (!ReadRendezvousSituation(*this, s)) return;
    VESSEL* own = s.own;
    for (int mode = NAVMODE_KILLROT; mode <= NAVMODE_HOLDALT; ++mode) own->DeactivateNavmode(mode);

    // On the first call of a run: the engines, when no program found them,
    // and the autopilot engaged (+ toggles it), for the menu leaves it off.
    if (progState == 0) {
        if (engineSet == 0) engineSet = ReadThrustConfig(own, 0.0).engineSet;
        engaged = true;
        plusToggles = true;
        progState = 1;
    }

    // Orbit normals (v x r, both alike), line of nodes, relative inclination.
    const VECTOR3 n = SafeUnit(Cross(s.v, s.r));
    const VECTOR3 nt = SafeUnit(Cross(s.vt, s.rt));
    const VECTOR3 nodes = Cross(n, nt);
    const double theta = SafeAcos(Dot(n, nt));
    const double speed = Length(s.v);
    const double radius = Length(s.r);
    const double dv = 2 * speed * std::sin(theta / 2);
    if (theta < PLANES_MATCHED && thFlag == CUTOFF_NONE) {
        planeMatched = true;
        for (double& level : rotLevel) level = 0;
        own->SetAttitudeRotLevel({0, 0, 0});
        Log("Planes matched: %.4f deg\n", theta * DEG);
        return;
    }

    // Angle from the own position to the nearer node; a quarter turn when the
    // planes already agree and there is no line of nodes.
    double toNode = PI / 2;
    if (Length(nodes) > 0) {
        toNode = SafeAcos(Dot(SafeUnit(s.r), SafeUnit(nodes)));
        if (toNode > PI / 2) toNode = PI - toNode;
    }

    // Engine, burn length by the rocket equation, arc swept meanwhile.
    const bool hover = engineSet == 2;
    const double F = own->GetMaxThrust(hover ? ENGINE_HOVER : ENGINE_MAIN);
    const double isp = own->GetISP();
    const double mass = own->GetMass();
    double burn = 0;
    if (F > 0 && isp > 0 && mass > 0) burn = (1 - std::exp(-dv / isp)) * mass / (F / isp);
    if (!std::isfinite(burn)) burn = 0;
    const double arc = radius > 0 ? speed * burn / radius : 0;

    // Thrust towards the velocity turned into the target plane at the speed
    // the burn started with: at the node that is the impulsive plane change
    // (along the mean of the two normals, a little against the motion), and
    // a thrust axis that lags behind the turning velocity during the burn
    // is taken back out instead of raising the orbit.
    if (thFlag == CUTOFF_NONE) planeMatchSpeed = 0;
    const double keptSpeed = planeMatchSpeed > 0 ? planeMatchSpeed : speed;
    const VECTOR3 inPlane = SafeUnit(s.v - Dot(s.v, nt) * nt);
    VECTOR3 direction = SafeUnit(keptSpeed * inPlane - s.v);
    if (Length(direction) == 0) direction = Dot(s.v, nt) > 0 ? -1.0 * n : n;
    PointAxis(direction, hover ? 1 : 2, 0);

    char* line = vapiDebugString();
    if (line != nullptr) {
        std::snprintf(line, DEBUG_LINE, "theta=%.3f anode=%.3f dv=%.1f burn=%.1f phi=%.3f", theta * DEG, toNode * DEG,
                      dv, burn, arc * DEG);
    }

    // Only an engaged autopilot holds the burn attitude, so only it burns.
    if (engaged && thFlag == CUTOFF_NONE && burn > 0 && toNode < arc / 2 &&
        AxisWithin(direction, hover ? 1 : 2, BURN_ALIGNED)) {
        StartTimedBurn(own, hover ? CUTOFF_HOVER : CUTOFF_MAIN, 1.0, simt + burn);
        planeMatchSpeed = speed;
        Log("Plane burn theta=%.3f dv=%.2f for %.2f s\n", theta * DEG, dv, burn);
    }
}
