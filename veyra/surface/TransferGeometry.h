// Where a vessel is relative to a surface destination, for the hover and
// ballistic transfers: the track of a horizontal velocity and the downrange /
// cross-range axes the hover transfer flies in. Great-circle distance and
// bearing, and the destination's position: SurfaceGeometry.h.
//
// Units: metres, seconds, radians. Vectors relative to the body's centre in
// the host's global orientation.
#pragma once

#include "VantorTypes.h"
#include "surface/SurfaceGeometry.h"

// Direction of a horizontal velocity (east, north), rad from north towards
// east, 0 <= track < 2 pi; 0 for a vessel at rest.
double TrackAngle(double east, double north);

// Unit axes of a transfer: up (from the body's centre through the vessel),
// normal (to the plane of the destination and the start point) and downrange
// (horizontal, towards the destination). `valid` is false when no axes can be
// formed (a zero position, or destination and start in one line through the
// centre): the vectors are then zero.
struct TransferAxes {
    VECTOR3 up = {0, 0, 0};
    VECTOR3 normal = {0, 0, 0};
    VECTOR3 downrange = {0, 0, 0};
    bool valid = false;
};

// Axes for the vessel at r, the destination S and the start point I (both
// on the same sphere).
TransferAxes TransferFrame(const VECTOR3& r, const VECTOR3& S, const VECTOR3& I);

// Axes at r whose downrange direction is the azimuth `azimuth` (from north
// towards east), with `pole` the body's north pole direction. Used where the
// destination and the start point give no plane.
TransferAxes AzimuthFrame(const VECTOR3& r, const VECTOR3& pole, double azimuth);

// Downrange x (negative before the destination), cross-range z and their
// rates, m and m/s.
struct AxisState {
    double x = 0, z = 0, vx = 0, vz = 0;
};

// Far from the destination: positions from the axes, rates from the
// horizontal speed h along the track relative to the bearing.
AxisState FarAxes(const VECTOR3& r, const VECTOR3& S, const TransferAxes& axes, double h, double track, double bearing);

// Near the destination: positions from the great-circle distance D and
// bearing, both resolved along the frozen azimuth b.
AxisState NearAxes(double D, double bearing, double b, double h, double track);
