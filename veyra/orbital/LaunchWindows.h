// Launch windows of a site resting on a rotating body: the times at which
// the body's rotation carries the site through a target's orbital plane and
// the stretches during which it lies within WINDOW_HALF_WIDTH of that plane.
//
// Pure geometry: the record method AutopilotRecord::LaunchWindows reads the
// vessels and the body through the host and calls ComputeLaunchWindows.
// Units: metres, seconds, radians; vectors relative to the body's centre in
// the host's global orientation; times absolute simulation seconds.
#pragma once

#include "VantorTypes.h"

// Offset of the two planes that bound a window from the target plane, m.
constexpr double WINDOW_HALF_WIDTH = 8000.0;
// Length of the window of a site that never leaves the band around the plane, s.
constexpr double ALWAYS_OPEN_LENGTH = 9999999.0;

// Window cases (field `windowKind`).
enum { WINDOW_ALWAYS = -1, WINDOW_NONE = 0, WINDOW_ONE = 1, WINDOW_TWO = 2 };

struct LaunchSite {
    VECTOR3 position;  // r of the resting vessel, m
    VECTOR3 velocity;  // its velocity, along the rotation (only its direction is used)
    double latitude;   // rad
    double radius;     // mean radius of the body R, m
    double period;     // rotation period of the body, s
    VECTOR3 pole;      // unit vector of the rotation axis (north)
    double now;        // s
};

struct LaunchWindowTimes {
    double inPlaneTime1 = 0, inPlaneTime2 = 0;  // crossings of the plane itself; 0 when none
    double plus1 = 0, plus2 = 0;                // crossings of the +8000 m plane (B1 <= B2); 0 when none
    double minus1 = 0, minus2 = 0;              // crossings of the -8000 m plane (C1 <= C2); 0 when none
    int caseNumber = 0;                         // 2 plane + 1 plus plane + 4 minus plane
    int ordering = 0;                           // 1 when B1 < T1 < C1, -1 when C1 < T1 < B1, else 0
    bool insideNow = false;                     // the site lies within the band at `now`
    int windowKind = WINDOW_NONE;
    double window1Begin = 0, window1End = 0, window2Begin = 0, window2End = 0;
};

// The next two times at which the site's latitude circle meets the plane
// n.x = offset, earlier first. False when it does not cross it (no crossing,
// a tangent plane, a plane parallel to the latitude circle, a site at a pole,
// a body without rotation).
bool PlaneCrossingTimes(const LaunchSite& site, const VECTOR3& normal, double offset, double& first, double& second);

// Crossings and windows of the coming rotation for a target plane of unit
// normal `normal`.
LaunchWindowTimes ComputeLaunchWindows(const LaunchSite& site, const VECTOR3& normal);
