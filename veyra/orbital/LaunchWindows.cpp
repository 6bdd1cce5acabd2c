// Launch windows: where the site's latitude circle meets the target plane
// and the two planes 8000 m either side of it, and the windows between them.
#include "orbital/LaunchWindows.h"

#include <algorithm>
#include <cmath>

#include "common/VeyraConstants.h"
#include "common/VeyraMath.h"

namespace {

// Planes closer to parallel with the latitude circle than this (1 - cos^2 of
// the angle between the normals) are taken as parallel: no crossing.
constexpr double PARALLEL_LIMIT = 1e-15;

// Rotation angle (0 ... 2 pi) still to go until the site reaches `point`:
// both are brought into the latitude plane; a point with a positive
// component along the site's motion lies ahead of it.
double AngleToGo(const VECTOR3& point, const VECTOR3& site, const LaunchSite& s, double h) {
    const VECTOR3 q = point - h * s.pole;
    const double lq = Length(q), ls = Length(site);
    if (!(lq > 0) || !(ls > 0)) return -1;
    double psi = std::acos(ClampToUnit(Dot(q, site) / (lq * ls)));
    if (Dot(point, s.velocity) < 0) psi = 2.0 * PI - psi;
    return psi;
}

}  // namespace

bool PlaneCrossingTimes(const LaunchSite& s, const VECTOR3& n, double offset, double& first, double& second) {
    first = second = 0;
    if (!(s.period > 0) || !(s.radius > 0)) return false;
    const VECTOR3& u = s.pole;
    const double h = s.radius * std::sin(s.latitude);

    // The line where the latitude plane u.x = h meets the plane n.x = offset.
    const double c = Dot(u, n);
    const double sn = 1.0 - c * c;
    if (!(sn > PARALLEL_LIMIT)) return false;
    const double alpha = (h * Dot(n, n) - c * offset) / sn;
    const double beta = (offset * Dot(u, u) - c * h) / sn;
    const VECTOR3 x0 = alpha * u + beta * n;
    const VECTOR3 w = Cross(u, n);

    // Its points on the sphere of radius R around the body's centre, which
    // holds the latitude circle.
    const double a = Dot(w, w);
    const double b = 2.0 * Dot(x0, w);
    const double k = Dot(x0, x0) - s.radius * s.radius;
    const double disc = b * b - 4.0 * a * k;
    if (!(disc > 0) || !(a > 0)) return false;
    const double root = std::sqrt(disc);
    const VECTOR3 p1 = x0 + ((-b + root) / (2.0 * a)) * w;
    const VECTOR3 p2 = x0 + ((-b - root) / (2.0 * a)) * w;

    // Rotation still to go until the site reaches each point, earlier first.
    const VECTOR3 site = s.position - h * u;
    double psi1 = AngleToGo(p1, site, s, h);
    double psi2 = AngleToGo(p2, site, s, h);
    if (psi1 < 0 || psi2 < 0) return false;
    if (psi2 < psi1) std::swap(psi1, psi2);
    first = s.now + psi1 / (2.0 * PI) * s.period;
    second = s.now + psi2 / (2.0 * PI) * s.period;
    return true;
}

LaunchWindowTimes ComputeLaunchWindows(const LaunchSite& s, const VECTOR3& n) {
    LaunchWindowTimes w;
    const double P = s.period;
    const double now = s.now;

    if (PlaneCrossingTimes(s, n, 0.0, w.inPlaneTime1, w.inPlaneTime2)) w.caseNumber += 2;
    if (PlaneCrossingTimes(s, n, +WINDOW_HALF_WIDTH, w.plus1, w.plus2)) w.caseNumber += 1;
    if (PlaneCrossingTimes(s, n, -WINDOW_HALF_WIDTH, w.minus1, w.minus2)) w.caseNumber += 4;

    // Distance of the site's point of the latitude circle from the plane now.
    const double h = s.radius * std::sin(s.latitude);
    const VECTOR3 across = s.position - Dot(s.position, s.pole) * s.pole;
    const double acrossLength = Length(across);
    const VECTOR3 sitePoint =
        h * s.pole + (acrossLength > 0 ? (s.radius * std::cos(s.latitude) / acrossLength) * across : VECTOR3{0, 0, 0});
    w.insideNow = std::fabs(Dot(n, sitePoint)) < WINDOW_HALF_WIDTH;

    const double T1 = w.inPlaneTime1, B1 = w.plus1, B2 = w.plus2, C1 = w.minus1, C2 = w.minus2;
    if (B1 < T1 && T1 < C1)
        w.ordering = 1;
    else if (C1 < T1 && T1 < B1)
        w.ordering = -1;

    w.window1Begin = w.window1End = w.window2Begin = w.window2End = now;
    auto setWindow1 = [&w](double begin, double end) {
        w.window1Begin = begin;
        w.window1End = end;
    };
    auto setWindow2 = [&w](double begin, double end) {
        w.window2Begin = begin;
        w.window2End = end;
    };

    switch (w.caseNumber) {
        case 1:
        case 3:
        case 4:
        case 6: {
            // Only one bounding plane is met: one window per rotation, the
            // part of the turn on the near side of that plane. When the site
            // is inside now, the coming crossing leaves the window and the
            // other one entered it a rotation earlier.
            const bool plus = w.caseNumber == 1 || w.caseNumber == 3;
            const double first = plus ? B1 : C1, second = plus ? B2 : C2;
            w.windowKind = WINDOW_ONE;
            if (w.insideNow)
                setWindow1(second - P, first);
            else
                setWindow1(first, second);
            break;
        }
        case 2:
            // Only the plane itself is met: the site never leaves the band.
            w.windowKind = WINDOW_ALWAYS;
            setWindow1(now, now + ALWAYS_OPEN_LENGTH);
            break;
        case 7:
            // Both bounding planes and the plane between them: two windows
            // per rotation, each from one bounding plane to the other.
            w.windowKind = WINDOW_TWO;
            if (w.insideNow) {
                // Open now: it ends at the first bounding plane to come and
                // began at the other one's later crossing, a rotation ago.
                if (B1 < C1) {
                    setWindow1(C2 - P, B1);
                    setWindow2(B2, C1);
                } else {
                    setWindow1(B2 - P, C1);
                    setWindow2(C2, B1);
                }
            } else if (B1 < C1) {
                setWindow1(B1, C1);
                setWindow2(C2, B2);
            } else {
                setWindow1(C1, B1);
                setWindow2(B2, C2);
            }
            break;
        default:
            // No crossing: a site that never comes near the plane has no
            // window, one that never leaves the band has it always open.
            // Both bounding planes without the plane itself (5) cannot occur
            // on a circle; it counts as no window.
            if (w.caseNumber == 0 && w.insideNow) {
                w.windowKind = WINDOW_ALWAYS;
                setWindow1(now, now + ALWAYS_OPEN_LENGTH);
            } else {
                w.windowKind = WINDOW_NONE;
            }
            break;
    }
    return w;
}
