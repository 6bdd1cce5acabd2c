// One live run of a scenario: its world, its modules and displays, from
// set-up to tear-down. `vantor run` (Runner.cpp) and `vantor serve`
// (serve/Cockpit.cpp) both fly a scenario through a Session, so the host's
// lifecycle is written down once, here:
//
//   set-up    world from the scenario (classes, bases, vessels, focus)
//             displays configured (refresh interval, frames)
//             load modules (dlopen, callbacks by exported name)
//             init          vpcDLLInit / InitModule          every module, scenario order
//             viewport      vpcOpenRenderViewport            every module
//             focus         vpcFocusChanged(focus, null)     every module, when there is a focus vessel
//             displays      status lines, then open each scenario display
//   each host step (step())
//             held buttons  the "pressed" event to each display button held down
//             host step     runHostStep (HostStep.h): pre-step, physics, time-step, displays
//   tear-down (also when set-up fails part way)
//             DisplaySystem::closeAll
//             vpcCloseRenderViewport         every module
//             vpcDLLExit / ExitModule        every module, reverse order
//             dlclose                        reverse order
//
// A focus change calls World::setFocus, then vpcFocusChanged(new, old) on
// every module, then re-creates the open displays for the new vessel as a
// cockpit switch does, and lets go of held buttons.
//
// The script's actions due at a time, and a person's actions, go through
// applyPilotAction between steps; the caller decides when.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "World.h"
#include "display/DisplaySystem.h"
#include "scenario/HostStep.h"
#include "scenario/PilotAction.h"
#include "scenario/Scenario.h"

namespace vantor::scenario {

class ModuleSet;

struct SessionOptions {
    display::Options displays;                        // refreshInterval is taken from the scenario
    std::optional<std::filesystem::path> modulesDir;  // default: modulesDirectory()
    // Notes of the run (a refused script action, a display not opened), one
    // line each, already printable. Without a handler they go to standard error.
    std::function<void(const std::string&)> onMessage;
};

class Session {
public:
    // Sets the run up in the order above. Throws InputError naming the
    // scenario line for what the world or the modules refuse (unknown class,
    // module, display mode ...); what was set up is torn down again.
    Session(const Scenario& scenario, const SessionOptions& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Tears the run down in the order above; the world stays readable. Once only.
    void tearDown();

    World& world() { return world_; }
    const World& world() const { return world_; }
    const Scenario& scenario() const { return scenario_; }

    // One host step: held buttons, then runHostStep. Throws RunError when
    // the physics leave a state that is not finite.
    StepInfo step();

    // Applies the script's actions due by the present sim time, in file
    // order; a refused one is reported through onMessage.
    void runDueActions();
    // Index of the next script action still to come.
    std::size_t nextAction() const { return nextAction_; }

    void changeFocus(OBJHANDLE to);
    // The named vessel's interface (the focus vessel for an empty name); null when there is none.
    VESSEL* vessel(const std::string& name);

    // Buttons held down from the page, per display slot.
    const std::map<int, int>& heldButtons() const { return held_; }
    bool paused() const { return paused_; }

    // A note of the run: made printable and handed to onMessage.
    void message(const std::string& line) const;

private:
    friend display::ActionResult applyPilotAction(Session& session, const PilotAction& action);

    class CurrentWorld {
    public:
        explicit CurrentWorld(World& world);
        ~CurrentWorld();
        CurrentWorld(const CurrentWorld&) = delete;
        CurrentWorld& operator=(const CurrentWorld&) = delete;

    private:
        World* previous_;
    };

    void openScenarioDisplays();

    const Scenario& scenario_;
    std::function<void(const std::string&)> onMessage_;
    World world_;
    CurrentWorld current_{world_};
    std::unique_ptr<ModuleSet> modules_;
    StepCallbacks callbacks_;
    bool initialised_ = false, viewportOpen_ = false;
    std::size_t nextAction_ = 0;
    std::map<int, int> held_;  // display slot -> button held down
    bool paused_ = false;
    std::map<OBJHANDLE, std::unique_ptr<VESSEL>> interfaces_;  // for vessels the host hands none out
};

// Applies one action to the session's world, modules and displays. The
// result says whether it was refused, and why.
display::ActionResult applyPilotAction(Session& session, const PilotAction& action);

// A nav action alone, on a world without a session (the autopilot's
// in-process flight tests fly the scripts this way too).
display::ActionResult applyNavAction(World& world, const PilotAction& action);

}  // namespace vantor::scenario
