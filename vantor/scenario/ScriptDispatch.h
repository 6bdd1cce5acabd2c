// Applies one timed script action, the same way for a scripted run and for
// the served cockpit.
#pragma once

#include <functional>
#include <string>

#include "VantorAPI.h"
#include "World.h"
#include "display/DisplaySystem.h"
#include "scenario/Scenario.h"

namespace vantor::scenario {

// Who owns focus changes and vessel interfaces: the caller.
struct ScriptTargets {
    std::function<void(OBJHANDLE)> changeFocus;
    // The interface of the action's vessel; null when there is none.
    std::function<VESSEL*(const ScriptAction&)> vesselOf;
};

// Runs the action; the result says whether a display refused it.
display::ActionResult applyScriptAction(World& world, const ScriptAction& action, const ScriptTargets& targets);

// Off first, then on (an attitude mode switched on replaces the active one),
// then the new target of hold altitude.
void applyNavAction(World& world, const ScriptAction& action);

}  // namespace vantor::scenario
