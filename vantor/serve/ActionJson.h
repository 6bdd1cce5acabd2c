// The page's words for a pilot's action: one JSON object per command, read
// into the PilotAction that a scenario script's entry becomes too. The
// reader checks only what the command itself tells (see PilotAction.h).
//
//   {"cmd": "button", "display": "left", "button": 0 ... 11, "event": "press" | "hold" | "release"}
//   {"cmd": "keys", "display": "left", "keys": ["UP", 28, "0x1C"]}
//   {"cmd": "mode", "display": "right", "mode": "KorvexMFD"}       {"cmd": "close", "display": "right"}
//   {"cmd": "pause", "paused": true}                                {"cmd": "warp", "warp": 100}
//   {"cmd": "focus", "vessel": "Eagle"}                             {"cmd": "view", "view": "external"}
//   {"cmd": "throttle", "group": "main" | "retro" | "hover", "level": 0.5, "vessel": "Eagle"}
//   {"cmd": "rot" | "lin", "levels": [x, y, z]}
//   {"cmd": "navmode", "mode": "killrot", "on": true | false | "toggle"}
//   {"cmd": "input", "text": "Serenity"}                            {"cmd": "input_cancel"}
//   {"cmd": "command", "label": "Quavix"}
//   {"cmd": "dialog", "action": "click", "control": 1, "text": "..."}
//
// A "vessel" left out means the focus vessel.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "scenario/PilotAction.h"

namespace vantor::serve {

using scenario::PilotAction;

struct ParsedAction {
    std::optional<PilotAction> action;
    std::string error;  // why the command was refused, when action is empty
};

// Longest text a command may carry (input, dialog text, names).
inline constexpr std::size_t kMaxCommandText = 256;
// Most keys in one keys command.
inline constexpr std::size_t kMaxKeys = 64;
// Highest display slot a page may name.
inline constexpr int kMaxSlot = 15;

ParsedAction readAction(const nlohmann::json& command);
ParsedAction readAction(const std::string& body);

// The tables the page builds its controls from, so that it keeps no copies
// of the host's: navigation modes [{name, number, label}], the display slots it
// offers, and the key names displays take {name: scan code}.
const nlohmann::json& pageTables();

}  // namespace vantor::serve
