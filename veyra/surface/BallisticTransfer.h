// Pieces of the ballistic transfer: the plan of the boost onto a coasting
// arc whose impact point is the destination, the in-plane thrust direction
// and the cross-range steering of the boost, and the cut-off from the
// predicted miss. Every piece returns finite values for any finite input.
//
// Units: metres, seconds, radians; accelerations in m/s^2.
#pragma once

// Phases (progState) and boost sub-phases (digitPos).
enum { BALLISTIC_PLAN = 0, BALLISTIC_TURN = 1, BALLISTIC_BOOST = 2, BALLISTIC_COAST = 3 };
enum { BOOST_RISE = 1, BOOST_GUIDED = 2, BOOST_FINAL = 3 };

// The plan made at liftoff.
struct BallisticPlan {
    // Minimum-energy arc from 80 km above the surface over the whole distance.
    double theta = 0;  // half the central angle, rad
    double speed = 0;  // m/s
    double gamma = 0;  // flight-path angle, rad
    double accel = 0;  // mean thrust acceleration of the boost, m/s^2
    // Boost geometry: thrust components along and against gravity, the
    // times to build the speed's components and the distances covered.
    // `boostRoot` is false when the thrust cannot climb at gamma (no real
    // root, or a root that does not move the vessel forward): s1 = s2 = 0.
    bool boostRoot = false;
    double ax = 0, ay = 0, t1 = 0, t2 = 0;
    double s1 = 0;  // downrange, m
    double s2 = 0;  // height, m
    // Arc from the end of the boost: the boost targets.
    double thetaPrime = 0;
    double speedPrime = 0;  // params[1]
    double gammaPrime = 0;  // params[2]
};

// Plan for the central angle c (rad) and distance D (m) to the destination,
// a body of radius R and gravitational parameter mu, boost thrust F (N),
// mass m (kg) and exhaust velocity isp (m/s).
BallisticPlan PlanBallistic(double c, double D, double R, double mu, double F, double m, double isp);

// Flight-path angle of the minimum-energy arc over the half angle theta,
// with q = 2 sin(theta) / (1 + sin(theta)).
double MinimumEnergyGamma(double theta, double q);

// In-plane thrust of the boost.
struct BoostThrust {
    double ax = 0;      // along the track, m/s^2
    double ay = 0;      // up, m/s^2
    double pitch = 0;   // elevation of the thrust direction, rad
    bool root = false;  // false: the thrust cannot follow the velocity still to gain
};

// Thrust acceleration A, its cross-range part az, the target velocity
// components (vxT along the track, vyT up), the present ones (vx, hy), the
// net gravity gNet (gravity less the centrifugal term) and the vertical
// acceleration ay0 to use when there is no solution. The thrust less gravity
// points along the velocity still to gain; once the climb rate is reached the
// thrust only holds the height and pushes along the track.
BoostThrust BoostInPlane(double A, double az, double vxT, double vyT, double vx, double hy, double gNet, double ay0);

// Explicit steering terms for the time-to-go tgo and the burn's time
// constant tau: the cross-range acceleration that nulls the plane offset z
// and its rate vz (0 below 10 s to go, limited to 1 m/s^2), and the vertical
// acceleration ay0 that reaches the climb rate vyT from hy.
struct BoostTerms {
    double az = 0;
    double ay0 = 0;
};
BoostTerms BoostExplicitTerms(double tgo, double tau, double z, double vz, double vyT, double hy, double gNet);

// Cut-off from the predicted miss distance of the impact point. `stored` is
// the miss kept from an earlier step (0: none yet).
enum MissAction {
    MISS_CUT_NOW,  // the miss stopped shrinking: end the burn now
    MISS_HOLD,     // the miss halved within a step: new end time, nothing more this step
    MISS_GO_ON     // new end time (when extrapolated) and stored miss; steer on
};
struct MissDecision {
    MissAction action = MISS_GO_ON;
    bool extrapolated = false;  // tgo is the time until the miss vanishes at its present rate
    double tgo = 0;
    double stored = 0;
};
MissDecision ExtrapolateMiss(double miss, double stored);
