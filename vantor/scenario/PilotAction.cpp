/*
 * Carries out a pilot's actions on a running session and puts them into words. One switch sends
 * each action to the displays, the world, a vessel or the session, and the result says whether it
 * was taken or why it was refused. Held buttons live in the session by display slot: a press with
 * hold records one, and a release, a mode change or a close forgets it. Small helpers turn key and
 * thruster group names into codes, with an empty optional for unknown ones.
 */
#include "scenario/PilotAction.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "NavModes.h"
#include "WorldState.h"
#include "display/DisplayState.h"
#include "scenario/Session.h"

namespace vantor::scenario {

namespace {

using display::ActionResult;

std::string number(double value) {
    char buffer[64];
    // %g drops trailing zeros, so 10.0 reads "10", where std::to_string would give "10.000000".
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

std::string vesselName(const std::string& vessel) { return vessel.empty() ? "focus vessel" : vessel; }

ActionResult noVessel(const std::string& name) {
    return ActionResult::refused(name.empty() ? "no focus vessel" : "no vessel \"" + name + "\"");
}

}  // namespace

// Off first, then the flipped ones, then on (an attitude mode switched on
// replaces the active one), then the new target of hold altitude.
ActionResult applyNavAction(World& world, const PilotAction& a) {
    const OBJHANDLE handle = a.vessel.empty() ? world.focus() : world.findVessel(a.vessel);
    // An unknown name, a missing focus and a handle with no vessel behind it all end in the same
    // refusal, before any mode is touched.
    Vessel* v = handle ? world.state().asVessel(handle) : nullptr;
    if (!v) return noVessel(a.vessel);
    // A mode's number is its bit position in the three masks, so mode 3 is tested with 8.
    for (int mode = NAVMODE_KILLROT; mode <= NAVMODE_HOLDALT; ++mode)
        if (a.navOff & (1u << mode)) deactivateNavmode(*v, mode);
    for (int mode = NAVMODE_KILLROT; mode <= NAVMODE_HOLDALT; ++mode) {
        if (!(a.navToggle & (1u << mode))) continue;
        // Reads the state left by the loop above, so a mode in both masks is first switched off
        // and then activated here.
        if (navmodeActive(*v, mode))
            deactivateNavmode(*v, mode);
        else
            activateNavmode(*v, mode);
    }
    for (int mode = NAVMODE_KILLROT; mode <= NAVMODE_HOLDALT; ++mode)
        if (a.navOn & (1u << mode)) activateNavmode(*v, mode);
    if (a.holdAltitudeM) setHoldAltitude(*v, *a.holdAltitudeM);
    return {};
}

std::string PilotAction::describe() const {
    switch (kind) {
        case Kind::Keys:
            return "mfd " + display::slotName(slot) + " keys";
        case Kind::Button:
            return "mfd " + display::slotName(slot) + " button " + std::to_string(button);
        case Kind::Mode:
            return "mfd " + display::slotName(slot) + " mode " + text;
        case Kind::Close:
            return "mfd " + display::slotName(slot) + " close";
        case Kind::Input:
            return "input";
        case Kind::InputCancel:
            return "input cancel";
        case Kind::Command:
            return "command " + text;
        case Kind::Dialog:
            return "dialog " + dialogKind + " " + std::to_string(controlId);
        case Kind::View:
            return flag ? "view cockpit" : "view external";
        case Kind::Focus:
            return "focus " + text;
        case Kind::Warp:
            return "warp " + number(warp);
        case Kind::Pause:
            return flag ? "pause" : "run";
        case Kind::Throttle:
            return vesselName(vessel) + " throttle";
        case Kind::Rot:
            return vesselName(vessel) + " rot";
        case Kind::Lin:
            return vesselName(vessel) + " lin";
        case Kind::Nav:
            return vesselName(vessel) + " nav";
    }
    // With no default case, a compiler can warn about an enumerator left out; this serves a value
    // that matches no case.
    return "action";
}

std::optional<int> keyCode(const std::string& nameOrNumber) {
    const auto code = display::scanCodeFromName(nameOrNumber);
    // Only 1 to 255 pass: 0 and 256 give an empty result, as does an unknown name.
    if (!code || *code < 1 || *code > 0xFF) return std::nullopt;
    return code;
}

std::optional<int> throttleGroupByName(const std::string& name) {
    if (name == "main") return THGROUP_MAIN;
    if (name == "retro") return THGROUP_RETRO;
    if (name == "hover") return THGROUP_HOVER;
    return std::nullopt;
}

bool isDialogKind(const std::string& kind) {
    return std::find(std::begin(kDialogKinds), std::end(kDialogKinds), kind) != std::end(kDialogKinds);
}

ActionResult applyPilotAction(Session& session, const PilotAction& a) {
    auto& displays = display::DisplaySystem::instance();
    World& world = session.world();
    using K = PilotAction::Kind;
    switch (a.kind) {
        case K::Keys:
            return displays.keys(a.slot, a.scanCodes);
        case K::Button: {
            // Forgetting the hold is all a release does here: no mouse event is sent, and
            // releasing a slot that holds nothing still succeeds.
            if (a.event == ButtonEvent::Release) {
                session.held_.erase(a.slot);
                return {};
            }
            ActionResult r = displays.button(a.slot, a.button, PANEL_MOUSE_LBDOWN);
            // Only an accepted press is held, one button per slot; a later hold replaces the
            // earlier one.
            if (a.event == ButtonEvent::Hold && r.ok) session.held_[a.slot] = a.button;
            return r;
        }
        case K::Mode: {
            // Tested before anything is closed, so an unknown name leaves the slot's display as it
            // was.
            const auto modes = displays.modeNames();
            if (std::find(modes.begin(), modes.end(), a.text) == modes.end())
                return ActionResult::refused("no display mode \"" + a.text + "\" is loaded");
            // The slot is emptied first and its held button forgotten, so a hold does not carry
            // over to the new display.
            if (displays.mfdHost().display(a.slot)) displays.close(a.slot);
            session.held_.erase(a.slot);
            return displays.open(a.slot, a.text);
        }
        case K::Close:
            session.held_.erase(a.slot);
            return displays.close(a.slot);
        case K::Input:
            return displays.input(a.text);
        case K::InputCancel: {
            auto& box = displays.state().inputBox;
            if (!box.isOpen()) return ActionResult::refused("no input box is open");
            box.close();
            return {};
        }
        case K::Command:
            return displays.command(a.text);
        case K::Dialog:
            return displays.dialog(a.dialogKind, a.controlId, a.text);
        case K::View:
            return displays.view(a.flag);
        case K::Focus: {
            const OBJHANDLE to = world.findVessel(a.text);
            if (!to) return noVessel(a.text);
            session.changeFocus(to);
            return {};
        }
        case K::Warp:
            world.setTimeAcceleration(a.warp);
            return {};
        case K::Pause:
            session.paused_ = a.flag;
            return {};
        case K::Throttle:
        case K::Rot:
        case K::Lin: {
            // The kind decides which fields count: the group and one level for throttle, the set
            // of levels for the other two.
            VESSEL* v = session.vessel(a.vessel);
            if (!v) return noVessel(a.vessel);
            if (a.kind == K::Throttle)
                v->SetThrusterGroupLevel(static_cast<THGROUP_TYPE>(a.group), a.level);
            else if (a.kind == K::Rot)
                v->SetAttitudeRotLevel(a.levels);
            else
                v->SetAttitudeLinLevel(a.levels);
            return {};
        }
        case K::Nav:
            // Needs only the world, so it can also be called without a session.
            return applyNavAction(world, a);
    }
    return ActionResult::refused("action not handled");
}

}  // namespace vantor::scenario
