// Placeholder until the display side lands: every action is refused.
#include "display/DisplaySystem.h"

namespace vantor::display {

namespace {
ActionResult notYet() { return ActionResult::refused("displays are not available in this build"); }
}  // namespace

std::optional<int> slotFromName(const std::string& name) {
    if (name == "left") return 0;
    if (name == "right") return 1;
    return std::nullopt;
}
std::string slotName(int slot) { return slot == 0 ? "left" : slot == 1 ? "right" : std::to_string(slot); }

DisplaySystem& DisplaySystem::instance() {
    static DisplaySystem system;
    return system;
}
void DisplaySystem::configure(const Options&) {}
void DisplaySystem::reset() {}
void DisplaySystem::setStatusLines(int, std::vector<std::string>) {}
ActionResult DisplaySystem::open(int, const std::string&) { return notYet(); }
ActionResult DisplaySystem::close(int) { return notYet(); }
void DisplaySystem::closeAll() {}
ActionResult DisplaySystem::keys(int, const std::vector<int>&) { return notYet(); }
ActionResult DisplaySystem::button(int, int, int) { return notYet(); }
ActionResult DisplaySystem::input(const std::string&) { return notYet(); }
ActionResult DisplaySystem::command(const std::string&) { return notYet(); }
ActionResult DisplaySystem::dialog(const std::string&, int, const std::string&) { return notYet(); }
ActionResult DisplaySystem::view(bool) { return notYet(); }
void DisplaySystem::afterStep(double) {}
std::vector<DisplayRecord> DisplaySystem::records() const { return {}; }
std::string DisplaySystem::debugString() const { return {}; }
std::vector<std::pair<int, std::vector<std::string>>> DisplaySystem::saveStatus() { return {}; }
std::vector<std::string> DisplaySystem::modeNames() const { return {}; }
std::optional<int> scanCodeFromName(const std::string&) { return std::nullopt; }

}  // namespace vantor::display
