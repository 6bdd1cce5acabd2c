// The explicit steering law of the powered ascent: nulls altitude error and
// vertical speed and the offset from the plane and the speed across it at
// burnout; what thrust is left goes along the track.
#include "surface/Ascent.h"

#include <algorithm>
#include <cmath>

VECTOR3 ExplicitAccel(double tgo, double tau, double vyT, double yT, double y, double hy, double z, double vz,
                      double hh, double A, double g, double R) {
    const double L = std::log(1.0 - tgo / tau);
    const double D12 = tgo / L + tau;
    const double D21 = tgo - D12;
    const double E = tgo / 2.0 - D21;

    const double By = ((vyT - hy) * D21 - ((yT - y) - hy * tgo)) / (tgo * E);
    const double Ay = -D12 * By - (vyT - hy) / L;
    const double Bz = (-vz * D21 + z + vz * tgo) / (tgo * E);
    const double Az = -D12 * Bz + vz / L;

    const double centrifugal = hh * hh / (R + y);
    VECTOR3 a = {0, 0, 0};
    a.y = (Ay + By) / tau - centrifugal + g;
    a.z = std::clamp((Az + Bz) / tau, -MAX_PLANE_ACCEL, MAX_PLANE_ACCEL);
    a.x = std::sqrt(std::max(0.0, A * A - a.y * a.y - a.z * a.z));
    return a;
}
