// The navigation modes as closed-loop holds on the vessel's own thrusters.
//
// Attitude: an outer loop turns the angle error into a wanted rotation rate
// (proportional near the target, limited by the rate from which the
// thrusters can still stop the turn in time, and by a top rate); an inner
// loop sets the rotation levels that reach the wanted rate within the coming
// step (the torque is constant over a step, so the change of rate is the
// angular acceleration per unit level times level times dt).
//
// Hold altitude: the wanted vertical speed follows the altitude error
// (limited for climb and descent); the engine level gives the weight, less the
// centrifugal relief of the horizontal speed, plus the acceleration that
// reaches the wanted vertical speed.
#include "NavModes.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Assembly.h"

namespace vantor {

namespace {

constexpr unsigned kAttitudeBits = (1u << NAVMODE_KILLROT) | (1u << NAVMODE_HLEVEL) | (1u << NAVMODE_PROGRADE) |
                                   (1u << NAVMODE_RETROGRADE) | (1u << NAVMODE_NORMAL) | (1u << NAVMODE_ANTINORMAL);

// Kill rotation switches itself off once every rate component is below this.
constexpr double kKillRotDoneRadps = 1e-4;
// Rate changes smaller than this are left alone, so a vessel whose rotation
// matches the hold coasts (exactly, on its conic) instead of firing crumbs.
constexpr double kRateDeadbandRadps = 1e-6;
constexpr double kMaxHoldRateRadps = 0.1;  // top turning rate of a pointing hold
constexpr double kAttitudeGainPerS = 1.0;  // wanted rate per radian of error near the target
constexpr double kMaxClimbMps = 10.0;      // hold altitude: fastest climb toward the target
constexpr double kMaxDescentMps = 2.0;     // ... and fastest descent (below the crash limit)
constexpr double kAltitudeGainPerS = 0.5;  // wanted vertical speed per metre of altitude error
constexpr double kLiftOffMarginM = 0.5;    // a landed vessel lifts off only for a target this much higher

const std::array<const char*, 8> kNames{"",           "killrot", "level",      "prograde",
                                        "retrograde", "normal",  "antinormal", "holdalt"};

unsigned bit(int mode) { return 1u << mode; }

void setGroup(Vessel& v, int group, double level) {
    for (int k : v.groups[group].thrusters) v.thrusters[k].level = std::clamp(level, 0.0, 1.0);
}

void releaseRotation(Vessel& v) {
    for (int g = THGROUP_ROT_PX; g <= THGROUP_ROT_NZ; ++g) setGroup(v, g, 0);
}

// Sum of the group's thrust at full level, vessel frame, N; and its torque, N m.
struct GroupPush {
    VECTOR3 forceN{}, torqueNm{};
};
GroupPush groupPush(const Vessel& v, int group) {
    GroupPush p;
    for (int k : v.groups[group].thrusters) {
        const ThrusterSpec& t = v.thrusters[k].spec;
        const VECTOR3 f = t.dirVessel * t.maxN;
        p.forceN += f;
        p.torqueNm += Cross(f, t.posVessel);
    }
    return p;
}

double component(const VECTOR3& a, int axis) { return axis == 0 ? a.x : axis == 1 ? a.y : a.z; }

// Angular acceleration per unit level about each axis, rad/s^2, for the
// positive (pos) and negative (neg, as a magnitude) rotation groups.
struct RotationAuthority {
    std::array<double, 3> pos{}, neg{};
};
RotationAuthority rotationAuthority(const Vessel& v, const MATRIX3& inverseInertia) {
    RotationAuthority a;
    for (int axis = 0; axis < 3; ++axis) {
        const double up = component(Mul(inverseInertia, groupPush(v, THGROUP_ROT_PX + 2 * axis).torqueNm), axis);
        const double down = component(Mul(inverseInertia, groupPush(v, THGROUP_ROT_NX + 2 * axis).torqueNm), axis);
        a.pos[axis] = std::max(0.0, up);
        a.neg[axis] = std::max(0.0, -down);
    }
    return a;
}

// Rotation levels that bring omega to the wanted rates within dt.
VECTOR3 rateLevels(const VECTOR3& omegaVessel, const std::array<double, 3>& wanted, const RotationAuthority& a,
                   double dt) {
    std::array<double, 3> level{};
    for (int axis = 0; axis < 3; ++axis) {
        const double change = wanted[axis] - component(omegaVessel, axis);
        if (std::fabs(change) < kRateDeadbandRadps) continue;
        const double alpha = change > 0 ? a.pos[axis] : a.neg[axis];
        if (alpha <= 0) continue;
        level[axis] = std::clamp(change / (alpha * dt), -1.0, 1.0);
    }
    return {level[0], level[1], level[2]};
}

void setRotationLevels(Vessel& v, const VECTOR3& level) {
    const std::array<double, 3> l{level.x, level.y, level.z};
    for (int axis = 0; axis < 3; ++axis) {
        setGroup(v, THGROUP_ROT_PX + 2 * axis, l[axis] > 0 ? l[axis] : 0);
        setGroup(v, THGROUP_ROT_NX + 2 * axis, l[axis] < 0 ? -l[axis] : 0);
    }
}

// Wanted rate for an angle error (host sign: a positive rate removes a
// positive error): proportional near the target, never faster than the rate
// that the weaker direction can still stop within the remaining angle.
double wantedRate(double errorRad, double stopAlpha, double dt) {
    const double e = std::fabs(errorRad);
    const double gain = std::min(kAttitudeGainPerS, 0.5 / dt);  // stays stable at large steps
    double rate = std::min({gain * e, kMaxHoldRateRadps, std::sqrt(stopAlpha * e)});
    return errorRad < 0 ? -rate : rate;
}

// The pointing target of a mode, global frame: the direction that the
// vessel's axis (Z, or Y for level horizon) is turned to. False when the
// state gives none (no velocity).
bool pointingTarget(const Vessel& v, int mode, VECTOR3& dirGlobal) {
    const VECTOR3 normal = Cross(v.rM, v.vMps);  // orbit normal r x v
    switch (mode) {
        case NAVMODE_HLEVEL:
            dirGlobal = v.rM;
            break;
        case NAVMODE_PROGRADE:
            dirGlobal = v.vMps;
            break;
        case NAVMODE_RETROGRADE:
            dirGlobal = v.vMps * -1.0;
            break;
        case NAVMODE_NORMAL:
            dirGlobal = normal;
            break;
        case NAVMODE_ANTINORMAL:
            dirGlobal = normal * -1.0;
            break;
        default:
            return false;
    }
    const double n = Length(dirGlobal);
    if (!(n > 0) || !std::isfinite(n)) return false;
    dirGlobal = dirGlobal / n;
    return true;
}

// How fast the target direction turns by itself on the coasting path
// (right-handed, global frame): fed forward so that a hold keeps up with
// the orbit at any step length. The orbit normal stays put.
VECTOR3 targetRotation(const Vessel& v, int mode) {
    const double r = Length(v.rM), speed = Length(v.vMps);
    if (!(r > 0)) return {0, 0, 0};
    const VECTOR3 rHat = v.rM / r;
    if (mode == NAVMODE_HLEVEL) return Cross(rHat, v.vMps) / r;
    if ((mode == NAVMODE_PROGRADE || mode == NAVMODE_RETROGRADE) && speed > 0) {
        const VECTOR3 vHat = v.vMps / speed;
        const VECTOR3 gravity = rHat * (-v.ref->gm / (r * r));
        return Cross(vHat, gravity - vHat * Dot(vHat, gravity)) / speed;
    }
    return {0, 0, 0};
}

// Rotation (host sign, vessel frame) that turns the vessel's axis onto the
// target direction: its component about each axis is the angle error there.
VECTOR3 pointingError(const VECTOR3& axisVessel, const VECTOR3& targetVessel) {
    VECTOR3 turn = Cross(axisVessel, targetVessel);  // right-handed turn axis, vessel frame
    const double s = Length(turn), c = Dot(axisVessel, targetVessel);
    if (s < 1e-12) {
        if (c > 0) return {0, 0, 0};
        turn = {1, 0, 0};  // opposite: turn about X (pitch), which moves both Y and Z
    } else {
        turn = turn / s;
    }
    const double angle = std::atan2(s, c);
    return turn * -angle;  // the host's rate is the negative of the right-handed one
}

void holdAttitude(Vessel& v, int mode, const AssemblyLoads& loads, double dt) {
    const RotationAuthority authority = rotationAuthority(v, inverse(loads.inertiaRoot));
    std::array<double, 3> wanted{0, 0, 0};
    if (mode == NAVMODE_KILLROT) {
        const VECTOR3& w0 = v.omegaVessel;
        if (std::fabs(w0.x) < kKillRotDoneRadps && std::fabs(w0.y) < kKillRotDoneRadps &&
            std::fabs(w0.z) < kKillRotDoneRadps) {
            v.navmodes &= ~bit(NAVMODE_KILLROT);
            releaseRotation(v);
            return;
        }
    } else {
        VECTOR3 target{};
        if (!pointingTarget(v, mode, target)) {
            releaseRotation(v);
            return;
        }
        const MATRIX3 toGlobal = toMatrix(v.att);
        const VECTOR3 axis = mode == NAVMODE_HLEVEL ? VECTOR3{0, 1, 0} : VECTOR3{0, 0, 1};
        const VECTOR3 error = pointingError(axis, TMul(toGlobal, target));
        const VECTOR3 follow = TMul(toGlobal, targetRotation(v, mode)) * -1.0;  // host sign
        // The error has no part about the held axis: turning about it is stopped.
        for (int k = 0; k < 3; ++k) {
            const double stopAlpha = std::min(authority.pos[k], authority.neg[k]);
            wanted[k] = component(follow, k) + wantedRate(component(error, k), stopAlpha, dt);
        }
    }
    setRotationLevels(v, rateLevels(v.omegaVessel, wanted, authority, dt));
}

// Engine group that holds the altitude: the hover engines, or the main
// engine of a vessel without them.
int liftGroup(const Vessel& v) { return Length(groupPush(v, THGROUP_HOVER).forceN) > 0 ? THGROUP_HOVER : THGROUP_MAIN; }

void holdAltitude(Vessel& v, const AssemblyLoads& loads, double dt) {
    const double r = Length(v.rM);
    if (!(r > 0)) return;
    const double altM = r - v.ref->radiusM;
    const double target = v.holdAltitudeM;
    const int group = liftGroup(v);
    if (v.landed && target < altM + kLiftOffMarginM) {
        setGroup(v, group, 0);  // holding the ground: the vessel stays down
        return;
    }

    const VECTOR3 up = v.rM / r;
    const double verticalMps = Dot(v.vMps, up);
    const VECTOR3 horizontal = v.vMps - up * verticalMps;
    const double gravity = v.ref->gm / (r * r) - Dot(horizontal, horizontal) / r;

    const double gain = std::min(kAltitudeGainPerS, 0.25 / dt);
    const double wantedVs = std::clamp(gain * (target - altM), -kMaxDescentMps, kMaxClimbMps);
    const double accel = gravity + (wantedVs - verticalMps) / std::max(1.0, 2 * dt);

    const VECTOR3 push = Mul(toMatrix(v.att), groupPush(v, group).forceN);
    const double lift = Dot(push, up);  // upward thrust at full level, N
    if (lift <= 0.1 * Length(push)) {
        setGroup(v, group, 0);  // tipped over: the engine cannot hold
        return;
    }
    setGroup(v, group, loads.massKg * accel / lift);
}

}  // namespace

bool isNavmode(int mode) { return mode >= NAVMODE_KILLROT && mode <= NAVMODE_HOLDALT; }

bool isAttitudeNavmode(int mode) { return isNavmode(mode) && (kAttitudeBits & bit(mode)); }

bool navmodeActive(const Vessel& v, int mode) { return isNavmode(mode) && (v.navmodes & bit(mode)); }

bool activateNavmode(Vessel& v, int mode) {
    if (!isNavmode(mode)) return false;
    if (navmodeActive(v, mode)) return true;
    if (isAttitudeNavmode(mode)) v.navmodes &= ~kAttitudeBits;
    if (mode == NAVMODE_HOLDALT && v.ref) v.holdAltitudeM = Length(v.rM) - v.ref->radiusM;
    v.navmodes |= bit(mode);
    return true;
}

bool deactivateNavmode(Vessel& v, int mode) {
    if (!navmodeActive(v, mode)) return false;
    v.navmodes &= ~bit(mode);
    if (isAttitudeNavmode(mode)) releaseRotation(v);
    return true;
}

void setHoldAltitude(Vessel& v, double altM) {
    if (std::isfinite(altM)) v.holdAltitudeM = altM;
}

void applyNavmodes(WorldState& w, double dtS) {
    if (!(dtS > 0)) return;
    for (const auto& vp : w.vessels) {
        Vessel& v = *vp;
        // An assembly is steered by its root; a member's modes wait.
        if (v.navmodes == 0 || !v.isRoot() || !v.ref) continue;
        const AssemblyLoads loads = assemblyLoads(w, v);
        for (int mode = NAVMODE_KILLROT; mode <= NAVMODE_ANTINORMAL; ++mode) {
            if (!(v.navmodes & bit(mode))) continue;
            if (v.landed)
                releaseRotation(v);  // resting upright: nothing to turn
            else
                holdAttitude(v, mode, loads, dtS);
        }
        if (v.navmodes & bit(NAVMODE_HOLDALT)) holdAltitude(v, loads, dtS);
    }
}

int navmodeByName(const std::string& name) {
    for (int mode = NAVMODE_KILLROT; mode <= NAVMODE_HOLDALT; ++mode)
        if (name == kNames[mode]) return mode;
    return 0;
}

const char* navmodeName(int mode) { return isNavmode(mode) ? kNames[mode] : ""; }

}  // namespace vantor
