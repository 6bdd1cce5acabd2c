// Surface geometry shared by the surface pages and guidance programs: the
// great-circle distance and bearing between two surface points, and how far
// the body turns a surface point in a given time.
//
// Angles in radians (longitude east positive, latitude north positive),
// distances in metres.
#pragma once

#include "VantorTypes.h"

// Great circle from a point to a destination.
struct GreatCircle {
    double centralAngle = 0;  // rad, 0 ... pi
    double distance = 0;      // m, along the sphere of the given radius
    double bearing = 0;       // rad, from north towards east, 0 ... 2 pi
};

// Distance and initial bearing from (lng, lat) to (lngDest, latDest) on a
// sphere of radius `radius` (haversine form, exact for short distances).
// The bearing of a destination at the point itself is 0.
GreatCircle GreatCircleTo(double lng, double lat, double lngDest, double latDest, double radius);

// Longitude by which the body turns in dt seconds (rotation period `period`,
// 0 for a body that does not turn), rad.
double Spin(double dt, double period);
