/*
 * Keeps a list of labelled callbacks and runs one on request. Adding a command copies its texts
 * and hands out an id, which is the key for removal, while invoking goes by label and turns an
 * unknown label or an exception into a refusal.
 */
#include "ui/CustomCommands.h"

#include <algorithm>
#include <cstring>

namespace vantor::ui {

namespace {
constexpr std::size_t kMaxText = 256;
// Reads at most 256 bytes, so longer text is cut; null gives an empty string.
std::string copyText(const char* text) { return text ? std::string(text, strnlen(text, kMaxText)) : std::string(); }
}  // namespace

int CustomCommands::add(const char* label, const char* description, CustomCommandFn fn, void* context) {
    if (!label || !fn) return 0;
    // Ids only count up, also across clear(), so an old id cannot remove a later command.
    commands_.push_back({nextId_++, copyText(label), copyText(description), fn, context});
    return commands_.back().id;
}

bool CustomCommands::remove(int id) {
    return std::erase_if(commands_, [&](const CustomCommand& c) { return c.id == id; }) > 0;
}

// When labels repeat, the command added first wins.
ActionResult CustomCommands::invoke(const std::string& label) {
    auto it =
        std::find_if(commands_.begin(), commands_.end(), [&](const CustomCommand& c) { return c.label == label; });
    if (it == commands_.end()) {
        std::string known;
        for (const auto& c : commands_) known += (known.empty() ? "" : ", ") + c.label;
        return ActionResult::refused("no custom command \"" + label +
                                     "\" (registered: " + (known.empty() ? "none" : known) + ")");
    }
    const CustomCommand command = *it;  // the callback may unregister it
    try {
        command.fn(command.context);
    } catch (...) {
        return ActionResult::refused("command \"" + label + "\" failed: " + describeCurrentException());
    }
    return {};
}

}  // namespace vantor::ui
