// Ballistic transfer (state 134): lift off, turn to the bearing of the
// destination, boost onto a suborbital arc whose impact point is the
// destination, coast to the top of the arc and hand over to the landing
// program (state 135).
#include "surface/BallisticTransfer.h"

#include <algorithm>
#include <cmath>

#include "common/VeyraConstants.h"

namespace {

// The first estimate of the arc starts this high above the surface, m.
constexpr double PLAN_HEIGHT = 80000.0;
// Cross-range steering stops below this time to go, s, and is limited to
// this acceleration, m/s^2.
constexpr double CROSS_RANGE_TIME = 10.0;
constexpr double CROSS_RANGE_LIMIT = 1.0;

}  // namespace

double MinimumEnergyGamma(double theta, double q) {
    // Elevation of the arc's velocity at its start; the sine of the launch
    // angle sum is 1 on the minimum-energy arc, rounding may push it over.
    double phi = PI / 2;
    if (q > 0) {
        const double w = std::sin(theta) * (2.0 - q) / q;
        if (w < 1.0) phi = std::asin(std::max(-1.0, w));
    }
    return (phi - theta) / 2.0;
}

BallisticPlan PlanBallistic(double c, double D, double R, double mu, double F, double m, double isp) {
    BallisticPlan plan;
    const double g0 = R > 0 ? mu / (R * R) : 0.0;

    // First estimate: the minimum-energy arc over the whole distance from
    // PLAN_HEIGHT, and the mean thrust acceleration of a boost to its speed.
    plan.theta = std::max(0.0, c / 2.0);
    const double sinTheta = std::sin(plan.theta);
    const double q = 2.0 * sinTheta / (1.0 + sinTheta);
    plan.speed = std::sqrt(std::max(0.0, q * mu / (R + PLAN_HEIGHT)));
    double fuel = isp > 0 ? (1.0 - std::exp(-plan.speed / isp)) * m : 0.0;
    if (!(m - fuel > 0)) fuel = 0.0;  // a boost that burns the whole mass: take the full mass
    plan.accel = m > 0 ? (F / m + F / (m - fuel)) / 2.0 : 0.0;
    plan.gamma = MinimumEnergyGamma(plan.theta, q);

    // Boost geometry: the thrust components (ax along, ay against gravity)
    // whose resultant, less gravity, climbs at gamma:
    // (1 + tan^2 g) ax^2 + 2 g0 tan g ax + g0^2 - a^2 = 0, larger root.
    const double t = std::tan(plan.gamma);
    const double qa = 1.0 + t * t, qb = 2.0 * g0 * t, qc = g0 * g0 - plan.accel * plan.accel;
    const double disc = qb * qb - 4.0 * qa * qc;
    if (disc > 0) {
        plan.ax = (-qb + std::sqrt(disc)) / (2.0 * qa);
        plan.ay = t * plan.ax + g0;
    }
    // Without a root, or with one that does not push forward (the thrust
    // cannot beat gravity), the boost is taken as covering no ground.
    plan.boostRoot = disc > 0 && plan.ax > 0;
    if (plan.boostRoot) {
        plan.t1 = std::cos(plan.gamma) * plan.speed / plan.ax;
        plan.s1 = plan.ax * plan.t1 * plan.t1 / 2.0;
        const double climb = plan.ay - g0;
        if (climb > 0) {
            plan.t2 = std::sin(plan.gamma) * plan.speed / climb;
            plan.s2 = climb * plan.t2 * plan.t2 / 2.0;
        }
    }

    // Second estimate: the arc from where the boost ends. A boost that
    // covers the whole distance leaves no arc.
    plan.thetaPrime = D > 0 ? std::max(0.0, plan.theta * (D - plan.s1) / D) : 0.0;
    const double sinPrime = std::sin(plan.thetaPrime);
    const double qPrime = 2.0 * sinPrime / (1.0 + sinPrime);
    plan.speedPrime = std::sqrt(std::max(0.0, qPrime * mu / (R + plan.s2)));
    plan.gammaPrime = MinimumEnergyGamma(plan.thetaPrime, qPrime);
    return plan;
}

BoostThrust BoostInPlane(double A, double az, double vxT, double vyT, double vx, double hy, double gNet, double ay0) {
    BoostThrust out;
    const double available = std::max(0.0, A * A - az * az);
    // The thrust less gravity along the velocity still to gain e: with
    // thrust = l e + (0, gNet) of length sqrt(available),
    // l^2 + 2 l ey gNet + gNet^2 - available = 0, larger root. Solving for l
    // along e needs no slope, so a velocity still to gain that is vertical or
    // horizontal needs no special case.
    const double dx = vxT - vx, dy = vyT - hy;
    const double toGain = std::sqrt(dx * dx + dy * dy);
    const double ex = toGain > 0 ? dx / toGain : 0.0, ey = toGain > 0 ? dy / toGain : 0.0;
    const double disc = available - ex * ex * gNet * gNet;
    out.root = toGain > 0 && disc >= 0;
    if (out.root) {
        const double l = -ey * gNet + std::sqrt(disc);
        out.ax = l * ex;
        out.ay = l * ey + gNet;
        if (hy >= vyT) {
            // Climb rate reached: hold it and push along the track.
            out.ay = gNet;
            out.ax = std::sqrt(std::max(0.0, available - gNet * gNet));
        }
        if (out.ax != 0) {
            out.pitch = std::atan(out.ay / out.ax);
        } else {
            out.pitch = out.ay >= 0 ? PI / 2 : -PI / 2;
        }
    } else {
        out.ax = 0;
        out.ay = std::isfinite(ay0) ? ay0 : gNet;
        out.pitch = PI / 2;
    }
    return out;
}

BoostTerms BoostExplicitTerms(double tgo, double tau, double z, double vz, double vyT, double hy, double gNet) {
    BoostTerms out;
    out.ay0 = gNet;
    // The terms need 0 < tgo < tau (a burn that ends before the mass is gone).
    if (!(tgo > 0) || !(tau > tgo)) return out;
    const double L = std::log(1.0 - tgo / tau);
    if (!(L < 0) || !std::isfinite(L)) return out;
    const double ay0 = -(vyT - hy) / (L * tau) + gNet;
    if (std::isfinite(ay0)) out.ay0 = ay0;
    if (tgo < CROSS_RANGE_TIME) return out;
    const double D12 = tgo / L + tau;
    const double D21 = tgo - D12;
    const double E = tgo / 2.0 - D21;
    if (E == 0) return out;
    const double Dz = (-vz * D21 + z + vz * tgo) / (tgo * E);
    const double Cz = -D12 * Dz + vz / L;
    const double az = (Cz + Dz) / tau;
    if (std::isfinite(az)) out.az = std::clamp(az, -CROSS_RANGE_LIMIT, CROSS_RANGE_LIMIT);
    return out;
}

MissDecision ExtrapolateMiss(double miss, double stored) {
    MissDecision out;
    out.stored = stored;
    if (!(stored > 0)) {
        // First prediction: keep it; the rocket equation's end time stands.
        out.stored = miss;
        return out;
    }
    if (!(miss < stored)) {
        // Growing (or standing) miss: the impact point passed its best.
        out.action = MISS_CUT_NOW;
        return out;
    }
    // Time until the miss would vanish at its present rate.
    out.extrapolated = true;
    out.tgo = miss / (stored - miss);
    if (miss < stored / 2.0) {
        out.action = MISS_HOLD;
        return out;
    }
    out.stored = miss;
    return out;
}
