// Whether a hover or ballistic transfer is within the vessel: the delta-v
// estimates against transfers flown in the flight checks, and the declines
// of hops that ran dry or fell into the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "surface/BallisticTransfer.h"
#include "surface/TransferReach.h"

namespace {

constexpr double kG = 6.67259e-11;
struct Body {
    const char* name;
    double radius;  // m
    double mu;      // m^3/s^2
    double g() const { return mu / (radius * radius); }
};
const Body kMoon = {"Moon", 1737400, kG * 7.3477e22};
const Body kMercury = {"Mercury", 2439400, 2.203186855e13};
const Body kIo = {"Io", 1821490, 5.959916e12};

// The landing classes of data/vessels, full: 17 t with 11 t of propellant,
// exhaust velocity 4400 m/s (4.58 km/s on board); 83 kN on the hover engines
// of the hover-lander and on the tail-sitter's main engine.
constexpr double kMass = 17000, kPropellant = 11000, kIsp = 4400, kThrust = 83000;

TransferReach Ballistic(const Body& b, double distance, double boostF, double propellant = kPropellant) {
    const BallisticPlan plan = PlanBallistic(distance / b.radius, distance, b.radius, b.mu, boostF, kMass, kIsp);
    return BallisticTransferReach(plan, b.radius, b.mu, boostF, kThrust, kMass, propellant, kIsp);
}

TEST(TransferReach, DeltaVOnBoard) {
    // 4400 ln(17 / 6) = 4582.4 m/s, the 4.58 km/s of the vessel files.
    EXPECT_NEAR(DeltaVOnBoard(kMass, kPropellant, kIsp), 4400 * std::log(17.0 / 6.0), 1e-9);
    // No propellant, an empty or negative mass, a tank heavier than the
    // vessel, no exhaust velocity: nothing on board.
    EXPECT_EQ(DeltaVOnBoard(kMass, 0, kIsp), 0);
    EXPECT_EQ(DeltaVOnBoard(0, 0, kIsp), 0);
    EXPECT_EQ(DeltaVOnBoard(-1, 10, kIsp), 0);
    EXPECT_EQ(DeltaVOnBoard(kMass, kMass, kIsp), 0);
    EXPECT_EQ(DeltaVOnBoard(kMass, kPropellant, 0), 0);
    EXPECT_EQ(DeltaVOnBoard(kMass, kPropellant, NAN), 0);
}

// The estimates of transfers the flight checks fly: never below what the
// flight took (a hop accepted on a low estimate runs dry), and not far above
// it (a high one declines hops the vessel can fly). The flown figures are the
// delta-v of tests/flight/veyra_transfer_{hover_lander,ballistic,
// ballistic_tail_sitter,ballistic_long_io,full_tilt}.yaml.
TEST(TransferReach, EstimatesLieJustAboveTheTransfersFlown) {
    struct Case {
        const char* name;
        TransferReach reach;
        double flownDv;  // m/s
        double ceiling;  // the estimate's largest ratio to the flown delta-v
    };
    const std::vector<Case> cases = {
        // A 3 km hop is mostly the climb and the descent, which the estimate
        // takes at a round two minutes at the weight.
        {"hover 3 km, Moon", HoverTransferReach(3040.9, kMoon.g(), kThrust, kMass, kPropellant, kIsp), 539.0, 1.15},
        // Full tilt over 250 km of Mercury: the estimate ignores the lift
        // of the curved path at speed (up to a sixth of the weight), which
        // about pays for the height hold's corrections.
        {"hover at full tilt 250 km, Mercury",
         HoverTransferReach(250e3, kMercury.g(), kThrust, kMass, kPropellant, kIsp, true), 3306.0, 1.05},
        // The ballistic losses are fitted to cover nearly every hop flown.
        {"ballistic 600 km, Moon, main engine 60 kN", Ballistic(kMoon, 600081.9, 60000), 2538.7, 1.3},
        {"ballistic 600 km, Moon, tail-sitter", Ballistic(kMoon, 600081.9, kThrust), 2434.2, 1.3},
        // A long arc: the loss shrinks with the central angle (0.82 rad).
        {"ballistic 1,488 km, Io, main engine 60 kN", Ballistic(kIo, 1488293.3, 60000), 3719.7, 1.2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.reach.decline, DECLINE_NONE) << c.name;
        EXPECT_GE(c.reach.needDv, c.flownDv) << c.name;
        EXPECT_LE(c.reach.needDv, c.ceiling * c.flownDv) << c.name;
        EXPECT_NEAR(c.reach.haveDv, DeltaVOnBoard(kMass, kPropellant, kIsp), 1e-9) << c.name;
    }
}

TEST(TransferReach, HoverNeedGrowsWithDistanceAndGravity) {
    double last = 0;
    for (double D : {0.0, 1e3, 10e3, 100e3, 300e3}) {
        const TransferReach r = HoverTransferReach(D, kMoon.g(), kThrust, kMass, kPropellant, kIsp);
        EXPECT_GT(r.needDv, last) << D;
        last = r.needDv;
    }
    const double moon = HoverTransferReach(100e3, kMoon.g(), kThrust, kMass, kPropellant, kIsp).needDv;
    const double io = HoverTransferReach(100e3, kIo.g(), kThrust, kMass, kPropellant, kIsp).needDv;
    EXPECT_GT(io, moon);
}

// Hops that ran dry or fell into the ground in dispersed campaigns are
// declined with the reason; their neighbours that landed are not.
TEST(TransferReach, Declines) {
    struct Case {
        const char* name;
        TransferReach reach;
        TransferDecline decline;
    };
    const double mercuryG = kMercury.g();
    const std::vector<Case> cases = {
        // Hovering on Mercury: 180 km landed with 3 % to spare, 220 km and
        // more ran dry over the way.
        {"hover 180 km, Mercury", HoverTransferReach(180e3, mercuryG, kThrust, kMass, kPropellant, kIsp), DECLINE_NONE},
        {"hover 220 km, Mercury", HoverTransferReach(220e3, mercuryG, kThrust, kMass, kPropellant, kIsp),
         DECLINE_PROPELLANT},
        {"hover 380 km, Mercury", HoverTransferReach(380e3, mercuryG, kThrust, kMass, kPropellant, kIsp),
         DECLINE_PROPELLANT},
        // At full tilt: 250-440 km landed with 1.5 % to spare over the
        // estimate; 500 km needs some 4.64 km/s.
        {"hover at full tilt 440 km, Mercury",
         HoverTransferReach(440e3, mercuryG, kThrust, kMass, kPropellant, kIsp, true), DECLINE_NONE},
        {"hover at full tilt 500 km, Mercury",
         HoverTransferReach(500e3, mercuryG, kThrust, kMass, kPropellant, kIsp, true), DECLINE_PROPELLANT},
        {"hover 1 km, Moon, nearly empty", HoverTransferReach(1e3, kMoon.g(), kThrust, kMass, 100, kIsp),
         DECLINE_PROPELLANT},
        // Engines weaker than the weight cannot hover at all.
        {"hover, thrust below the weight", HoverTransferReach(1e3, kMoon.g(), 20000, kMass, kPropellant, kIsp),
         DECLINE_THRUST},
        {"hover, no engine", HoverTransferReach(1e3, kMoon.g(), 0, kMass, kPropellant, kIsp), DECLINE_THRUST},
        // Ballistic on Mercury at 1.3 times the weight: the arc comes down
        // faster than the landing engine can stop it, short or long.
        {"ballistic 450 km, Mercury", Ballistic(kMercury, 450e3, kThrust), DECLINE_THRUST},
        {"ballistic 1,600 km, Mercury", Ballistic(kMercury, 1600e3, kThrust), DECLINE_THRUST},
        // The Moon and Io with a full tank, and the Moon nearly empty.
        {"ballistic 1,200 km, Moon", Ballistic(kMoon, 1200e3, kThrust), DECLINE_NONE},
        {"ballistic 1,200 km, Io, main engine 60 kN", Ballistic(kIo, 1200e3, 60000), DECLINE_NONE},
        {"ballistic 600 km, Moon, 3 t of propellant", Ballistic(kMoon, 600e3, kThrust, 3000), DECLINE_PROPELLANT},
        {"ballistic, no landing engine",
         BallisticTransferReach(PlanBallistic(0.3, 0.3 * kMoon.radius, kMoon.radius, kMoon.mu, kThrust, kMass, kIsp),
                                kMoon.radius, kMoon.mu, kThrust, 0, kMass, kPropellant, kIsp),
         DECLINE_THRUST},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.reach.decline, c.decline) << c.name;
        EXPECT_TRUE(std::isfinite(c.reach.needDv)) << c.name;
        EXPECT_TRUE(std::isfinite(c.reach.brakingShare)) << c.name;
        if (c.decline == DECLINE_PROPELLANT) {
            EXPECT_GT(c.reach.needDv, c.reach.haveDv) << c.name;
        }
        if (c.decline == DECLINE_NONE) {
            EXPECT_LE(c.reach.needDv, c.reach.haveDv) << c.name;
        }
    }
}

}  // namespace
