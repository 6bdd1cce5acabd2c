// Whether a vessel can fly a hover or ballistic transfer before it commits:
// the delta-v each transfer needs against the delta-v on board, and for the
// ballistic arc whether the landing at its end can stop the fall. Pure
// functions of plain values; every one returns finite values for any finite
// input.
//
// Units: metres, seconds, kilograms, newtons; delta-v in m/s.
#pragma once

#include "surface/BallisticTransfer.h"

// Phase (progState) of a hover or ballistic transfer declined before it
// took off: the vessel cannot fly it, and the page says why.
constexpr int TRANSFER_DECLINED = -1;

// Why a transfer is declined.
enum TransferDecline {
    DECLINE_NONE = 0,
    DECLINE_PROPELLANT = 1,  // the delta-v needed is more than on board
    DECLINE_THRUST = 2       // the engines cannot hover, or cannot stop the fall at the end of the arc
};

// Delta-v on board: exhaust velocity isp times ln(m / (m - propellant)); 0
// when the figures give none.
double DeltaVOnBoard(double m, double propellant, double isp);

struct TransferReach {
    TransferDecline decline = DECLINE_NONE;
    double needDv = 0;  // m/s, with the losses of the transfer
    double haveDv = 0;  // m/s
    // Ballistic only: share of the thrust beyond the weight that stopping the
    // fall at the end of the arc takes (DECLINE_THRUST above a limit).
    double brakingShare = 0;
};

// Hover transfer over the ground distance D in local gravity g, on engines
// of thrust F with exhaust velocity isp, for a vessel of mass m carrying
// `propellant`. The delta-v comes from flying the hover transfer's own laws
// along a straight line, one step a second as the program does, with the
// climb and the descent at either end; `fullTilt` flies the full-tilt
// profile instead of the standard one.
TransferReach HoverTransferReach(double D, double g, double F, double m, double propellant, double isp,
                                 bool fullTilt = false);

// Ballistic transfer along `plan` (PlanBallistic) on a body of radius R and
// gravitational parameter mu: the boost on thrust boostF, the landing at the
// end on thrust landingF, for a vessel of mass m carrying `propellant` with
// exhaust velocity isp.
TransferReach BallisticTransferReach(const BallisticPlan& plan, double R, double mu, double boostF, double landingF,
                                     double m, double propellant, double isp);
