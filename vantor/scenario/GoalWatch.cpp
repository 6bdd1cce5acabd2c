/*
 * Turns a condition sampled step by step into one event that is never undone, then measures time
 * and propellant from it. Sampling times how long the condition holds without a break and freezes
 * the clock and each vessel's propellant; the queries compare a later world with those frozen
 * values.
 */
#include "scenario/GoalWatch.h"

#include <cmath>

#include "scenario/Runner.h"

namespace vantor::scenario {

GoalWatch::GoalWatch(const Scenario& scenario)
    : goal_(scenario.goal),
      afterGoalNs_(std::llround(scenario.afterGoalS * 1e9)),
      holdNs_(scenario.goal ? std::llround(scenario.goal->forS * 1e9) : 0) {}

void GoalWatch::sample(const World& world) {
    if (!goal_ || reached_) return;
    if (!untilHolds(*goal_, world)) {
        holdsSinceNs_ = -1;
        return;
    }
    if (holdsSinceNs_ < 0) holdsSinceNs_ = world.simTimeNs();
    // With a hold of 2 s first seen at 10 s, the goal is reached at the first sample from 12 s on;
    // a hold of 0 passes at once.
    if (world.simTimeNs() - holdsSinceNs_ < holdNs_) return;
    reached_ = true;
    reachedAtNs_ = world.simTimeNs();
    reachedAtS_ = world.simTime();
    for (OBJHANDLE vessel : world.vessels()) {
        const VesselSummary v = world.summarize(vessel);
        propellantAtGoalKg_[v.name] = v.propellantKg;
    }
}

bool GoalWatch::afterGoalOver(const World& world) const {
    return reached_ && afterGoalNs_ > 0 && world.simTimeNs() - reachedAtNs_ >= afterGoalNs_;
}

double GoalWatch::propellantAfterGoalKg(const World& world, const std::string& vessel) const {
    const auto atGoal = propellantAtGoalKg_.find(vessel);
    const OBJHANDLE handle = world.findVessel(vessel);
    if (!reached_ || atGoal == propellantAtGoalKg_.end() || handle == nullptr)
        return std::numeric_limits<double>::quiet_NaN();
    return atGoal->second - world.summarize(handle).propellantKg;
}

}  // namespace vantor::scenario
