// Whether a vessel can fly a hover or ballistic transfer before it commits.
#include "surface/TransferReach.h"

#include <algorithm>
#include <cmath>

#include "surface/HoverTransfer.h"

namespace {

// Hover transfer: the climb to the hover height and the descent over the
// pad take about this long at the weight, s.
constexpr double HOVER_END_TIME = 120.0;
// The straight-line flight stops when this close to the destination at this
// speed, m and m/s; it gives up after HOVER_MAX_TIME.
constexpr double HOVER_ARRIVED = 1.0;
constexpr double HOVER_ARRIVED_SPEED = 0.5;
constexpr double HOVER_MAX_TIME = 20000.0;  // s
// No margin is added: the estimate lies a few per cent above what the
// transfer takes (hover transfers of 1-400 km flown on six bodies with both
// landing classes took 96-100 % of it).

// Ballistic transfer: delta-v of the boost and the landing beyond the boost
// speed and the speed at the ground, as a fraction of those speeds:
// LOSS_BASE plus LOSS_PER_WEIGHT times the weight over the boost thrust at
// liftoff (gravity losses of the boost, the braking from a steep arc and the
// hover over the pad). Fitted to hops of 400-1,900 km on six bodies with
// both landing classes: 513 of the 516 hops that landed took less.
constexpr double LOSS_BASE = 0.3;
constexpr double LOSS_PER_WEIGHT = 1.0;
// Long arcs lose less: a larger share of their delta-v is speed along the
// ground, and the fall at their end is a smaller part of it. The loss above
// holds up to a central angle of LONG_ARC_START and falls linearly to
// LONG_ARC_LOSS_SHARE of it at LONG_ARC_END and beyond. Refitted on 163
// landed hops of 400-1,500 km on five bodies with both landing classes: the
// loss flown was at most 0.92 of the model's below 0.35 rad, 0.78 up to
// 0.5 rad and 0.61 beyond; so 1,488 km on Io at a thrust of 3.3 times the
// weight (estimate 4.83 km/s before, flown 3.72) is no longer declined.
constexpr double LONG_ARC_START = 0.35;  // rad
constexpr double LONG_ARC_END = 0.55;    // rad
constexpr double LONG_ARC_LOSS_SHARE = 0.75;
// Stopping the fall from the top of the arc at a constant deceleration may
// take at most this share of the landing engine's thrust beyond the weight:
// the landing starts braking well below the top (at about 40 % of its
// height), and it also has the horizontal speed to kill.
constexpr double BRAKING_SHARE_LIMIT = 0.35;

bool Positive(double a) { return a > 0 && std::isfinite(a); }

}  // namespace

double DeltaVOnBoard(double m, double propellant, double isp) {
    if (!Positive(m) || !Positive(propellant) || !Positive(isp) || !(propellant < m)) return 0.0;
    return isp * std::log(m / (m - propellant));
}

TransferReach HoverTransferReach(double D, double g, double F, double m, double propellant, double isp, bool fullTilt) {
    TransferReach reach;
    reach.haveDv = DeltaVOnBoard(m, propellant, isp);
    if (!Positive(F) || !Positive(m) || !(F / m > g)) {
        reach.decline = DECLINE_THRUST;
        return reach;
    }
    // The transfer's downrange laws along a straight line at the hover
    // height: x negative before the destination, v towards it.
    double x = -std::max(0.0, D), v = 0, mass = m, dv = 0;
    bool braking = false;
    for (double t = 0; t < HOVER_MAX_TIME; t += 1.0) {
        const double distance = std::fabs(x);
        if (distance < HOVER_ARRIVED && std::fabs(v) < HOVER_ARRIVED_SPEED) break;
        // The height hold takes the weight first; the engine's limit leaves
        // the rest for the ground.
        const double amax = F / mass;
        if (!(amax > g)) {
            reach.decline = DECLINE_THRUST;
            return reach;
        }
        const double sideMax = fullTilt ? HoverFullTiltSide(amax, g, 0.0) : std::sqrt(amax * amax - g * g);
        double ax = 0;
        if (!braking && fullTilt) {
            ax = sideMax;
            if (HoverFullTiltStartBraking(x, v, sideMax)) braking = true;
        } else if (!braking) {
            const double alpha = HoverTiltLimit(distance);
            ax = HoverAccelerateAccel(distance, std::fabs(v), g, alpha);
            if (HoverStartBraking(distance, std::fabs(v), g, alpha, x, v)) braking = true;
        }
        if (braking) ax = fullTilt ? HoverFullTiltBrakeAccel(x, v) : HoverBrakeAccel(x, v);
        ax = std::clamp(ax, -sideMax, sideMax);
        const double a = std::sqrt(ax * ax + g * g);
        v += ax;
        x += v;
        dv += a;
        mass -= Positive(isp) ? mass * (1.0 - std::exp(-a / isp)) : 0.0;
        if (dv > 2.0 * reach.haveDv + 1.0) break;  // far beyond the tank: no need to fly on
    }
    reach.needDv = dv + HOVER_END_TIME * g;
    if (reach.needDv > reach.haveDv) reach.decline = DECLINE_PROPELLANT;
    return reach;
}

TransferReach BallisticTransferReach(const BallisticPlan& plan, double R, double mu, double boostF, double landingF,
                                     double m, double propellant, double isp) {
    TransferReach reach;
    reach.haveDv = DeltaVOnBoard(m, propellant, isp);
    if (!Positive(R) || !Positive(mu) || !Positive(boostF) || !Positive(landingF) || !Positive(m) || !Positive(isp)) {
        reach.decline = DECLINE_THRUST;
        return reach;
    }
    const double g0 = mu / (R * R);
    // The boost to the arc's speed, and the speed at the ground at its end
    // (the arc starts s2 above the ground and ends on it).
    const double v = std::max(0.0, plan.speedPrime);
    const double r0 = R + std::max(0.0, plan.s2);
    const double arrival = std::sqrt(std::max(0.0, v * v + 2.0 * mu * (1.0 / R - 1.0 / r0)));
    const double c = 2.0 * std::max(0.0, plan.theta);
    const double longArc = std::clamp((c - LONG_ARC_START) / (LONG_ARC_END - LONG_ARC_START), 0.0, 1.0);
    const double loss = (LOSS_BASE + LOSS_PER_WEIGHT * g0 * m / boostF) * (1.0 - (1.0 - LONG_ARC_LOSS_SHARE) * longArc);
    reach.needDv = (v + arrival) * (1.0 + loss);

    // Top of the arc from its start (radius r0, speed v, flight-path angle
    // gamma'): an open arc has no top, and there is then no fall to stop.
    const double h = r0 * v * std::cos(plan.gammaPrime);
    const double energy = v * v / 2.0 - mu / r0;
    double share = 0;
    const double e = std::sqrt(std::max(0.0, 1.0 + 2.0 * energy * h * h / (mu * mu)));
    if (energy < 0 && e < 1.0) {
        const double top = h * h / mu / (1.0 - e) - R;
        // After the boost the vessel is lighter by the boost's propellant.
        const double landingMass = m * std::exp(-v / isp);
        const double spare = landingF / landingMass - g0;
        const double fall = arrival * std::sin(std::max(0.0, plan.gammaPrime));
        share = top > 0 && spare > 0 ? fall * fall / (2.0 * top) / spare : HUGE_VAL;
    }
    reach.brakingShare = std::isfinite(share) ? share : 1e9;
    if (reach.brakingShare > BRAKING_SHARE_LIMIT) {
        reach.decline = DECLINE_THRUST;
    } else if (reach.needDv > reach.haveDv) {
        reach.decline = DECLINE_PROPELLANT;
    }
    return reach;
}
