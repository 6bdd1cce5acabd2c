// Flies a flight scenario of tests/flight in this process with the linked
// VeyraMFD, step by step, the way `vantor run` flies it (the scenario's
// script, the host step, its until conditions and max_time), so that a test
// can watch the autopilot record between steps and press keys when a
// program reaches a phase. At the end the scenario's own expectations judge
// the flight.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HostSteps.h"
#include "RegistryReset.h"
#include "World.h"
#include "display/DisplaySystem.h"
#include "frame/Registry.h"
#include "programs/AutopilotRecord.h"
#include "scenario/GoalWatch.h"
#include "scenario/PassWatch.h"
#include "scenario/PilotAction.h"
#include "scenario/Runner.h"
#include "scenario/Scenario.h"
#include "scenario/Session.h"

class ScenarioFlight {
public:
    // tests/flight/NAME.yaml. With afterGoalS > 0 the flight goes on until
    // that long past the scenario's run.goal, and at least to its max_time,
    // instead of stopping at its until conditions.
    explicit ScenarioFlight(const std::string& name, double afterGoalS = 0)
        : scenario_(vantor::scenario::loadScenario(std::string(VANTOR_TEST_DATA_DIR) + "/flight/" + name + ".yaml")) {
        scenarioEndS_ = scenario_.maxTimeS;
        if (afterGoalS > 0) {
            scenario_.until.clear();
            scenario_.afterGoalS = afterGoalS;
            scenario_.maxTimeS += afterGoalS;
        }
        vantor::World::setCurrent(&world_);
        vantor::scenario::setUpWorld(scenario_, world_);
        ForgetRegistry(true);
        auto& displays = vantor::display::DisplaySystem::instance();
        displays.reset();
        vantor::display::Options options;
        options.refreshInterval = scenario_.refreshS;
        options.draw = false;
        displays.configure(options);
        vpcDLLInit(nullptr);
        vpcOpenRenderViewport(nullptr, 1280, 800, false);
        if (world_.focus() != nullptr) vpcFocusChanged(world_.focus(), nullptr);
        for (const auto& d : scenario_.displays) displays.open(d.slot, d.mode);
        passes_ = std::make_unique<vantor::scenario::PassWatch>(scenario_);
        goal_ = std::make_unique<vantor::scenario::GoalWatch>(scenario_);
        passes_->sample(world_);
        untilSinceNs_.assign(scenario_.until.size(), -1);
    }
    ~ScenarioFlight() {
        auto& displays = vantor::display::DisplaySystem::instance();
        displays.closeAll();
        vpcCloseRenderViewport();
        vpcDLLExit(nullptr);
        displays.reset();
        vantor::World::setCurrent(nullptr);
    }
    ScenarioFlight(const ScenarioFlight&) = delete;
    ScenarioFlight& operator=(const ScenarioFlight&) = delete;

    // One step of the run: the due script actions, then the host step. False
    // once the run is over (an until condition, the goal's after_goal, or
    // max_time).
    bool Step() {
        if (over_) return false;
        while (next_ < scenario_.script.size() && scenario_.script[next_].atNs <= world_.simTimeNs())
            Apply(scenario_.script[next_++].action);
        HostStep(world_);
        passes_->sample(world_);
        goal_->sample(world_);
        over_ = world_.simTime() >= scenario_.maxTimeS - 1e-9 || UntilHolds() ||
                (goal_->afterGoalOver(world_) && world_.simTime() >= scenarioEndS_ - 1e-9);
        return !over_;
    }

    // Flies to the end, calling `watch` after every step.
    void FlyToEnd(const std::function<void()>& watch = nullptr) {
        while (Step()) {
            if (watch) watch();
        }
    }

    // The record the left display shows.
    AutopilotRecord* Record() const { return CurrentRecord(); }
    double Now() const { return world_.simTime(); }
    vantor::World& World() { return world_; }

    // A key of the left display, or one of its buttons (0 ... 11).
    void Key(int key) { vantor::display::DisplaySystem::instance().keys(0, {key}); }
    void Button(int button) { vantor::display::DisplaySystem::instance().button(0, button); }
    bool Shows(const std::string& text) const { return vantor::display::DisplaySystem::instance().shows(0, text); }

    // The scenario's expectations, judged now; each failure is reported.
    void ExpectAllHold(const std::string& context) const {
        for (const auto& r : vantor::scenario::evaluateExpectations(scenario_, world_, passes_.get(), goal_.get()))
            EXPECT_TRUE(r.passed) << context << ": " << r.text << " (measured " << r.value << ")";
    }
    // Propellant the vessel spent since the run's goal, kg (NaN: not reached).
    double PropellantAfterGoalKg(const std::string& vessel) const {
        return goal_->propellantAfterGoalKg(world_, vessel);
    }
    bool GoalReached() const { return goal_->reached(); }

private:
    // The script actions the VeyraMFD flight checks use, applied to this
    // process's world and the linked module (`vantor run` applies them
    // through its Session, which loads the modules itself).
    void Apply(const vantor::scenario::PilotAction& a) {
        using K = vantor::scenario::PilotAction::Kind;
        auto& displays = vantor::display::DisplaySystem::instance();
        switch (a.kind) {
            case K::Keys:
                displays.keys(a.slot, a.scanCodes);
                return;
            case K::Button:
                if (a.event != vantor::scenario::ButtonEvent::Release) displays.button(a.slot, a.button);
                return;
            case K::Mode:
                displays.close(a.slot);  // refused when the slot is empty, as it may be
                displays.open(a.slot, a.text);
                return;
            case K::Close:
                displays.close(a.slot);
                return;
            case K::Warp:
                world_.setTimeAcceleration(a.warp);
                return;
            case K::Focus: {
                const OBJHANDLE to = world_.findVessel(a.text);
                const OBJHANDLE from = world_.focus();
                if (!to || to == from) return;
                world_.setFocus(to);
                vpcFocusChanged(to, from);
                displays.reopenForFocus();
                return;
            }
            case K::Nav: {
                const auto result = vantor::scenario::applyNavAction(world_, a);
                EXPECT_TRUE(result.ok) << a.describe() << ": " << result.message;
                return;
            }
            default:
                ADD_FAILURE() << "script action not flown in-process: " << a.describe();
        }
    }

    bool UntilHolds() {
        for (std::size_t i = 0; i < scenario_.until.size(); ++i) {
            const auto& u = scenario_.until[i];
            if (!vantor::scenario::untilHolds(u, world_)) {
                untilSinceNs_[i] = -1;
                continue;
            }
            if (untilSinceNs_[i] < 0) untilSinceNs_[i] = world_.simTimeNs();
            if (world_.simTimeNs() - untilSinceNs_[i] >= std::llround(u.forS * 1e9)) return true;
        }
        return false;
    }

    vantor::scenario::Scenario scenario_;
    vantor::World world_;
    std::unique_ptr<vantor::scenario::PassWatch> passes_;
    std::unique_ptr<vantor::scenario::GoalWatch> goal_;
    std::vector<int64_t> untilSinceNs_;
    std::size_t next_ = 0;
    double scenarioEndS_ = 0;
    bool over_ = false;
};
