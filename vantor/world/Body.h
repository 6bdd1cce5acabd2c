// A celestial body: catalogue figures, its rotation and its mean orbit about
// its parent.
#pragma once

#include <string>
#include <vector>

#include "Geometry.h"
#include "Kepler.h"
#include "Objects.h"

namespace vantor {

struct Base;

// Frame of a body's orbit elements.
enum class ElementsFrame { Ecliptic, ParentEquator };

struct Body : VantorObject {
    Body() : VantorObject(ObjectKind::Body) {}

    std::string name;
    int index = 0;
    Body* parent = nullptr;  // null for the root (the Sun)
    double gm = 0;           // m^3/s^2
    double massKg = 0;
    double radiusM = 0;
    double rotationPeriodS = 0;  // negative: turns backwards
    double obliquityRad = 0;
    double thetaRad = 0;
    double rotationAngleJ2000Rad = 0;
    double seaLevelDensity = 0;  // kg/m^3, 0 = no atmosphere
    double scaleHeightM = 0;

    // Mean orbit about the parent.
    ElementsFrame elementsFrame = ElementsFrame::Ecliptic;
    double aM = 0, e = 0, iRad = 0, lanRad = 0, aopRad = 0, meanAnomalyRad = 0;
    double epochMjd = 51544.5;
    double soiRadiusM = 1e300;  // sphere of influence

    std::vector<Body*> children;
    std::vector<Base*> bases;  // in listing order

    bool hasAtmosphere() const { return seaLevelDensity > 0 && scaleHeightM > 0; }

    // P of the rotation formula: body frame at rotation angle 0 to global.
    MATRIX3 precession() const;
    // omega(t), wrapped to 0 ... 2 pi, for t seconds after MJD 51544.5.
    double rotationAngle(double secondsSinceJ2000) const;
    // P * Q(omega(t)): body frame to global.
    MATRIX3 rotationMatrix(double secondsSinceJ2000) const;
    // Angular velocity of the rotation, global frame (right-handed): -2 pi / P_rot * north.
    VECTOR3 spinGlobal() const;
    // State relative to the parent at that time (zero for the root).
    StateVector stateAboutParent(double secondsSinceJ2000) const;

private:
    // The orientation is asked for many times per host step at one time:
    // the last result is kept with the figures it came from and given again
    // while they are the same, the very numbers a new computation would give.
    // Figures are compared bit for bit (0 and -0 give different signs).
    struct PrecessionMemo {
        bool valid = false;
        double obliquityRad = 0, thetaRad = 0;
        MATRIX3 p{};
    };
    struct RotationMemo {
        bool valid = false;
        double secondsSinceJ2000 = 0, rotationPeriodS = 0, rotationAngleJ2000Rad = 0;
        double obliquityRad = 0, thetaRad = 0;
        MATRIX3 m{};
    };
    mutable PrecessionMemo precessionMemo_;
    mutable RotationMemo rotationMemo_;
};

// Body-frame point (lng, lat, radius) as (cos lat cos lng, sin lat, cos lat sin lng) * radius.
inline VECTOR3 bodyFramePoint(double lngRad, double latRad, double radiusM) {
    return VECTOR3{std::cos(latRad) * std::cos(lngRad), std::sin(latRad), std::cos(latRad) * std::sin(lngRad)} *
           radiusM;
}

// Local horizon axes (global) at a body-frame direction, for the given body rotation.
struct Horizon {
    VECTOR3 east, up, north;
};
Horizon horizonAt(const MATRIX3& bodyRotation, double lngRad, double latRad);
// Horizon at a global position relative to the body.
Horizon horizonAtPosition(const MATRIX3& bodyRotation, const VECTOR3& rGlobal);

// Surface longitude, latitude and radius of a global position relative to the body.
void globalToEqu(const MATRIX3& bodyRotation, const VECTOR3& rGlobal, double& lngRad, double& latRad, double& radiusM);

struct Pad {
    double lngRad = 0, latRad = 0, radiusM = 20;
};

struct Base : VantorObject {
    Base() : VantorObject(ObjectKind::Base) {}
    std::string name;
    Body* body = nullptr;
    double lngRad = 0, latRad = 0;
    std::vector<Pad> pads;
    std::vector<int> padStatus;  // 1 while a landed vessel stands within the pad's radius
    bool builtin = false;
};

// Great-circle distance on a sphere of radius r between two surface points.
double surfaceDistance(double r, double lng1, double lat1, double lng2, double lat2);

}  // namespace vantor
