// What a cockpit page asks of the running world, checked before it is
// queued. Parsing only looks at the request itself (a button number in
// range, a throttle that is a number, a key name that exists); what depends
// on the world (is a display open there, does the vessel exist) is decided
// when the command is applied on the world's thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VantorTypes.h"

namespace vantor::serve {

// Press, hold and release of a display button: a press sends the "button
// down" event once; while a button is held the display gets the "pressed"
// event on every host step until it is released.
enum class ButtonEvent { Press, Hold, Release };

struct Command {
    enum class Kind {
        Button,
        Keys,
        Mode,
        Close,
        Pause,
        Warp,
        Focus,
        Throttle,
        Rot,
        Lin,
        NavMode,
        Input,
        InputCancel,
        CustomCommand,
        Dialog,
        View
    };
    Kind kind = Kind::Pause;
    int slot = 0;    // Button, Keys, Mode, Close
    int button = 0;  // 0 ... 11
    ButtonEvent event = ButtonEvent::Press;
    std::vector<int> scanCodes;  // Keys
    std::string text;            // mode name, vessel, input text, command label, dialog text
    bool flag = false;           // Pause: paused; View: cockpit; NavMode: on
    bool toggle = false;         // NavMode: flip the present state instead of setting flag
    double value = 0;            // Warp factor, Throttle level
    int group = 0;               // Throttle: THGROUP_TYPE
    int navMode = 0;             // NAVMODE_*
    VECTOR3 levels{};            // Rot, Lin
    std::string vessel;          // Throttle, Rot, Lin, NavMode: empty = the focus vessel
    std::string dialogAction;    // click, check, uncheck, type, hold, release
    int controlId = 0;
};

struct ParsedCommand {
    std::optional<Command> command;
    std::string error;  // why the request was refused, when command is empty
};

// Longest text a command may carry (input, dialog text, names).
inline constexpr std::size_t kMaxCommandText = 256;
// Most keys in one keys command.
inline constexpr std::size_t kMaxKeys = 64;
// The time acceleration a page may ask for (the host's limits).
inline constexpr double kMinWarp = 0.1, kMaxWarp = 100000;

ParsedCommand parseCommand(const nlohmann::json& request);
ParsedCommand parseCommand(const std::string& body);

// Navigation mode names of the page: killrot, level, prograde, retrograde,
// normal, antinormal, holdalt.
std::optional<int> navModeFromName(const std::string& name);
std::string navModeName(int mode);

}  // namespace vantor::serve
