// Pitch, heading and bank on the local horizon, and attitudes built from them.
#include <cmath>

#include "WorldState.h"

namespace vantor {

AttitudeAngles attitudeAngles(const MATRIX3& m, const Horizon& h) {
    const VECTOR3 x = column(m, 0), y = column(m, 1), z = column(m, 2);
    AttitudeAngles a;
    a.pitchRad = std::asin(std::fmax(-1.0, std::fmin(1.0, Dot(z, h.up))));
    double zn = Dot(z, h.north), ze = Dot(z, h.east);
    if (std::hypot(zn, ze) < 1e-9) {
        // Nose straight up or down: the heading is where the nose came from,
        // the side opposite the top (up) or toward it (down).
        const VECTOR3 d = a.pitchRad > 0 ? -y : y;
        zn = Dot(d, h.north);
        ze = Dot(d, h.east);
    }
    a.headingRad = wrapTwoPi(std::atan2(ze, zn));
    a.bankRad = std::atan2(Dot(x, h.up), Dot(y, h.up));
    return a;
}

MATRIX3 attitudeFromAngles(const Horizon& h, double pitchRad, double headingRad, double bankRad) {
    const VECTOR3 z0 = h.north * std::cos(headingRad) + h.east * std::sin(headingRad);
    const VECTOR3 y0 = h.up;
    const VECTOR3 x0 = Cross(y0, z0);
    const double cp = std::cos(pitchRad), sp = std::sin(pitchRad);
    const VECTOR3 z = z0 * cp + y0 * sp;
    const VECTOR3 y1 = z0 * -sp + y0 * cp;
    const double cb = std::cos(bankRad), sb = std::sin(bankRad);
    const VECTOR3 x = x0 * cb + y1 * sb;
    const VECTOR3 y = x0 * -sb + y1 * cb;
    return fromColumns(x, y, z);
}

MATRIX3 standingAttitude(const Horizon& h, char landingAxis, double headingRad) {
    return attitudeFromAngles(h, landingAxis == 'z' ? kPi / 2 : 0.0, headingRad, 0.0);
}

}  // namespace vantor
