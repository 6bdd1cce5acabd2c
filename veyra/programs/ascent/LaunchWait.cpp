// The launch of an ascent to a rendezvous: the wait for the liftoff moment
// inside the chosen window (114), the start of the ascent while the vessel
// rises (115) and the hand-over to the rendezvous program (117).
#include <algorithm>
#include <cmath>

#include "common/VeyraConstants.h"
#include "orbital/Attitude.h"
#include "orbital/LaunchWindows.h"
#include "programs/AutopilotRecord.h"

namespace {

// The wait drops the time acceleration to 1 this long before liftoff, s.
constexpr double SLOW_DOWN_LEAD = 15.0;
// Liftoff happens on the pass that is this close to the planned moment, s.
constexpr double LIFTOFF_LEAD = 1.0;
// Length of the liftoff burn after which the timed cut-off moves the state on, s.
constexpr double LIFTOFF_BURN = 100.0;
// Phase the target should still have to go at liftoff.
constexpr double MIN_PHASE = 5.0 * RAD;
constexpr double ATMOSPHERE_MARGIN = 3.0 * RAD;
constexpr double HIGH_TARGET_ALT = 200000.0;  // m; above it no minimum phase
// At most this many target periods are added to reach the window's start.
constexpr int MAX_PERIODS = 128;
// The ascent start turns to the launch azimuth within these before the guided ascent.
constexpr double HEADING_TOLERANCE = 2.0 * RAD;
constexpr double YAW_RATE_TOLERANCE = 2.0 * RAD;  // rad/s
constexpr double TURN_ALTITUDE = 100.0;           // m
constexpr double MAIN_ENGINE_PITCH = 60.0 * RAD;
// A main engine weaker than this many times the weight at the site cannot
// carry the ascent that follows the hover lift-off (it would sink back): the
// hover engines then fly the whole ascent.
constexpr double MAIN_ENGINE_MIN_WEIGHTS = 1.2;
// Orbit altitudes of the ascent.
constexpr double ORBIT_OFFSET = 25000.0;           // m, above or below the mean of 15 km and the target's
constexpr double LOW_ORBIT_MIN = 15000.0;          // m
constexpr double LOW_ORBIT_MAX = 60000.0;          // m
constexpr double ATMOSPHERE_ORBIT_ALT = 105000.0;  // m
constexpr double ATMOSPHERE_ORBIT_MIN_RADIUS = 105000.0;
constexpr double ATMOSPHERE_ORBIT_ABOVE_RADIUS = 100000.0;

// Angle (0 ... 2 pi) the target still has to travel to pass over the site.
double PhaseToGo(const VECTOR3& own, const VECTOR3& targetPos, const VECTOR3& targetVel) {
    const double c = std::clamp(Dot(Unit(own), Unit(targetPos)), -1.0, 1.0);
    double phase = std::acos(c);
    if (Dot(Unit(own), targetVel) < 0) phase = 2.0 * PI - phase;
    return phase;
}

}  // namespace

VESSEL* AutopilotRecord::TargetVessel() const {
    if (targetIndex < 0) return nullptr;
    OBJHANDLE handle = vapiGetVesselByIndex(targetIndex);
    return handle != nullptr ? vapiGetVesselInterface(handle) : nullptr;
}

// Heading (from north towards east, 0 ... 2 pi) of the target's orbit where
// it passes over the own position: the direction n x r along the ground.
static double AzimuthOfPlane(AutopilotRecord& rec, const VECTOR3& normal, const VECTOR3& own, double R) {
    const VECTOR3 up = Unit(own);
    const VECTOR3 along = Cross(normal, up);
    const VECTOR3 south = Unit(rec.EquToGlobal(-PI / 2, 0, R));
    const VECTOR3 east = Cross(south, up);
    double azimuth = std::atan2(Dot(along, east), -Dot(along, south));
    if (azimuth < 0) azimuth += 2.0 * PI;
    return std::isfinite(azimuth) ? azimuth : 0.0;
}

void AutopilotRecord::LaunchWait(double& simt) {
    simt = vapiGetSimTime();
    VESSEL* own = Vessel();
    VESSEL* target = TargetVessel();
    OBJHANDLE b = own != nullptr ? own->GetGravityRef() : nullptr;
    if (own == nullptr || b == nullptr || target == nullptr || target->GetGravityRef() != b) {
        // No target about this body: nothing to wait for; the page says so.
        Log("Launch wait: no target in orbit about the own body (index %d)\n", targetIndex);
        return;
    }
    VECTOR3 r, vOwn, rt, vt;
    own->GetRelativePos(b, r);
    own->GetRelativeVel(b, vOwn);
    target->GetRelativePos(b, rt);
    target->GetRelativeVel(b, vt);
    const ConicTimes targetOrbit = OrbitTimes(rt, vt);
    const VECTOR3 h = Cross(rt, vt);
    if (!(Length(h) > 0) || !(Length(r) > 0) || !(targetOrbit.period > 0)) {
        Log("Launch wait: target not in a closed orbit\n");
        return;
    }
    const VECTOR3 n = Unit(h);
    const bool atmosphere = vapiPlanetHasAtmosphere(b);
    const double R = vapiGetSize(b);

    launchAzimuth = AzimuthOfPlane(*this, n, r, R);

    // Time left in the window and time until it opens.
    windowRemaining = window1End - simt;
    const double untilOpen = std::max(0.0, window1Begin - simt);
    if (windowKind == WINDOW_ALWAYS) windowRemaining = rotationPeriod;

    currentPhase = PhaseToGo(r, rt, vt);
    const double P = targetOrbit.period;
    double minPhase = MIN_PHASE;
    if (atmosphere)
        minPhase = MIN_PHASE + ATMOSPHERE_MARGIN;
    else if (targetOrbit.apoapsisAlt > HIGH_TARGET_ALT)
        minPhase = 0;
    params[0] = minPhase;

    // Time until the target has the wanted phase left, not before the window opens.
    double tp = ((currentPhase - minPhase) / (2.0 * PI)) * P;
    for (int k = 0; k < MAX_PERIODS && tp < untilOpen; ++k) tp += P;
    Log("Wait phase=%.3f min=%.3f tp=%.1f t1=%.1f rem=%.1f P=%.1f\n", currentPhase * DEG, minPhase * DEG, tp, untilOpen,
        windowRemaining, P);

    if (tp < windowRemaining) {
        // The phase is reached inside the window.
        if (currentPhase < bestPhase) eventTime = simt + tp;
        liftoffPhase = minPhase;
    } else {
        // Not inside it: lift off at the start or the end of the window,
        // whichever leaves the smaller phase error.
        double p2 = currentPhase - 2.0 * PI * windowRemaining / P;
        if (p2 < -2.0 * PI) p2 += 2.0 * PI;
        if (2.0 * PI - p2 < p2) p2 = 2.0 * PI - p2;
        const double p1 = currentPhase - 2.0 * PI * untilOpen / P;
        if (std::fabs(p1) <= std::fabs(p2)) {
            eventTime = simt + untilOpen;
            liftoffPhase = p1;
        } else {
            eventTime = simt + windowRemaining;
            liftoffPhase = currentPhase - 2.0 * PI * windowRemaining / P;
        }
    }
    plusToggles = true;
    windowsReady = true;
    if (currentPhase < bestPhase) bestPhase = currentPhase;

    if (eventTime - simt <= SLOW_DOWN_LEAD && vapiGetTimeAcceleration() > 1) vapiSetTimeAcceleration(1.0);
    if (eventTime - simt > LIFTOFF_LEAD) return;

    // Liftoff: the azimuth from the target's present state, then the engines.
    launchAzimuth = AzimuthOfPlane(*this, n, r, R);
    const double g = GRAVITY_CONSTANT * vapiGetMass(b) / (R * R);
    const double mass = own->GetMass();
    const double H = own->GetMaxThrust(ENGINE_HOVER);
    double M = own->GetMaxThrust(ENGINE_MAIN);
    if (M > 0 && own->GetGroupThrusterCount(THGROUP_MAIN) > 0) {
        // Main engines that push upwards (a tail-sitter standing on them
        // excepted) serve as hover engines when the vessel has some.
        VECTOR3 dir = {0, 0, 0};
        THRUSTER_HANDLE first = own->GetGroupThruster(own->GetThrusterGroupHandle(THGROUP_MAIN), 0);
        if (first != nullptr) own->GetThrusterDir(first, dir);
        Log("Main thruster dir %.3f %.3f %.3f\n", dir.x, dir.y, dir.z);
        // Without hover engines they are the only ones: they stay usable.
        if (dir.y > 0 && H > 0) M = 0;
    }
    if (H > 0 && M > 0 && M < MAIN_ENGINE_MIN_WEIGHTS * g * mass) {
        Log("Main engine %.0f N too weak for the ascent (weight %.0f N): hover engines only\n", M, g * mass);
        M = 0;
    }
    engineSet = (H > 0 ? 2 : 0) + (M > 0 ? 1 : 0);
    if (engineSet == 0) {
        Log("Liftoff: no usable engines\n");
        return;
    }
    if (engineSet < 2) {
        // Main engines only: twice the weight, at most full thrust.
        thrustLevel = std::min(1.0, 2.0 * g * mass / M);
        Log("Liftoff main level=%.3f\n", thrustLevel);
        if (engaged) {
            own->SetEngineLevel(ENGINE_MAIN, thrustLevel);
            thFlag = CUTOFF_MAIN;
        }
    } else {
        thrustLevel = std::min(1.0, 2.5 * g * mass / H);
        Log("Liftoff hover level=%.3f\n", thrustLevel);
        if (engaged) {
            own->SetEngineLevel(ENGINE_HOVER, thrustLevel);
            thFlag = CUTOFF_HOVER;
        }
        // The level of the main-engine burn that follows.
        if (engineSet == 3) thrustLevel = std::min(1.0, 2.5 * g * mass / M);
    }
    cutoffInc = 11;
    burnEndTime = simt + LIFTOFF_BURN;
    ChangeState(STATE_ASCENT_START, BY_PROGRAM);
}

void AutopilotRecord::AscentStart(double simt) {
    VESSEL* own = Vessel();
    OBJHANDLE b = own != nullptr ? own->GetGravityRef() : nullptr;
    if (own == nullptr || b == nullptr) return;
    const double R = vapiGetSize(b);
    const double mu = GRAVITY_CONSTANT * vapiGetMass(b);
    bestPhase = 0;
    params[0] = 0;

    VECTOR3 r, vOwn;
    own->GetRelativePos(b, r);
    own->GetRelativeVel(b, vOwn);
    // The target's apoapsis and its phase; without a target about this body
    // the ascent goes to the lowest orbit.
    double targetApoapsis = 0, phase = 0;
    VESSEL* target = TargetVessel();
    if (target != nullptr && target->GetGravityRef() == b) {
        VECTOR3 rt, vt;
        target->GetRelativePos(b, rt);
        target->GetRelativeVel(b, vt);
        targetApoapsis = OrbitTimes(rt, vt).apoapsisAlt;
        phase = PhaseToGo(r, rt, vt);
    }
    wantedAngles = {0, 0, 0};

    // A target ahead by less than half a turn is caught from above.
    double offset = -ORBIT_OFFSET;
    if (phase < PI) offset = +ORBIT_OFFSET;
    if (phase < 1.0 * RAD + params[0]) offset = -ORBIT_OFFSET;

    if (vapiPlanetHasAtmosphere(b)) {
        const double rT = std::max(ATMOSPHERE_ORBIT_MIN_RADIUS, R + ATMOSPHERE_ORBIT_ABOVE_RADIUS);
        transferDv = {std::sqrt(mu / rT), 0, ATMOSPHERE_ORBIT_ALT};
    } else {
        const double rT =
            std::clamp((targetApoapsis + LOW_ORBIT_MIN) / 2 + R + offset, R + LOW_ORBIT_MIN, R + LOW_ORBIT_MAX);
        transferDv = {std::sqrt(mu / rT), 0, rT - R};
    }
    progState = 0;

    if (engineSet < 2) {
        ChangeState(STATE_ASCENT, BY_PROGRAM);
        return;
    }

    // Rising on the hover engines: turn to the launch azimuth first.
    double heading = 0;
    vapiGetHeading(own->GetHandle(), &heading);
    currentAngles = {own->GetPitch(), WrapError(launchAzimuth - heading), -own->GetBank()};
    VESSELSTATUS2 status = {};
    status.version = 2;
    own->GetStatusEx(&status);
    if (std::fabs(currentAngles.y) < HEADING_TOLERANCE && std::fabs(status.vrot.y) < YAW_RATE_TOLERANCE &&
        Length(r) - R > TURN_ALTITUDE) {
        ChangeState(STATE_ASCENT, BY_PROGRAM);
        wantedAngles.x = -MAIN_ENGINE_PITCH;
        if (engineSet == 3) {
            wantedAngles.x = +MAIN_ENGINE_PITCH;
            if (engaged) {
                own->SetEngineLevel(ENGINE_MAIN, thrustLevel);
                thFlag = CUTOFF_MAIN;
            }
            burnEndTime = simt + LIFTOFF_BURN;
        }
    }
    SteerAngles(currentAngles, wantedAngles);
}

void AutopilotRecord::AscentHandOver() {
    ChangeState(STATE_AUTO_RENDEZVOUS, BY_PROGRAM);
    rendezvousChosen = true;
    progState = 0;
}
