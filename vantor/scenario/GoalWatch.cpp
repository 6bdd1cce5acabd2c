#include "scenario/GoalWatch.h"

#include <cmath>

namespace vantor::scenario {

GoalWatch::GoalWatch(const Scenario& scenario)
    : watching_(scenario.goal.has_value()),
      afterGoalNs_(std::llround(scenario.afterGoalS * 1e9)),
      holdNs_(scenario.goal ? std::llround(scenario.goal->forS * 1e9) : 0) {}

void GoalWatch::sample(const World& world, bool goalHolds) {
    if (!watching_ || reached_) return;
    if (!goalHolds) {
        holdsSinceNs_ = -1;
        return;
    }
    if (holdsSinceNs_ < 0) holdsSinceNs_ = world.simTimeNs();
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
