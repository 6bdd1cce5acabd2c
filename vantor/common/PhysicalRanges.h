// The ranges a physical figure of a data file or a scenario must lie in.
// They are generous (a gram to a million tonnes, a centimetre to a hundred
// kilometres ...) but finite, so that no accepted input can drive the
// physics to overflow. A figure outside its range is refused with a message
// that names the key and the range.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace vantor {

struct PhysicalRange {
    double lo;
    double hi;
    const char* unit;     // "" for plain numbers
    bool loOpen = false;  // lo itself is outside the range

    bool contains(double value) const {
        return std::isfinite(value) && (loOpen ? value > lo : value >= lo) && value <= hi;
    }
    // "must lie between 0.001 and 1e+09 kg" ("above 0 and at most ..." for an open lower end).
    std::string describe() const {
        char buffer[96];
        if (loOpen)
            std::snprintf(buffer, sizeof buffer, "must be above %g and at most %g", lo, hi);
        else
            std::snprintf(buffer, sizeof buffer, "must lie between %g and %g", lo, hi);
        std::string text = buffer;
        if (*unit) text += std::string(" ") + unit;
        return text;
    }
};

namespace ranges {

// Vessel classes.
inline constexpr PhysicalRange kDryMassKg{1e-3, 1e9, "kg", false};
inline constexpr PhysicalRange kPropellantKg{0, 1e9, "kg", false};
inline constexpr PhysicalRange kPmiM2{1e-4, 1e6, "m^2", false};
inline constexpr PhysicalRange kSizeM{1e-2, 1e5, "m", false};
inline constexpr PhysicalRange kCogElevM{0, 1e4, "m", false};
inline constexpr PhysicalRange kIspMps{1, 1e6, "m/s", false};
inline constexpr PhysicalRange kThrustN{0, 1e9, "N", true};
inline constexpr PhysicalRange kOffsetM{-1e4, 1e4, "m", false};  // each component of a position on the vessel
inline constexpr PhysicalRange kDragAreaM2{0, 1e6, "m^2", false};
inline constexpr PhysicalRange kFrictionMps2{0, 1e3, "m/s^2", false};
inline constexpr PhysicalRange kCrashSpeedMps{0, 1e5, "m/s", true};
inline constexpr PhysicalRange kCrashTiltDeg{0, 180, "degrees", true};

// Placements: each component of a position relative to the body (about
// 670 au) and of a velocity (a third of a percent of the speed of light).
inline constexpr PhysicalRange kPositionM{-1e14, 1e14, "m", false};
inline constexpr PhysicalRange kVelocityMps{-1e6, 1e6, "m/s", false};
inline constexpr PhysicalRange kAltitudeM{0, 1e14, "m", false};
inline constexpr PhysicalRange kLongitudeDeg{-360, 360, "degrees", false};

// The solar-system table.
inline constexpr PhysicalRange kGm{0, 1e22, "m^3/s^2", true};
inline constexpr PhysicalRange kBodyRadiusM{0, 1e10, "m", true};
inline constexpr PhysicalRange kJ2{0, 0.1, "", false};  // the Earth's is 1.1e-3, Saturn's 1.6e-2
inline constexpr PhysicalRange kBodyOrbitM{0, 1e14, "m", true};

}  // namespace ranges

}  // namespace vantor
