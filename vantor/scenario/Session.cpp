/*
 * Builds a scenario's world, displays and modules in a fixed order, flies them step by step and
 * takes them apart in reverse. The constructor does the whole set-up; after it the caller
 * alternates runDueActions and step as it sees fit. The script position, the held buttons and the
 * current focus are shared between these calls. The scenario is kept by reference and read
 * throughout, so it must outlive the session.
 */
#include "scenario/Session.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "InputError.h"
#include "Printable.h"
#include "scenario/ModuleLoader.h"
#include "scenario/Runner.h"

namespace vantor::scenario {

namespace {

constexpr unsigned kViewportWidth = 1280;  // the headless viewport modules are told about
constexpr unsigned kViewportHeight = 800;

// Gives milliseconds with trailing zeros: 12.5 becomes "12.500".
std::string formatTime(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", seconds);
    return buffer;
}

}  // namespace

// Remembers the world that was current and puts it back on destruction, so sessions that nest must
// end in reverse order. As a member declared after world_, it is in force before the constructor
// body runs and ends before world_ is destroyed.
Session::CurrentWorld::CurrentWorld(World& world) : previous_(World::current()) { World::setCurrent(&world); }
Session::CurrentWorld::~CurrentWorld() { World::setCurrent(previous_); }

Session::Session(const Scenario& scenario, const SessionOptions& options)
    : scenario_(scenario), onMessage_(options.onMessage) {
    setUpWorld(scenario_, world_);

    auto& displays = display::DisplaySystem::instance();
    // The display system is one shared instance, so it is reset before this run's options are
    // applied.
    displays.reset();
    display::Options displayOptions = options.displays;
    displayOptions.refreshInterval = scenario_.refreshS;
    displays.configure(displayOptions);

    // If loading throws, modules_ is still null and there is nothing for tearDown to do. The error
    // is reworded to point at the scenario's modules line.
    try {
        modules_ = std::make_unique<ModuleSet>(scenario_.modules, options.modulesDir.value_or(modulesDirectory()));
    } catch (const std::runtime_error& error) {
        throw InputError(scenario_.file.string(), scenario_.modulesOrigin.line, "modules", error.what());
    }
    callbacks_ = stepCallbacksOf(*modules_);
    try {
        modules_->initAll();
        initialised_ = true;
        modules_->openViewport(kViewportWidth, kViewportHeight);
        viewportOpen_ = true;
        if (OBJHANDLE focus = world_.focus()) modules_->focusChanged(focus, nullptr);
        openScenarioDisplays();
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the clean-up must
        // happen here. Each flag is set only after its call returned, so a failed initAll is not
        // followed by exitAll.
        tearDown();
        throw;
    }
}

Session::~Session() { tearDown(); }

void Session::openScenarioDisplays() {
    auto& displays = display::DisplaySystem::instance();
    for (const auto& status : scenario_.status) displays.setStatusLines(status.slot, status.lines);
    for (const auto& d : scenario_.displays) {
        const auto result = displays.open(d.slot, d.mode);
        // A failed open has two outcomes: an unregistered mode throws and ends the set-up, while a
        // registered mode that would not open is only reported and the next display is tried.
        if (result.ok) continue;
        const auto modes = displays.modeNames();
        if (std::find(modes.begin(), modes.end(), d.mode) == modes.end()) {
            // A mode no loaded module registers is a mistake in the file.
            std::string known;
            for (const auto& m : modes) known += (known.empty() ? "" : ", ") + m;
            throw InputError(
                scenario_.file.string(), d.origin.line, d.origin.key,
                "unknown display mode \"" + d.mode + "\" (registered: " + (known.empty() ? "none" : known) + ")");
        }
        message(scenario_.file.string() + ":" + std::to_string(d.origin.line) + ": " + d.origin.key + ": display " +
                d.mode + " not opened: " + result.message);
    }
}

// Displays close while the modules are still loaded, since the code behind a display mode may live
// in one of them. Resetting modules_ turns a second call, such as the destructor's after an
// explicit one, into a no-op.
void Session::tearDown() {
    if (!modules_) return;
    display::DisplaySystem::instance().closeAll();
    if (viewportOpen_) modules_->closeViewport();
    if (initialised_) modules_->exitAll();
    modules_->unloadAll();
    modules_.reset();
    callbacks_ = {};
    held_.clear();
}

StepInfo Session::step() {
    auto& displays = display::DisplaySystem::instance();
    for (const auto& [slot, button] : held_) displays.button(slot, button, PANEL_MOUSE_LBPRESSED);
    return runHostStep(world_, callbacks_, displays);
}

void Session::runDueActions() {
    // Stops at the first action not yet due, so a later entry never overtakes an earlier one. The
    // index moves on before the action is applied, so a refused action is not tried again.
    while (nextAction_ < scenario_.script.size() && scenario_.script[nextAction_].atNs <= world_.simTimeNs()) {
        const TimedAction& a = scenario_.script[nextAction_++];
        const display::ActionResult result = applyPilotAction(*this, a.action);
        if (!result.ok)
            message("t=" + formatTime(world_.simTime()) + " s: " + scenario_.file.string() + ":" +
                    std::to_string(a.origin.line) + ": " + a.action.describe() + " refused: " + result.message);
    }
}

void Session::changeFocus(OBJHANDLE to) {
    const OBJHANDLE from = world_.focus();
    // A null target, the vessel already in focus or a session already torn down leaves everything
    // as it is, held buttons included.
    if (!to || to == from || !modules_) return;
    world_.setFocus(to);
    modules_->focusChanged(to, from);
    display::DisplaySystem::instance().reopenForFocus();
    held_.clear();
}

VESSEL* Session::vessel(const std::string& name) {
    const OBJHANDLE handle = name.empty() ? world_.focus() : world_.findVessel(name);
    if (!handle) return nullptr;
    // The host's own interface object when it hands one out; else ours.
    if (VESSEL* v = vapiGetVesselInterface(handle)) return v;
    // The wrapper is made on the first request and kept per handle, so later calls give the same
    // pointer. The session owns it; callers must not delete it.
    auto& own = interfaces_[handle];
    if (!own) own = std::make_unique<VESSEL>(handle);
    return own.get();
}

void Session::message(const std::string& line) const {
    // Script text and module messages may hold control bytes; they reach
    // the terminal only as printable text.
    const std::string text = printable(line);
    if (onMessage_)
        onMessage_(text);
    else
        std::cerr << text << '\n';
}

}  // namespace vantor::scenario
