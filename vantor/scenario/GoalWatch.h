// When a run reached its goal (`run.goal`), and what the vessels spent after
// it: a program that has done its work should leave the vessel quiet, which
// the state at the end of the run shows only as a sum since the start.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "scenario/Scenario.h"
#include "world/World.h"

namespace vantor::scenario {

class GoalWatch {
public:
    explicit GoalWatch(const Scenario& scenario);

    // After each host step. The goal is reached at the first step by which
    // its condition has held for its `for:` seconds without a break (at once
    // without one); the propellant of every vessel is taken then. The
    // condition is asked only until then, not on the steps flown after it.
    void sample(const World& world);

    bool reached() const { return reached_; }
    // Sim time the goal was reached, s; NaN before.
    double reachedAtS() const { return reachedAtS_; }
    // The run has flown its run.after_goal seconds past the goal.
    bool afterGoalOver(const World& world) const;
    // Propellant the vessel spent since the goal was reached, kg; NaN when
    // it was not reached or the vessel is unknown.
    double propellantAfterGoalKg(const World& world, const std::string& vessel) const;

private:
    std::optional<UntilCondition> goal_;
    int64_t afterGoalNs_ = 0;  // 0: the goal does not end the run
    int64_t holdNs_ = 0;       // the goal's for:
    int64_t holdsSinceNs_ = -1;
    bool reached_ = false;
    int64_t reachedAtNs_ = 0;
    double reachedAtS_ = std::numeric_limits<double>::quiet_NaN();
    std::map<std::string, double> propellantAtGoalKg_;
};

}  // namespace vantor::scenario
