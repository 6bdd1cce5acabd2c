// Surface geometry of the transfers.
#include "surface/TransferGeometry.h"

#include <algorithm>
#include <cmath>

#include "common/VeyraConstants.h"

namespace {

// Below this fraction of |S| |I| the cross product of the destination and the
// start point gives no usable plane normal.
constexpr double PLANE_DEGENERATE = 1e-12;

}  // namespace

double TrackAngle(double east, double north) {
    double track = std::atan2(east, north);
    if (track < 0) track += 2.0 * PI;
    // A tiny negative angle plus 2 pi can round to 2 pi itself; this brings it back to 0.
    if (track >= 2.0 * PI) track -= 2.0 * PI;
    return track;
}

TransferAxes TransferFrame(const VECTOR3& r, const VECTOR3& S, const VECTOR3& I) {
    TransferAxes axes;
    const VECTOR3 normal = Cross(S, I);
    const double lr = Length(r), ln = Length(normal);
    // The negated comparisons also reject NaN lengths.
    if (!(lr > 0) || !(ln > PLANE_DEGENERATE * Length(S) * Length(I))) return axes;
    axes.up = r / lr;
    axes.normal = normal / ln;
    // At the start point this is along the part of S perpendicular to up, so it points to the
    // destination. Away from the plane up and normal are not perpendicular, hence the normalising
    // below.
    const VECTOR3 downrange = Cross(axes.up, axes.normal);
    const double ld = Length(downrange);
    // up and normal are already filled in, so a fresh, zeroed result is returned.
    if (!(ld > 0)) return TransferAxes{};
    axes.downrange = downrange / ld;
    axes.valid = true;
    return axes;
}

TransferAxes AzimuthFrame(const VECTOR3& r, const VECTOR3& pole, double azimuth) {
    TransferAxes axes;
    const double lr = Length(r);
    if (!(lr > 0)) return axes;
    const VECTOR3 up = r / lr;
    const VECTOR3 north = pole - Dot(pole, up) * up;
    const double ln = Length(north);
    if (!(ln > PLANE_DEGENERATE * Length(pole))) return axes;  // at a pole: no north
    const VECTOR3 northUnit = north / ln;
    const VECTOR3 east = Cross(up, northUnit);
    axes.up = up;
    axes.downrange = std::cos(azimuth) * northUnit + std::sin(azimuth) * east;
    // Same orientation as in TransferFrame, up x normal = downrange, so z keeps its sign between
    // the two frames.
    axes.normal = Cross(axes.downrange, up);
    axes.valid = true;
    return axes;
}

AxisState FarAxes(const VECTOR3& r, const VECTOR3& S, const TransferAxes& axes, double h, double track,
                  double bearing) {
    AxisState s;
    s.x = Dot(r - S, axes.downrange);
    // The plane passes through the body's centre, so r alone gives the offset from it.
    s.z = Dot(r, axes.normal);
    s.vx = h * std::cos(track - bearing);
    s.vz = -h * std::sin(track - bearing);
    return s;
}

AxisState NearAxes(double D, double bearing, double b, double h, double track) {
    // East and north of the vessel relative to the destination.
    const double p = -D * std::sin(bearing);
    const double q = -D * std::cos(bearing);
    AxisState s;
    // With bearing = b this gives x = -D and z = 0; past the destination, bearing = b + pi gives x
    // = D. Holding b fixed lets x change sign instead of the axes swinging round.
    s.x = q * std::cos(b) + p * std::sin(b);
    s.z = q * std::sin(b) - p * std::cos(b);
    s.vx = h * std::cos(track) * std::cos(b) + h * std::sin(track) * std::sin(b);
    s.vz = h * std::cos(track) * std::sin(b) - h * std::sin(track) * std::cos(b);
    return s;
}
