// Landing on a base or pad from orbit, from an approach path or at the end of
// a ballistic transfer. Phases (progState):
//   0 start: takes command and finds the landing engine
//   1 wait for ignition: thrust axis retrograde until braking can wait no more
//   2 braking: quartic guidance towards the braking target
//   3 re-targeting: fits the approach quartic (one call)
//   4 approach: quartic guidance towards the approach target
//   5 landing: holds altitude while translating over the pad, then descends
//   6 landed: engines and thrusters off
#include <algorithm>
#include <cmath>

#include "common/VeyraConstants.h"
#include "common/VeyraMath.h"
#include "orbital/Conics.h"
#include "programs/AutopilotRecord.h"
#include "programs/DestinationPosition.h"
#include "surface/Landing.h"
#include "surface/SurfaceGeometry.h"

void AutopilotRecord::FitAxis(AxisFit& axis, double p, double v, double tau0, double delta) {
    double jerk = 0, snap = 0;
    MoveAxisTarget(axis, p, v, tau0, delta, jerk, snap);
    Log("Fit p=%.1f v=%.2f tau0=%.1f j=%.6g s=%.6g -> target %.1f %.2f %.4f j=%.6g s=%.6g\n", p, v, tau0, jerk, snap,
        axis.position, axis.velocity, axis.acceleration, axis.jerk, axis.snap);
}

namespace {

// Braking starts a time-offset target point this far beyond the first one;
// the approach one this far.
constexpr double BRAKING_OFFSET = 60.0;   // s
constexpr double APPROACH_OFFSET = 12.0;  // s
// Braking hands over to the approach once the time to the offset target
// point is above this, the approach to the landing phase above -15 s.
constexpr double BRAKING_END = -62.5;   // s
constexpr double APPROACH_END = -15.0;  // s
// The braking's time-to-go moves by about a second a second; an iterate
// farther than this from that is not taken.
constexpr double BRAKING_TAU_JUMP = 10.0;  // s
constexpr double APPROACH_TIME = 90.0;     // s, planned length of the approach
constexpr double NEAR_FRAME_SPEED = 300;   // m/s of horizontal speed
constexpr double TOUCHDOWN_HEIGHT = 0.4;   // m above touching the ground
// The engine stops at TOUCHDOWN_HEIGHT, or lower where the fall from there
// would add more than this speed (strong gravity).
constexpr double TOUCHDOWN_FALL_SPEED = 1.15;  // m/s
// Shortest distance and time the ignition estimate works with.
constexpr double MIN_DISTANCE = 1.0;    // m
constexpr double MIN_TIME_TO_GO = 1.0;  // s

// A landing from an orbit that passes over the destination higher than
// DESCENT_ABOVE starts with a retrograde descent-orbit burn, half a
// revolution or less ahead of the destination, that lowers the pass to
// DESCENT_PASS_ALT: from higher up the braking burn cannot bring the
// vessel down within its time-to-go without thrusting it downwards.
constexpr double DESCENT_ABOVE = 110e3;    // m
constexpr double DESCENT_PASS_ALT = 50e3;  // m
// The burn starts with the destination between these angles ahead, measured
// along the orbit: at half a revolution when the destination is farther
// (the new periapsis then lies over it, the cheapest burn), at once when it
// is nearer, down to DESCENT_NEAREST (a steeper, costlier descent, but on
// this pass: a revolution's wait would let the body turn the destination
// away from the ground track).
constexpr double DESCENT_NEAREST = 15.0 * RAD;
constexpr double DESCENT_FARTHEST = 180.0 * RAD;
// With less thrust than twice the weight a steep arrival cannot be braked
// before the ground: the burn waits until the destination is nearly half a
// revolution ahead, a revolution later when need be. Such a weak engine
// lands only on a slowly turning body, where that revolution moves the
// destination a few kilometres off the track.
constexpr double LOW_THRUST_NEAREST = 170.0 * RAD;
// The engine burns only while its axis is this close to retrograde.
constexpr double DESCENT_ALIGNED = 5.0 * RAD;
// The burn ends when less than this is left to take off.
constexpr double DESCENT_DONE = 0.05;  // m/s
// Delta-v a landing takes beyond the speed it kills, as a fraction of that
// speed: LOSS_BASE plus LOSS_PER_WEIGHT times the weight over the landing
// engine's thrust at the start, up to WEIGHT_KNEE, and LOSS_PER_WEIGHT_ABOVE
// times the weight ratio beyond it (losses to gravity while braking, the
// approach and the hover over the pad). Fitted to landings from 15-300 km
// orbits on six bodies with both landing classes, whose losses stay below
// this at every weight ratio they fly; above the knee (thrust under twice
// the weight) the braking ignites late enough to run near full thrust,
// which holds the losses at about 0.37-0.45 at a ratio of 0.76.
constexpr double LOSS_BASE = 0.1;
constexpr double LOSS_PER_WEIGHT = 0.55;
constexpr double WEIGHT_KNEE = 0.5;
constexpr double LOSS_PER_WEIGHT_ABOVE = 0.33;
// Added where a descent-orbit burn is flown at once, well short of half a
// revolution: it arrives steeply and brakes the fall too. One flown half a
// revolution ahead costs no more than a landing from a low orbit, and a
// weak engine (above the knee) always waits for that.
constexpr double LOSS_DESCENT_ORBIT = 0.05;
// With less thrust than twice the weight the braking ignites once stopping
// at the destination in a straight line takes this fraction of the full
// deceleration: later ignition, a shorter burn nearer full thrust, less
// lost to gravity, with the margin the rising thrust-to-weight adds as the
// propellant burns.
constexpr double LOW_THRUST_IGNITION = 0.9;
// A destination farther than this out of the orbit plane at the pass is
// beyond the braking's cross-range steering: a 60 km lunar orbit landed on a
// base 2.3 degrees off (71 km), ran dry at 2.9 and fell at 3.4 degrees. The
// landing from orbit is declined instead; an alignment burn first brings the
// track over the base.
constexpr double OFF_TRACK_LIMIT = 2.0 * RAD;
// The same for a direct landing from an approach, which arrives faster and
// brakes longer: of 1,200 approaches to bases up to 14 degrees off the track
// on five bodies, none fell short within 4.4 degrees, some did from 4.41
// (Io) and 4.97 (Moon) on, and some still landed at 8.
constexpr double APPROACH_OFF_TRACK_LIMIT = 3.5 * RAD;

double SignOf(double a) { return a < 0 ? -1.0 : 1.0; }

// Where an orbit passes the direction of a point: the radius there and the
// angle still to fly (0 ... 2 pi, in the direction of motion). The point is
// projected into the orbit plane. Not valid for a degenerate orbit, or when
// an open orbit never reaches that direction.
struct OrbitPass {
    bool valid = false;
    double radius = 0;  // m
    double ahead = 0;   // rad
};

OrbitPass PassOver(const VECTOR3& r, const VECTOR3& vel, double mu, const VECTOR3& point) {
    OrbitPass pass;
    const VECTOR3 h = Cross(r, vel);
    const VECTOR3 n = SafeUnit(h);
    const VECTOR3 ru = SafeUnit(r);
    const VECTOR3 pu = SafeUnit(point - Dot(point, n) * n);
    if (!(mu > 0) || Length(n) == 0 || Length(ru) == 0 || Length(pu) == 0) return pass;
    pass.ahead = std::atan2(Dot(Cross(ru, pu), n), Dot(ru, pu));
    if (pass.ahead < 0) pass.ahead += 2.0 * PI;
    // r = p / (1 + e cos nu), with e cos nu the eccentricity vector along pu.
    const VECTOR3 ecc = Cross(vel, h) / mu - ru;
    const double denominator = 1.0 + Dot(ecc, pu);
    if (!(denominator > 0)) return pass;
    pass.radius = Dot(h, h) / mu / denominator;
    pass.valid = std::isfinite(pass.radius) && std::isfinite(pass.ahead);
    return pass;
}

// Angle of the destination out of the orbit plane when the vessel passes
// it, rad: the destination is taken where the body's rotation will have
// carried it by then. The pass time is the conic's time of flight to the
// destination's direction, found again for the destination's place at that
// time (the body turns slowly against the flight, so three rounds settle it).
// `destinationAt(t)` gives the destination's vector t seconds from now.
template <typename DestinationAt>
double OffTrackAngle(const VECTOR3& r, const VECTOR3& vel, double mu, DestinationAt destinationAt) {
    const VECTOR3 n = SafeUnit(Cross(r, vel));
    if (Length(n) == 0 || !(mu > 0)) return 0.0;
    VECTOR3 B = destinationAt(0.0);
    for (int i = 0; i < 4; ++i) {
        const OrbitPass pass = PassOver(r, vel, mu, B);
        if (!pass.valid) break;
        const double t = TimeToAngle(r, vel, mu, pass.ahead);
        if (!(t >= 0)) break;
        B = destinationAt(t);
    }
    const double sine = Dot(n, SafeUnit(B));
    return std::asin(std::clamp(std::fabs(sine), 0.0, 1.0));
}

// Everything the program measures at each call.
struct LandingMeasure {
    VESSEL* v = nullptr;
    OBJHANDLE body = nullptr;
    double R = 0, mu = 0;
    double lngB = 0, latB = 0, rB = 0;  // destination
    double lngV = 0, latV = 0, rV = 0;  // vessel
    VECTOR3 r = {0, 0, 0}, vel = {0, 0, 0};
    VECTOR3 horizon = {0, 0, 0};  // east, up, north, relative to the surface
    double h = 0;                 // horizontal speed
    double m = 0, isp = 0;
    double D = 0, beta = 0;  // great-circle distance and bearing to the destination
    double track = 0;        // direction of the horizontal velocity from north
    VECTOR3 B = {0, 0, 0};   // destination vector
    double y = 0, vy = 0;    // altitude of the landing gear above the ground, vertical speed
};

// Downrange (x), cross-range (z) coordinates and the axes of the guidance
// directions: n (cross-range), u (up), d (downrange).
struct AxisCoords {
    double x = 0, z = 0, vx = 0, vz = 0;
    VECTOR3 n = {0, 0, 0}, u = {0, 0, 0}, d = {0, 0, 0};
};

// Delta-v the landing needs from this state: the speed at the pass over the
// destination (after a descent-orbit burn where one will be flown, plus that
// burn), with the losses above. 0 when the state says nothing usable.
double LandingNeed(const VECTOR3& r, const VECTOR3& vel, double mu, double R, const VECTOR3& destination, double thrust,
                   double mass, bool descentOrbit) {
    const OrbitPass pass = PassOver(r, vel, mu, destination);
    const double radius = Length(r);
    if (!pass.valid || !(radius > 0) || !(mass > 0) || !(thrust > 0) || !(R > 0)) return 0;
    const double energy = Dot(vel, vel) / 2.0 - mu / radius;
    double passRadius = std::max(pass.radius, R);
    double burn = 0;
    bool steep = false;
    double passSpeed2 = 2.0 * (energy + mu / passRadius);
    if (descentOrbit && energy < 0 && pass.radius - R > DESCENT_ABOVE) {
        steep = pass.ahead >= DESCENT_NEAREST && pass.ahead <= DESCENT_FARTHEST;
        // Lowered to DESCENT_PASS_ALT from here, as from an apoapsis.
        passRadius = R + DESCENT_PASS_ALT;
        const double a = (radius + passRadius) / 2.0;
        burn = std::max(0.0, Length(vel) - std::sqrt(std::max(0.0, mu * (2.0 / radius - 1.0 / a))));
        passSpeed2 = mu * (2.0 / passRadius - 1.0 / a);
    }
    const double weightRatio = mu / (R * R) * mass / thrust;
    const double loss = LOSS_BASE + LOSS_PER_WEIGHT * std::min(weightRatio, WEIGHT_KNEE) +
                        LOSS_PER_WEIGHT_ABOVE * std::max(0.0, weightRatio - WEIGHT_KNEE) +
                        (steep && burn > 0 && weightRatio <= WEIGHT_KNEE ? LOSS_DESCENT_ORBIT : 0.0);
    const double need = (std::sqrt(std::max(0.0, passSpeed2)) + burn) * (1.0 + loss);
    return std::isfinite(need) ? need : 0;
}

}  // namespace

bool AutopilotRecord::DescentOrbitStep(const VECTOR3& r, const VECTOR3& vel, double mu, double R, bool mainEngine) {
    VESSEL* v = Vessel();
    if (v == nullptr) return false;
    OBJHANDLE body = v->GetGravityRef();
    double lngB = 0, latB = 0, rB = 0;
    if (!DestinationEquPos(body, baseIndex, padIndex, lngB, latB, rB)) return false;
    // Where the orbit passes the destination, which turns with the body
    // while the vessel flies there.
    const double period = vapiGetPlanetPeriod(body);
    const double hLength = Length(Cross(r, vel));
    VECTOR3 destination = EquToGlobal(latB, lngB, rB);
    OrbitPass pass = PassOver(r, vel, mu, destination);
    for (int i = 0; i < 2 && pass.valid && period != 0 && hLength > 0; ++i) {
        const double flight = pass.ahead * Dot(r, r) / hLength;  // s, at today's angular rate
        destination = EquToGlobal(latB, lngB + Spin(flight, period), rB);
        pass = PassOver(r, vel, mu, destination);
    }
    const double passAlt = pass.radius - R;
    const THGROUP_TYPE group = mainEngine ? THGROUP_MAIN : THGROUP_HOVER;
    const bool closed = Dot(vel, vel) < 2.0 * mu / Length(r);

    if (descentBurn == 1) {
        // Velocity still to take off: from how far the pass moves for 1 m/s
        // more (at the current destination direction).
        const OrbitPass next = PassOver(r, vel - SafeUnit(vel), mu, destination);
        const double perMps = pass.radius - next.radius;  // m of pass per m/s
        const double toGo = perMps > 0 && next.valid ? (passAlt - DESCENT_PASS_ALT) / perMps : 0.0;  // m/s
        const double amax =
            v->GetMass() > 0 ? v->GetMaxThrust(mainEngine ? ENGINE_MAIN : ENGINE_HOVER) / v->GetMass() : 0;
        if (!pass.valid || !closed || !(toGo > DESCENT_DONE) || !(amax > 0)) {
            v->SetThrusterGroupLevel(group, 0.0);
            thrustLevel = 0;
            descentBurn = 2;
            if (descentWarp > 1) vapiSetTimeAcceleration(descentWarp);
            Log("Descent burn done pass=%.0f ahead=%.1f\n", passAlt, pass.ahead * DEG);
            return true;  // ignition is judged from the next call, with the engine off
        }
        // Burn only along the retrograde axis; the last second at the level
        // that takes off what is left.
        const bool aligned = AxisWithin(-1.0 * vel, mainEngine ? 2 : 1, DESCENT_ALIGNED);
        thrustLevel = aligned ? std::min(1.0, toGo / amax) : 0.0;
        if (engaged) v->SetThrusterGroupLevel(group, thrustLevel);
        return true;
    }
    if (!pass.valid || !closed || passAlt <= DESCENT_ABOVE) return false;
    const double thrust = v->GetMaxThrust(mainEngine ? ENGINE_MAIN : ENGINE_HOVER);
    const bool lowThrust = thrust > 0 && mu / (R * R) * v->GetMass() > WEIGHT_KNEE * thrust;
    if (pass.ahead >= (lowThrust ? LOW_THRUST_NEAREST : DESCENT_NEAREST) && pass.ahead <= DESCENT_FARTHEST) {
        descentBurn = 1;
        descentWarp = vapiGetTimeAcceleration();
        if (descentWarp > 1) vapiSetTimeAcceleration(1.0);
        Log("Descent burn start pass=%.0f ahead=%.1f\n", passAlt, pass.ahead * DEG);
    }
    return true;
}

void AutopilotRecord::LandingStep(double simt) {
    LandingMeasure M;
    M.v = Vessel();
    if (M.v == nullptr) return;
    VESSEL* v = M.v;
    M.body = v->GetGravityRef();
    if (M.body == nullptr) return;
    M.R = vapiGetSize(M.body);
    M.mu = GRAVITY_CONSTANT * vapiGetMass(M.body);
    if (!(M.R > 0) || !(M.mu > 0)) return;
    if (!DestinationEquPos(M.body, baseIndex, padIndex, M.lngB, M.latB, M.rB)) return;  // no such base or pad
    v->GetEquPos(M.lngV, M.latV, M.rV);
    v->GetRelativePos(M.body, M.r);
    v->GetRelativeVel(M.body, M.vel);
    v->GetHorizonAirspeedVector(M.horizon);
    M.h = std::sqrt(M.horizon.x * M.horizon.x + M.horizon.z * M.horizon.z);
    M.m = v->GetMass();
    M.isp = v->GetISP();
    const GreatCircle toBase = GreatCircleTo(M.lngV, M.latV, M.lngB, M.latB, M.R);
    M.D = toBase.distance;
    M.beta = toBase.bearing;
    M.track = std::atan2(M.horizon.x, M.horizon.z);
    if (M.track < 0) M.track += 2.0 * PI;
    M.B = EquToGlobal(M.latB, M.lngB, M.rB);
    M.y = Length(M.r) - M.R - v->GetCOG_elev();
    M.vy = M.horizon.y;

    const bool mainEngine = engineSet == 1;
    const ENGINETYPE engine = mainEngine ? ENGINE_MAIN : ENGINE_HOVER;
    const THGROUP_TYPE group = mainEngine ? THGROUP_MAIN : THGROUP_HOVER;

    // Axes of the guidance frame from the destination and the reference point.
    auto axesOf = [&](AxisCoords& c) {
        const VECTOR3 S = EquToGlobal(M.latB, M.lngB, M.R);
        const VECTOR3 I = EquToGlobal(currentPhase, rcsHoldStart, M.R);
        c.u = SafeUnit(M.r);
        c.n = SafeUnit(Cross(S, I));
        if (Length(c.n) == 0) {
            // Reference point at the destination: cross-range from the frozen azimuth.
            const VECTOR3 pole = SafeUnit(EquToGlobal(PI / 2, 0, M.R));
            const VECTOR3 north = SafeUnit(pole - Dot(pole, c.u) * c.u);
            const VECTOR3 east = Cross(c.u, north);
            const VECTOR3 down = std::cos(params[3]) * north + std::sin(params[3]) * east;
            c.n = Cross(down, c.u);
        }
        c.d = SafeUnit(Cross(c.u, c.n));
    };
    // Far frame: straight-line downrange, cross-range from the plane of the
    // reference point and the destination.
    auto farFrame = [&](AxisCoords& c) {
        axesOf(c);
        const VECTOR3 S = EquToGlobal(M.latB, M.lngB, M.R);
        c.x = Dot(M.r - S, c.d);
        c.z = Dot(-M.r, c.n);
        c.vx = M.h * std::cos(M.track - M.beta);
        c.vz = M.h * std::sin(M.track - M.beta);
    };
    // Near frame: surface offsets from the destination along the frozen azimuth.
    auto nearFrame = [&](AxisCoords& c) {
        axesOf(c);
        const double b = params[3];
        const double p = -M.D * std::sin(M.beta), q = -M.D * std::cos(M.beta);
        c.x = q * std::cos(b) + p * std::sin(b);
        c.z = q * std::sin(b) - p * std::cos(b);
        const double e = M.h * std::sin(M.track), nn = M.h * std::cos(M.track);
        c.vx = nn * std::cos(b) + e * std::sin(b);
        c.vz = nn * std::sin(b) - e * std::cos(b);
    };
    const double gLocal = M.mu / ((M.R + M.y) * (M.R + M.y));
    const double centrifugal = M.h * M.h / (M.R + M.y);
    // Commanded acceleration of the three quartics at tau, one second ahead.
    auto command = [&](double tau, const AxisCoords& c, double& ax, double& ay, double& az) {
        ax = GuidanceAcceleration(tau, landingX.position, landingX.velocity, landingX.acceleration, c.x, c.vx);
        ay = GuidanceAcceleration(tau, landingY.position, landingY.velocity, landingY.acceleration, M.y, M.vy) +
             gLocal - centrifugal;
        az = GuidanceAcceleration(tau, 0, 0, 0, c.z, c.vz);
    };
    // The axis that sets the time-to-go: vertical in vertical mode.
    auto iterate = [&](const AxisCoords& c, double& tau) {
        return flag1 == 1 ? IterateTimeToGo(landingY, M.y, M.vy, tau) : IterateTimeToGo(landingX, c.x, c.vx, tau);
    };

    switch (progState) {
        case 0: {
            // Start: decline a landing the propellant cannot fly, before
            // taking command; else take command and find the landing engine.
            {
                const double H = v->GetMaxThrust(ENGINE_HOVER), F = v->GetMaxThrust(ENGINE_MAIN);
                const double propellant = v->GetPropellantMass();
                landingHaveDv =
                    M.isp > 0 && M.m > propellant && propellant > 0 ? M.isp * std::log(M.m / (M.m - propellant)) : 0.0;
                landingNeedDv = state == STATE_TRANSFER_LANDING ? 0.0
                                                                : LandingNeed(M.r, M.vel, M.mu, M.R, M.B, H > 0 ? H : F,
                                                                              M.m, state == STATE_ORBIT_LANDING);
                landingOffTrack = 0;
                if (state != STATE_TRANSFER_LANDING) {
                    const double period = vapiGetPlanetPeriod(M.body);
                    const double offTrack = OffTrackAngle(M.r, M.vel, M.mu, [&](double t) {
                        return EquToGlobal(M.latB, M.lngB + Spin(t, period), M.rB);
                    });
                    Log("Landing off track %.3f deg (%.1f km)\n", offTrack * DEG, offTrack * M.R / 1000.0);
                    const bool fromOrbit = state == STATE_ORBIT_LANDING;
                    if (offTrack > (fromOrbit ? OFF_TRACK_LIMIT : APPROACH_OFF_TRACK_LIMIT)) landingOffTrack = offTrack;
                }
                if (landingOffTrack > 0) {
                    progState = LANDING_DECLINED;
                    engaged = false;
                    Log("Landing declined: destination %.2f deg off the ground track\n", landingOffTrack * DEG);
                    return;
                }
                if (landingNeedDv > landingHaveDv) {
                    progState = LANDING_DECLINED;
                    engaged = false;
                    Log("Landing declined: needs %.0f m/s, has %.0f m/s\n", landingNeedDv, landingHaveDv);
                    return;
                }
            }
            for (int mode = NAVMODE_KILLROT; mode <= NAVMODE_HOLDALT; ++mode) v->DeactivateNavmode(mode);
            plusToggles = true;
            engaged = true;
            descentBurn = 0;
            flag4 = vapiPlanetHasAtmosphere(M.body) ? 1 : 0;
            digitPos = 0;
            progState = 1;
            const double H = v->GetMaxThrust(ENGINE_HOVER), F = v->GetMaxThrust(ENGINE_MAIN);
            engineSet = (H > 0 ? 2 : 0) + (F > 0 ? 1 : 0);
            params[1] = engineSet == 1 ? F : H;
            Log("Landing start engineSet=%d thrust=%.0f base=%d pad=%d\n", engineSet, params[1], baseIndex, padIndex);
            return;
        }
        case 1: {
            // Wait for ignition with the thrust axis retrograde.
            params[3] = M.beta;
            digitPos = 0;
            const VECTOR3 retro = SafeUnit(-M.vel);
            PointAxis(retro, mainEngine ? 2 : 1, 0);
            const bool burning = v->GetThrusterGroupLevel(group) > 0;
            if (state == STATE_ORBIT_LANDING && descentBurn != 2 && DescentOrbitStep(M.r, M.vel, M.mu, M.R, mainEngine))
                return;

            // Deceleration available, at most 2.5 g.
            const double g0 = M.mu / (M.R * M.R);
            double amax = M.m > 0 ? params[1] / M.m : 0;
            if (amax > 2.5 * g0) amax = 2.5 * g0;

            // Propellant to kill the speed at impact (or now, when the path
            // stays clear of the ground), and the burn time.
            const ConicTimes conic = OrbitTimes(M.r, M.vel);
            double speed = Length(M.vel), k = 0.85;
            if (conic.periapsisAlt < 0) {
                const double t = TimeToRadius(M.R);
                VECTOR3 rI, vI;
                if (t >= 0 && PropagateConic(M.r, M.vel, M.mu, t, rI, vI)) {
                    speed = Length(vI);
                } else {
                    // No arc to fly: the energy equation gives the speed at
                    // the surface all the same, never less than now.
                    const double atSurface = speed * speed + 2.0 * M.mu * (1.0 / M.R - 1.0 / Length(M.r));
                    if (std::isfinite(atSurface) && atSurface > speed * speed) speed = std::sqrt(atSurface);
                }
                k = 0.75;
            }
            const double fuel = M.isp > 0 ? (1.0 - std::exp(-speed / M.isp)) * M.m : 0.0;
            const double flow = M.isp > 0 ? params[1] / M.isp : 0.0;  // kg/s at full thrust
            double bt = 0;
            const bool lowThrust = amax < 2.0 * g0;
            const double ignitionDeceleration = LOW_THRUST_IGNITION * amax;
            if (lowThrust) {
                amax = k * amax;
                bt = flow > 0 ? fuel / (k * flow) : 0;
            } else {
                bt = flow > 0 ? fuel / flow : 0;
            }

            // Deceleration needed to stop at the destination in a straight line.
            const double s = std::max(Length(M.r - M.B), MIN_DISTANCE);
            const double v2 = Dot(M.vel, M.vel);
            const double areq = v2 / (2.0 * s);
            const double ts = areq > 0 ? std::sqrt(2.0 * s / areq) : 0;
            Log("Wait periapsis=%.0f speed=%.1f fuel=%.0f bt=%.1f s=%.0f areq=%.3f amax=%.3f k=%.2f\n",
                conic.periapsisAlt, speed, fuel, bt, s, areq, amax, k);
            // Never while the destination falls behind: the straight line
            // to one just passed is short too.
            const bool receding = Dot(M.vel, M.B - M.r) < 0;
            if ((!((lowThrust ? ignitionDeceleration : k * amax) < areq) || receding) && !burning) return;

            // Ignition.
            progState = 2;
            thrustLevel = 1.0;
            if (vapiGetTimeAcceleration() > 1) vapiSetTimeAcceleration(1.0);
            currentPhase = M.latV;
            rcsHoldStart = M.lngV;
            double T = 0, ayT = 0;
            if (std::fabs(M.vy) > 1.2 * M.h) {
                flag1 = 1;
                T = bt;
                ayT = 2.0;
            } else {
                flag1 = 0;
                T = ts;
                ayT = 0.2;
            }
            if (!(T >= MIN_TIME_TO_GO)) T = MIN_TIME_TO_GO;
            bestPhase = T;
            liftoffPhase = -T - BRAKING_OFFSET;

            AxisCoords c;
            farFrame(c);
            const double aside = amax * amax - (g0 + 0.2) * (g0 + 0.2);
            if (flag1 == 0) {
                landingX = {-4000.0, 100.0, aside > 0 ? -std::sqrt(aside) : -2.4, 0, 0};
            } else {
                landingX = {0, 0, 0, 0, 0};
            }
            FitAxis(landingX, c.x + c.vx, c.vx, -T, BRAKING_OFFSET);
            landingY = {2000.0, -55.0, ayT, 0, 0};
            FitAxis(landingY, M.y, M.vy, -T, BRAKING_OFFSET);
            targetOffset = BRAKING_OFFSET;
            landingZ = {0, 0, 0, 0, 0};
            FitAxis(landingZ, c.z, c.vz, -T, BRAKING_OFFSET);
            Log("Ignition t=%.1f vertical=%d T=%.1f x=%.0f vx=%.1f y=%.0f vy=%.1f z=%.0f vz=%.2f\n", simt, flag1, T,
                c.x, c.vx, M.y, M.vy, c.z, c.vz);
            return;
        }
        case 2: {
            // Braking along the fitted quartic.
            const double F = v->GetMaxThrust(engine);
            const double amax = M.m > 0 ? F / M.m : 0;
            AxisCoords c;
            if (digitPos == 0) {
                farFrame(c);
                if (M.h <= NEAR_FRAME_SPEED) {
                    // Slow enough: from now on offsets along the frozen azimuth.
                    params[3] = M.beta;
                    currentPhase = M.latV;
                    rcsHoldStart = M.lngV;
                    digitPos = 1;
                    nearFrame(c);
                    Log("Near frame at t=%.1f azimuth=%.2f\n", simt, params[3] * DEG);
                }
            } else {
                nearFrame(c);
            }

            double tau = liftoffPhase + 1.0;
            adjustCount = iterate(c, tau) ? 0 : 1;
            // A time-to-go that jumps far from one second on is another root
            // of the iteration, not the braking's: one second on instead.
            if (adjustCount == 0 && std::fabs(tau - (liftoffPhase + 1.0)) > BRAKING_TAU_JUMP) adjustCount = 1;
            if (adjustCount == 1) tau = liftoffPhase + 1.0;  // not converged: one second on
            if (tau > BRAKING_END) {
                progState = 3;
                Log("Braking done t=%.1f tau=%.2f\n", simt, tau);
                return;
            }
            liftoffPhase = tau;

            double ax, ay, az;
            command(tau, c, ax, ay, az);
            // Never climb while braking: no upward push beyond the weight.
            if (M.vy > 0 && ay > gLocal - centrifugal) ay = gLocal - centrifugal;
            if (M.vy <= 0 && M.vy + ay > 0) ay = gLocal - centrifugal;
            if (std::fabs(az) > 0.2 * amax) az = SignOf(az) * 0.2 * amax;
            if (flag1 == 1) {
                // Vertical mode: at least stop the fall, at most stop at the base.
                const double yreq = M.y > 0 ? M.vy * M.vy / (2.0 * M.y) + gLocal - centrifugal : ay;
                const double xreq = c.x * c.vx < 0 ? c.vx * c.vx / (2.0 * c.x) : ax;
                ay = std::max(ay, yreq);
                ax = std::min(ax, xreq);
            }
            const double demanded = std::sqrt(ax * ax + ay * ay + az * az);
            if (demanded > amax) {
                if (flag1 == 0) {
                    ax = SignOf(ax) * std::sqrt(std::max(0.0, amax * amax - ay * ay - az * az));
                } else {
                    ay = SignOf(ay) * std::sqrt(std::max(0.0, amax * amax - ax * ax - az * az));
                }
            }
            thrustLevel = amax > 0 ? std::min(1.0, demanded / amax) : 0.0;
            thrustLevel = FiniteOr(thrustLevel, 0.0);
            params[0] = FiniteOr(ax, 0.0);

            const int frame = digitPos == 0 ? 1 : 0;
            const VECTOR3 dir =
                digitPos == 0 ? SafeUnit({FiniteOr(ax, 0.0), FiniteOr(ay, 0.0), FiniteOr(az, 0.0)})
                              : SafeUnit(FiniteOr(az, 0.0) * c.n + FiniteOr(ay, 0.0) * c.u + FiniteOr(ax, 0.0) * c.d);
            if (tau > -180.0) flag4 = 1;
            if (mainEngine) {
                if (flag4 == 1) {
                    PointAxisRoll(dir, 2, c.u, 1, frame);
                } else {
                    PointAxis(dir, 2, frame);
                }
            } else {
                if (flag4 == 1) {
                    PointAxisRoll(dir, 1, c.u, 2, frame);
                } else {
                    PointAxis(dir, 1, frame);
                }
            }
            if (engaged) v->SetThrusterGroupLevel(group, thrustLevel);
            Log("Brake t=%.1f tau=%.2f conv=%d x=%.0f vx=%.1f y=%.0f vy=%.1f z=%.0f vz=%.2f a=%.3f %.3f %.3f "
                "level=%.3f\n",
                simt, tau, 1 - adjustCount, c.x, c.vx, M.y, M.vy, c.z, c.vz, ax, ay, az, thrustLevel);
            return;
        }
        case 3: {
            // Re-targeting: the approach quartics from here.
            AxisCoords c;
            nearFrame(c);
            const double tau0 = -APPROACH_TIME;
            bestPhase = APPROACH_TIME;
            landingX = flag1 == 0 ? AxisFit{-100.0, 7.0, -0.235, 0, 0} : AxisFit{0, 0, 0, 0, 0};
            FitAxis(landingX, c.x + c.vx, c.vx + params[0], tau0, APPROACH_OFFSET);
            landingY = {50.0, -3.0, 0.75, 0, 0};
            FitAxis(landingY, M.y, M.vy, tau0, APPROACH_OFFSET);
            targetOffset = APPROACH_OFFSET;
            landingZ = {0, 0, 0, 0, 0};
            FitAxis(landingZ, c.z, c.vz, tau0, APPROACH_OFFSET);
            liftoffPhase = tau0 - APPROACH_OFFSET;
            progState = 4;
            Log("Approach fit t=%.1f x=%.0f vx=%.1f y=%.0f vy=%.1f z=%.0f vz=%.2f\n", simt, c.x, c.vx, M.y, M.vy, c.z,
                c.vz);
            return;
        }
        case 4: {
            // Approach along the second quartic.
            const double F = v->GetMaxThrust(engine);
            const double amax = M.m > 0 ? F / M.m : 0;
            AxisCoords c;
            nearFrame(c);
            double tau = liftoffPhase + 1.0;
            if (liftoffPhase <= -25.0) {
                flag4 = 1;
                double iterated = -100.0;
                if (iterate(c, iterated)) {
                    flag4 = 0;
                    if (iterated >= liftoffPhase && iterated <= liftoffPhase + 1.2) tau = iterated;
                }
            }
            if (tau > APPROACH_END) {
                digitPos = flag1;
                params[4] = M.y;
                progState = 5;
                Log("Landing phase t=%.1f altitude=%.1f\n", simt, M.y);
            }
            liftoffPhase = tau;

            double ax, ay, az;
            command(tau, c, ax, ay, az);
            if (std::fabs(az) > 0.2 * amax) az = SignOf(az) * 0.2 * amax;
            const double demanded = std::sqrt(ax * ax + ay * ay + az * az);
            if (demanded > amax) ay = SignOf(ay) * std::sqrt(std::max(0.0, amax * amax - ax * ax - az * az));
            thrustLevel = FiniteOr(amax > 0 ? std::min(1.0, demanded / amax) : 0.0, 0.0);
            const VECTOR3 dir = SafeUnit(FiniteOr(az, 0.0) * c.n + FiniteOr(ay, 0.0) * c.u + FiniteOr(ax, 0.0) * c.d);
            if (mainEngine) {
                PointAxis(dir, 2, 0);
            } else {
                PointAxisRoll(dir, 1, c.d, 2, 0);
            }
            v->SetEngineLevel(engine, thrustLevel);
            Log("Approach t=%.1f tau=%.2f x=%.1f vx=%.2f y=%.1f vy=%.2f z=%.1f vz=%.2f a=%.3f %.3f %.3f level=%.3f\n",
                simt, tau, c.x, c.vx, M.y, M.vy, c.z, c.vz, ax, ay, az, thrustLevel);
            return;
        }
        case 5: {
            // Landing: hold the altitude, translate over the pad, then descend.
            const double F = v->GetMaxThrust(engine);
            const double radialRate = Dot(SafeUnit(M.r), M.vel);
            const double g = M.rV > 0 ? M.mu / (M.rV * M.rV) : gLocal;
            double wanted = (params[4] - M.y) / 10.0;
            double ay = (wanted - radialRate) / 3.0 + g;

            AxisCoords c;
            nearFrame(c);
            if (std::fabs(c.x) < 1.0 && std::fabs(c.z) < 1.0) digitPos = 1;

            // Cross-range: back towards the line of approach.
            double az;
            if (c.z * c.vz > 0) {
                az = -c.vz / 10.0;
                if (std::fabs(c.z / 50.0) > std::fabs(az)) az = -c.z / 50.0;
            } else {
                az = (-c.z / 10.0 - c.vz) / 5.0;
            }
            az = std::clamp(1.3 * az, -0.2, 0.2);

            // Downrange: stop over the pad.
            double ax;
            if (c.x * c.vx > 0) {
                ax = -c.x / 30.0;  // moving away from the pad
            } else if (c.x != 0) {
                // Against the motion on either side of the pad: coming back
                // from past it (x > 0) is braked too, not sped up.
                ax = -std::fabs(c.vx) * c.vx / (2.0 * std::fabs(c.x));
            } else {
                ax = c.vx == 0 ? 0.0 : -SignOf(c.vx);  // over the pad: brake (limited below)
            }
            ax = std::clamp(1.4 * ax, -0.5, 0.5);
            if (c.x < -200.0 && -c.x / 150.0 > c.vx) ax = 0.4;

            if (digitPos == 1) {
                // Descend, slower the lower.
                wanted = -M.y / 9.0 - 0.2;
                ay = std::max((wanted - radialRate) / 3.0 + g, g / 2.0);
                const double cutHeight =
                    std::min(TOUCHDOWN_HEIGHT, TOUCHDOWN_FALL_SPEED * TOUCHDOWN_FALL_SPEED / (2.0 * g));
                if (M.y <= cutHeight) {
                    thrustLevel = 0;
                    v->SetEngineLevel(engine, 0);
                    progState = 6;
                    Log("Touchdown t=%.1f x=%.2f z=%.2f y=%.2f rate=%.2f\n", simt, c.x, c.z, M.y, radialRate);
                    return;
                }
            }
            thrustLevel = F > 0 ? M.m * std::sqrt(ax * ax + ay * ay + az * az) / F : 0.0;
            thrustLevel = FiniteOr(std::min(1.0, thrustLevel), 0.0);
            v->SetEngineLevel(engine, thrustLevel);
            const VECTOR3 dir = SafeUnit(FiniteOr(az, 0.0) * c.n + FiniteOr(ax, 0.0) * c.d + FiniteOr(ay, 0.0) * c.u);
            if (mainEngine) {
                PointAxis(dir, 2, 0);
            } else {
                PointAxisRoll(dir, 1, c.d, 2, 0);
            }
            Log("Land t=%.1f descend=%d x=%.2f vx=%.2f z=%.2f vz=%.2f y=%.2f rate=%.2f a=%.3f %.3f %.3f level=%.3f\n",
                simt, digitPos, c.x, c.vx, c.z, c.vz, M.y, radialRate, ax, ay, az, thrustLevel);
            return;
        }
        case LANDING_DECLINED:
            return;  // flies nothing
        default: {
            // Landed: everything off, Go Back leads to the ground menu.
            v->SetEngineLevel(engine, 0);
            v->SetAttitudeLinLevel({0, 0, 0});
            v->SetAttitudeRotLevel({0, 0, 0});
            thrustLevel = 0;
            backState = STATE_GROUND_MENU;
            return;
        }
    }
}
