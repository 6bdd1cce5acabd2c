/*
 * Carries out one script action by sending it to the display system, the world or a vessel,
 * according to its kind. Focus changes and vessel lookups go through the caller's ScriptTargets,
 * so the caller keeps its own bookkeeping in step. Kinds that go to the display system return its
 * answer; the others return the result as it was first built.
 */
#include "scenario/ScriptDispatch.h"

#include "NavModes.h"

namespace vantor::scenario {

display::ActionResult applyScriptAction(World& world, const ScriptAction& a, const ScriptTargets& targets) {
    auto& displays = display::DisplaySystem::instance();
    display::ActionResult result;
    switch (a.kind) {
        case ScriptAction::Kind::Keys:
            result = displays.keys(a.slot, a.scanCodes);
            break;
        case ScriptAction::Kind::Button:
            result = displays.button(a.slot, a.button);
            break;
        case ScriptAction::Kind::Input:
            result = displays.input(a.text);
            break;
        case ScriptAction::Kind::Command:
            result = displays.command(a.text);
            break;
        case ScriptAction::Kind::Dialog:
            result = displays.dialog(a.dialogKind, a.controlId, a.text);
            break;
        case ScriptAction::Kind::View:
            result = displays.view(a.cockpit);
            break;
        case ScriptAction::Kind::Warp:
            world.setTimeAcceleration(a.warp);
            break;
        case ScriptAction::Kind::Focus:
            targets.changeFocus(world.findVessel(a.text));
            break;
        case ScriptAction::Kind::Throttle:
            // A null from vesselOf skips the action without a report; the same holds for Rot and
            // Lin.
            if (VESSEL* v = targets.vesselOf(a)) v->SetThrusterGroupLevel(static_cast<THGROUP_TYPE>(a.group), a.level);
            break;
        case ScriptAction::Kind::Rot:
            if (VESSEL* v = targets.vesselOf(a)) v->SetAttitudeRotLevel(a.levels);
            break;
        case ScriptAction::Kind::Lin:
            if (VESSEL* v = targets.vesselOf(a)) v->SetAttitudeLinLevel(a.levels);
            break;
        case ScriptAction::Kind::Nav:
            applyNavAction(world, a);
            break;
    }
    return result;
}

void applyNavAction(World& world, const ScriptAction& a) {
    Vessel* v = world.state().vessel(a.vessel);
    if (!v) return;
    // Each mode owns the bit of its number: mode 3 is tested with 1u << 3 = 8. A mode set in both
    // masks is switched off and then on, so navOn has the last word.
    for (int mode = NAVMODE_KILLROT; mode <= NAVMODE_HOLDALT; ++mode)
        if (a.navOff & (1u << mode)) deactivateNavmode(*v, mode);
    for (int mode = NAVMODE_KILLROT; mode <= NAVMODE_HOLDALT; ++mode)
        if (a.navOn & (1u << mode)) activateNavmode(*v, mode);
    // Tests whether a target was given, not its value, so an altitude of 0 is still set.
    if (a.holdAltitudeM) setHoldAltitude(*v, *a.holdAltitudeM);
}

}  // namespace vantor::scenario
