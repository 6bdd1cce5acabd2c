/*
 * Turns a body's catalogue figures into its orientation, spin and orbital state, and converts
 * between global positions and surface coordinates. A rotation matrix is the fixed tilt from
 * precession() times the turn about the pole at the given time; the horizon and coordinate
 * functions take that matrix as an argument. Both matrices are memoized in mutable members, so
 * even const calls write to the body and must not overlap between threads.
 */
#include "Body.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace vantor {

namespace {

bool sameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

}  // namespace

MATRIX3 Body::precession() const {
    PrecessionMemo& memo = precessionMemo_;
    if (memo.valid && sameBits(memo.obliquityRad, obliquityRad) && sameBits(memo.thetaRad, thetaRad)) return memo.p;
    const double ce = std::cos(obliquityRad), se = std::sin(obliquityRad);
    const double ct = std::cos(thetaRad), st = std::sin(thetaRad);
    memo = {true, obliquityRad, thetaRad, {ct, -st * se, -st * ce, 0, ce, -se, st, ct * se, ct * ce}};
    return memo.p;
}

double Body::rotationAngle(double secondsSinceJ2000) const {
    // Period 0 means no rotation, and would otherwise be a divisor.
    if (rotationPeriodS == 0) return wrapTwoPi(rotationAngleJ2000Rad);
    // Whole turns are taken out before the multiplication to keep precision.
    double turns = secondsSinceJ2000 / rotationPeriodS;
    // floor also brings backward rotation into 0 ... 1: -0.25 turns become 0.75.
    turns -= std::floor(turns);
    return wrapTwoPi(rotationAngleJ2000Rad + kTwoPi * turns);
}

MATRIX3 Body::rotationMatrix(double secondsSinceJ2000) const {
    RotationMemo& memo = rotationMemo_;
    if (memo.valid && sameBits(memo.secondsSinceJ2000, secondsSinceJ2000) &&
        sameBits(memo.rotationPeriodS, rotationPeriodS) &&
        sameBits(memo.rotationAngleJ2000Rad, rotationAngleJ2000Rad) && sameBits(memo.obliquityRad, obliquityRad) &&
        sameBits(memo.thetaRad, thetaRad))
        return memo.m;
    const double w = rotationAngle(secondsSinceJ2000);
    const double cw = std::cos(w), sw = std::sin(w);
    // Adds w to the longitude: a point at longitude 0 moves from x toward z.
    const MATRIX3 q{cw, 0, -sw, 0, 1, 0, sw, 0, cw};
    memo = {true,         secondsSinceJ2000, rotationPeriodS,     rotationAngleJ2000Rad,
            obliquityRad, thetaRad,          Mul(precession(), q)};
    return memo.m;
}

VECTOR3 Body::spinGlobal() const {
    if (rotationPeriodS == 0) return {0, 0, 0};
    // Longitude grows from x toward z, which is a right-handed turn about the south pole, hence
    // the minus.
    return column(precession(), 1) * (-kTwoPi / rotationPeriodS);
}

StateVector Body::stateAboutParent(double secondsSinceJ2000) const {
    if (!parent || aM <= 0) return {};
    const double mu = parent->gm + gm;
    const double n = std::sqrt(mu / (aM * aM * aM));
    // Seconds since the elements' own epoch: an epoch of 51545.5 takes 86400 s off.
    const double t = secondsSinceJ2000 - (epochMjd - 51544.5) * 86400.0;
    const double ta = trueAnomalyFromMean(meanAnomalyRad + n * t, e);
    if (elementsFrame == ElementsFrame::Ecliptic) {
        return stateFromElements(mu, aM, e, iRad, lanRad, aopRad, ta, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    }
    // The parent's tilt without its daily turn, so the orbit plane does not spin with the parent.
    const MATRIX3 p = parent->precession();
    return stateFromElements(mu, aM, e, iRad, lanRad, aopRad, ta, column(p, 0), column(p, 1), column(p, 2));
}

Horizon horizonAt(const MATRIX3& rot, double lngRad, double latRad) {
    const double cl = std::cos(lngRad), sl = std::sin(lngRad), cp = std::cos(latRad), sp = std::sin(latRad);
    Horizon h;
    h.up = Mul(rot, VECTOR3{cp * cl, sp, cp * sl});
    h.east = Mul(rot, VECTOR3{-sl, 0, cl});
    h.north = Mul(rot, VECTOR3{-sp * cl, cp, -sp * sl});
    return h;
}

void globalToEqu(const MATRIX3& rot, const VECTOR3& rGlobal, double& lngRad, double& latRad, double& radiusM) {
    const VECTOR3 p = TMul(rot, rGlobal);
    radiusM = Length(p);
    lngRad = std::atan2(p.z, p.x);
    // Rounding can push the ratio just past 1, where asin gives NaN; at the centre the latitude is
    // set to 0.
    latRad = radiusM > 0 ? std::asin(std::fmax(-1.0, std::fmin(1.0, p.y / radiusM))) : 0;
}

Horizon horizonAtPosition(const MATRIX3& rot, const VECTOR3& rGlobal) {
    double lng, lat, rad;
    globalToEqu(rot, rGlobal, lng, lat, rad);
    return horizonAt(rot, lng, lat);
}

double surfaceDistance(double r, double lng1, double lat1, double lng2, double lat2) {
    const double a = std::pow(std::sin((lat2 - lat1) / 2), 2) +
                     std::cos(lat1) * std::cos(lat2) * std::pow(std::sin((lng2 - lng1) / 2), 2);
    // Haversine form, which stays accurate for close points; fmax guards the root when rounding
    // lifts a above 1 near the antipode.
    return r * 2 * std::atan2(std::sqrt(a), std::sqrt(std::fmax(0.0, 1 - a)));
}

}  // namespace vantor
