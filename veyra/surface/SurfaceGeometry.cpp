// Great-circle distance and bearing.
#include "surface/SurfaceGeometry.h"

#include <algorithm>
#include <cmath>

#include "common/VeyraConstants.h"

GreatCircle GreatCircleTo(double lng, double lat, double lngDest, double latDest, double radius) {
    GreatCircle result;
    const double dLat = lat - latDest;
    const double dLng = lng - lngDest;

    // Haversine of the central angle; rounding may push it a hair outside 0..1.
    const double sinHalfLat = std::sin(dLat / 2);
    const double sinHalfLng = std::sin(dLng / 2);
    const double a =
        std::clamp(sinHalfLat * sinHalfLat + std::cos(latDest) * std::cos(lat) * sinHalfLng * sinHalfLng, 0.0, 1.0);
    result.centralAngle = 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
    result.distance = radius * result.centralAngle;

    // Initial bearing towards the destination, brought into 0 ... 2 pi.
    double bearing = std::atan2(-std::sin(dLng) * std::cos(latDest),
                                std::sin(latDest) * std::cos(lat) - std::cos(latDest) * std::sin(lat) * std::cos(dLng));
    if (bearing < 0) bearing += 2.0 * PI;
    if (!(bearing < 2.0 * PI) || bearing == 0) bearing = 0;  // rounding up to 2 pi, or -0 with no direction
    result.bearing = bearing;
    return result;
}

double Spin(double dt, double period) { return period != 0 && std::isfinite(period) ? 2.0 * PI * dt / period : 0.0; }
