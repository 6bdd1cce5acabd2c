// The Moon's orientation at MJD 51544.5 against the IAU rotation model with
// its periodic terms, and against what its orbit says of it: the pole leans
// about 1.5 deg from ecliptic north, away from the orbit's pole, and the prime
// meridian faces the Earth give or take the libration.
#include <cmath>
#include <numbers>

#include "world_fixture.h"

namespace vantor::test {
namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

MATRIX3 rotX(double a) { return {1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)}; }
MATRIX3 rotZ(double a) { return {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1}; }
MATRIX3 transposed(const MATRIX3& m) { return {m.m11, m.m21, m.m31, m.m12, m.m22, m.m32, m.m13, m.m23, m.m33}; }
VECTOR3 column(const MATRIX3& m, int i) {
    return i == 0 ? VECTOR3{m.m11, m.m21, m.m31} : i == 1 ? VECTOR3{m.m12, m.m22, m.m32} : VECTOR3{m.m13, m.m23, m.m33};
}
double angleBetween(const VECTOR3& a, const VECTOR3& b) { return std::atan2(Length(Cross(a, b)), Dot(a, b)); }

// The Moon's body axes (x to the prime meridian, y to 90 deg east, z to the
// north pole) as columns, in the right-handed J2000 ecliptic frame, from the
// IAU WGCCRE 2009 model at d = 0: each argument E_i is then its constant.
MATRIX3 iauMoonAxesEcliptic() {
    struct Term {
        double eDeg, alphaSinDeg, deltaCosDeg, wSinDeg;
    };
    const Term terms[] = {
        {125.045, -3.8787, 1.5419, 3.5610},
        {250.089, -0.1204, 0.0239, 0.1208},
        {260.008, 0.0700, -0.0278, -0.0642},
        {176.625, -0.0172, 0.0068, 0.0158},
        {357.529, 0, 0, 0.0252},
        {311.589, 0.0072, -0.0029, -0.0066},
        {134.963, 0, 0.0009, -0.0047},
        {276.617, 0, 0, -0.0046},
        {34.226, 0, 0, 0.0028},
        {15.134, -0.0052, 0.0008, 0.0052},
        {119.743, 0, 0, 0.0040},
        {239.961, 0, 0, 0.0019},
        {25.053, 0.0043, -0.0009, -0.0044},
    };
    double alpha = 269.9949, delta = 66.5392, w = 38.3213;
    for (const Term& t : terms) {
        alpha += t.alphaSinDeg * std::sin(t.eDeg * kDeg);
        delta += t.deltaCosDeg * std::cos(t.eDeg * kDeg);
        w += t.wSinDeg * std::sin(t.eDeg * kDeg);
    }
    // ICRF to body: turn to the node at alpha + 90 deg, tilt the pole up,
    // turn by W along the equator.
    const MATRIX3 icrfToBody = Mul(rotZ(-w * kDeg), Mul(rotX(-(90 - delta) * kDeg), rotZ(-(90 + alpha) * kDeg)));
    const double obliquityJ2000 = 84381.448 / 3600.0 * kDeg;
    return Mul(rotX(-obliquityJ2000), transposed(icrfToBody));  // ICRF to ecliptic, applied to each axis
}

// The host's global frame holds ecliptic (X, Y, Z) as (x = X, y = Z, z = Y).
VECTOR3 toHost(const VECTOR3& ecliptic) { return {ecliptic.x, ecliptic.z, ecliptic.y}; }

TEST_F(WorldTest, MoonAxesAtTheEpochFollowTheFullIauModel) {
    OBJHANDLE moon = vapiGetGbodyByName("Moon");
    ASSERT_NE(moon, nullptr);
    ASSERT_DOUBLE_EQ(vapiGetSimMJD(), 51544.5);
    MATRIX3 bodyToGlobal;
    vapiGetRotationMatrix(moon, &bodyToGlobal);
    const MATRIX3 iau = iauMoonAxesEcliptic();
    // Host body coordinates are (meridian, pole, 90 deg east).
    struct Axis {
        const char* name;
        int hostColumn, iauColumn;
    };
    for (const Axis& a : {Axis{"prime meridian", 0, 0}, Axis{"north pole", 1, 2}, Axis{"90 deg east", 2, 1}}) {
        SCOPED_TRACE(a.name);
        // The data file gives its three angles to 1e-6 deg (2e-8 rad) each.
        EXPECT_NEAR(angleBetween(column(bodyToGlobal, a.hostColumn), toHost(column(iau, a.iauColumn))), 0, 1e-7);
    }
    // The mean tilt is 1.543 deg; the model's monthly terms move the pole by
    // up to 0.03 deg around it. Without the periodic terms it would be 0.02 deg.
    EXPECT_NEAR(angleBetween(column(bodyToGlobal, 1), {0, 1, 0}) / kDeg, 1.543, 0.04);
}

TEST_F(WorldTest, MoonPoleAndMeridianAgreeWithItsOrbit) {
    OBJHANDLE moon = vapiGetGbodyByName("Moon");
    OBJHANDLE earth = vapiGetGbodyByName("Earth");
    MATRIX3 bodyToGlobal;
    vapiGetRotationMatrix(moon, &bodyToGlobal);
    VECTOR3 rFromEarth, vFromEarth;
    vapiGetRelativePos(moon, earth, &rFromEarth);
    vapiGetRelativeVel(moon, earth, &vFromEarth);
    // r x v of a prograde orbit points to -y here; the orbit's north pole is its opposite.
    const VECTOR3 orbitPole = Unit(-Cross(rFromEarth, vFromEarth));
    const VECTOR3 spinPole = column(bodyToGlobal, 1);
    // Cassini's laws: the spin pole, ecliptic north and the orbit's pole lie in
    // one plane, with ecliptic north between the two. The data's orbit keeps
    // the mean node; the model's smaller terms turn the pole by under 1 deg.
    const VECTOR3 spinLean{spinPole.x, 0, spinPole.z}, orbitLean{orbitPole.x, 0, orbitPole.z};
    EXPECT_NEAR(angleBetween(spinLean, orbitLean) / kDeg, 180, 1.0);
    // The near side faces the Earth: the prime meridian is off the direction to
    // the Earth by no more than the optical libration (7.9 deg in longitude,
    // 6.9 deg in latitude).
    EXPECT_LT(angleBetween(column(bodyToGlobal, 0), -rFromEarth) / kDeg, 10.5);
}

}  // namespace
}  // namespace vantor::test
