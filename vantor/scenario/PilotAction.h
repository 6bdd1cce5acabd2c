// What a pilot does to the running world: press keys and buttons, answer the
// input box, work a dialog, switch focus, view and warp, fly by throttle,
// thrusters and navigation modes. A scenario script does it at set times,
// a person does it from the cockpit page; both are this one action, read by
// thin readers (the script's YAML in ScenarioParser.cpp, the page's JSON in
// serve/ActionJson.cpp) and applied by applyPilotAction (Session.h).
//
// The readers check what the action alone can tell (a button number in
// range, a key name that exists); what depends on the world (is a display
// open there, does the vessel exist) is decided when it is applied.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "VantorTypes.h"

namespace vantor::scenario {

// A press sends the display's "button down" event once; a held button gets
// the "pressed" event on every host step until it is released.
enum class ButtonEvent { Press, Hold, Release };

struct PilotAction {
    enum class Kind {
        Keys,         // keys to a display
        Button,       // a display button
        Mode,         // a display mode opened in a slot
        Close,        // a display closed
        Input,        // text for the open input box
        InputCancel,  // the open input box dismissed
        Command,      // a custom command by its label
        Dialog,       // an action on the newest dialog
        View,         // cockpit or external camera
        Focus,        // another vessel in the pilot's seat
        Warp,         // time acceleration
        Pause,        // the cockpit's clock held or let go
        Throttle,     // a thruster group's level
        Rot,          // attitude thrusters, rotation levels
        Lin,          // attitude thrusters, linear levels
        Nav           // navigation modes
    };
    Kind kind = Kind::Warp;

    int slot = 0;                // Keys, Button, Mode, Close
    std::vector<int> scanCodes;  // Keys
    int button = 0;              // Button: 0 ... kMaxButton
    ButtonEvent event = ButtonEvent::Press;
    std::string text;        // Mode: mode name; Input; Command: label; Dialog: typed text; Focus: vessel
    std::string dialogKind;  // click, check, uncheck, type, hold, release
    int controlId = 0;       // Dialog
    bool flag = false;       // View: cockpit (true) or external; Pause: paused
    double warp = 1;         // Warp

    std::string vessel;                   // Throttle, Rot, Lin, Nav: empty for the focus vessel
    int group = 0;                        // Throttle: THGROUP_TYPE
    double level = 0;                     // Throttle: 0 ... 1
    VECTOR3 levels{};                     // Rot, Lin: each -1 ... 1
    unsigned navOn = 0, navOff = 0;       // Nav: bit n for navigation mode n
    unsigned navToggle = 0;               // Nav: modes flipped from their present state
    std::optional<double> holdAltitudeM;  // Nav: new target of hold altitude

    // A one-line description for messages ("mfd left keys", "Eagle throttle").
    std::string describe() const;
};

// The bounds both readers keep.
inline constexpr int kMaxButton = 11;
inline constexpr double kMinWarp = 0.1, kMaxWarp = 100000;
inline constexpr double kMaxHoldAltitudeM = 1e9;
inline constexpr const char* kDialogKinds[] = {"click", "check", "uncheck", "type", "hold", "release"};

// A key as scripts and the page name it: UP, KEY1, A ... (display::scanCodeFromName)
// or a scan code in decimal or 0x hexadecimal. nullopt when it names no key (1 ... 255).
std::optional<int> keyCode(const std::string& nameOrNumber);
// main, retro, hover; nullopt for another name.
std::optional<int> throttleGroupByName(const std::string& name);
bool isDialogKind(const std::string& kind);

}  // namespace vantor::scenario
