// An orbit that passes over a point of a rotating body: given the orbit's
// shape, inclination, pass direction and how far ahead the point lies (an
// angle along the orbit or a time), the elements that put the vessel there.
// The body's rotation during the lead is taken from the caller, so the same
// rotation model that moves bases and pads places the orbit.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "VantorTypes.h"

namespace vantor {

struct OverflightRequest {
    double gm = 0;
    double radiusM = 0;       // body's mean radius
    double latRad = 0;        // latitude of the point flown over
    double altM = 0;          // altitude when over the point
    double e = 0;             // 0 circular, < 1 ellipse, > 1 hyperbola
    double taAtPointRad = 0;  // true anomaly over the point (0: periapsis over it)
    double iRad = 0;
    bool ascending = true;          // northbound over the point
    std::optional<double> leadRad;  // angle along the orbit from the start to the point
    std::optional<double> timeS;    // or time from the start to the point
};

// Keplerian elements in the body's equatorial frame at rotation angle 0.
struct OverflightOrbit {
    double aM = 0;
    double e = 0;
    double iRad = 0;
    double lanRad = 0;
    double aopRad = 0;
    double taRad = 0;         // at the start
    double timeToPointS = 0;  // from the start to the pass over the point
};

struct OverflightResult {
    std::optional<OverflightOrbit> orbit;
    std::string error;  // why there is none
};

// `pointLngAt(t)` gives the point's longitude in the equatorial frame at
// rotation angle 0 (from its x axis toward east), t seconds after the start.
OverflightResult solveOverflight(const OverflightRequest& request, const std::function<double(double)>& pointLngAt);

}  // namespace vantor
