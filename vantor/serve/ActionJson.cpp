/*
 * Turns a JSON command from the page into a PilotAction, or into the reason it was refused;
 * nothing is carried out here. The small readers each check one field for type and range and throw
 * Refusal at the first fault. read picks the fields by the "cmd" name, and readAction turns a
 * Refusal into an ordinary result, so it does not leave this code. pageTables supplies the names
 * and numbers the page needs to build its commands.
 */
#include "serve/ActionJson.h"

#include <cmath>
#include <cstdio>

#include "NavModes.h"
#include "display/DisplaySystem.h"

namespace vantor::serve {

namespace {

using nlohmann::json;
using scenario::ButtonEvent;
using Kind = PilotAction::Kind;

// The slots the page offers for a new display.
constexpr int kPageSlots = 4;

// Thrown by the field readers and caught in readAction; its text becomes the error of the
// ParsedAction.
struct Refusal {
    std::string why;
};

// An absent field reads as JSON null, so an explicit null and a missing key are treated alike. The
// null is static because the function returns a reference to it.
const json& field(const json& command, const char* name) {
    static const json missing;
    auto it = command.find(name);
    return it == command.end() ? missing : *it;
}

// With required false, an absent field gives an empty string, but a value of another type is still
// refused. The limit counts bytes, not characters.
std::string text(const json& command, const char* name, bool required = true) {
    const json& v = field(command, name);
    if (v.is_null() && !required) return {};
    if (!v.is_string()) throw Refusal{std::string("\"") + name + "\" must be a string"};
    std::string s = v.get<std::string>();
    if (s.size() > kMaxCommandText)
        throw Refusal{std::string("\"") + name + "\" is longer than " + std::to_string(kMaxCommandText) + " bytes"};
    return s;
}

double number(const json& command, const char* name, double lo, double hi) {
    const json& v = field(command, name);
    if (!v.is_number()) throw Refusal{std::string("\"") + name + "\" must be a number"};
    const double x = v.get<double>();
    // Both ends are allowed. NaN compares false with lo and hi alike, so only the isfinite test
    // catches it.
    if (!std::isfinite(x) || x < lo || x > hi) {
        char range[96];
        std::snprintf(range, sizeof range, "%g ... %g", lo, hi);
        throw Refusal{std::string("\"") + name + "\" must lie in " + range};
    }
    return x;
}

int integer(const json& command, const char* name, int lo, int hi) {
    const json& v = field(command, name);
    // Goes by how the number was written: 3 passes, while 3.0 is stored as a floating-point value
    // and refused.
    if (!v.is_number_integer()) throw Refusal{std::string("\"") + name + "\" must be a whole number"};
    const auto x = v.get<int64_t>();
    // Compared in 64 bits before narrowing; cast first, 4294967296 would turn into 0 and pass as a
    // valid button.
    if (x < lo || x > hi)
        throw Refusal{std::string("\"") + name + "\" " + std::to_string(x) + " is out of range (" + std::to_string(lo) +
                      " ... " + std::to_string(hi) + ")"};
    return static_cast<int>(x);
}

bool boolean(const json& command, const char* name) {
    const json& v = field(command, name);
    if (!v.is_boolean()) throw Refusal{std::string("\"") + name + "\" must be true or false"};
    return v.get<bool>();
}

int slot(const json& command) {
    const std::string name = text(command, "display");
    // An unknown name gives no slot, and a name that is understood may still lie beyond kMaxSlot;
    // both get the same refusal.
    const auto s = display::slotFromName(name);
    if (!s || *s > kMaxSlot)
        throw Refusal{"no display \"" + name + "\" (left, right, 2 ... " + std::to_string(kMaxSlot) + ")"};
    return *s;
}

VECTOR3 levels(const json& command) {
    const json& v = field(command, "levels");
    if (!v.is_array() || v.size() != 3) throw Refusal{"\"levels\" must be three numbers"};
    double l[3];
    for (int i = 0; i < 3; ++i) {
        // The type is tested first because get<double> throws a library exception on a string,
        // which readAction does not catch.
        if (!v[i].is_number() || !std::isfinite(v[i].get<double>()) || std::fabs(v[i].get<double>()) > 1)
            throw Refusal{"\"levels\" must be three numbers in -1 ... 1"};
        l[i] = v[i].get<double>();
    }
    return VECTOR3{l[0], l[1], l[2]};
}

// Accepts names and scan codes mixed in one list and keeps their order. One bad entry refuses the
// whole list, so no part of a key sequence gets through.
std::vector<int> keys(const json& command) {
    const json& v = field(command, "keys");
    if (!v.is_array() || v.empty()) throw Refusal{"\"keys\" must be a list of key names or scan codes"};
    if (v.size() > kMaxKeys) throw Refusal{"more than " + std::to_string(kMaxKeys) + " keys"};
    std::vector<int> codes;
    for (const json& k : v) {
        std::optional<int> code;
        // Codes 1 to 255 are taken as they are; 0, 256 or a name over 16 bytes leaves code empty
        // and is refused below.
        if (k.is_number_integer() && k.get<int64_t>() >= 1 && k.get<int64_t>() <= 0xFF)
            code = k.get<int>();
        else if (k.is_string() && k.get_ref<const std::string&>().size() <= 16)
            code = scenario::keyCode(k.get<std::string>());
        // dump throws on invalid UTF-8 by default; the replace handler keeps a badly encoded key
        // an ordinary refusal.
        if (!code) throw Refusal{"unknown key " + k.dump(-1, ' ', false, json::error_handler_t::replace)};
        codes.push_back(*code);
    }
    return codes;
}

ButtonEvent buttonEvent(const json& command) {
    const std::string e = text(command, "event", false);
    // A command without "event" counts as a plain press.
    if (e.empty() || e == "press") return ButtonEvent::Press;
    if (e == "hold") return ButtonEvent::Hold;
    if (e == "release") return ButtonEvent::Release;
    throw Refusal{"\"event\" must be press, hold or release"};
}

// Sets exactly one of the three masks, with the single bit of the mode's number: mode 2 gives 1u
// << 2 = 4. A result of 0 from navmodeByName means the name is unknown.
void navmode(const json& command, PilotAction& a) {
    const std::string m = text(command, "mode");
    const int mode = navmodeByName(m);
    if (mode == 0) throw Refusal{"unknown navigation mode \"" + m + "\""};
    const json& on = field(command, "on");
    const unsigned bit = 1u << mode;
    // "toggle" has to be tested before boolean is called, which would refuse any string.
    if (on.is_string() && on.get<std::string>() == "toggle")
        a.navToggle = bit;
    else if (boolean(command, "on"))
        a.navOn = bit;
    else
        a.navOff = bit;
}

// Fields that a command does not use keep the defaults of PilotAction. An optional "vessel" left
// out stays empty, which Session::vessel takes as the focus vessel.
PilotAction read(const json& command) {
    if (!command.is_object()) throw Refusal{"a command is a JSON object"};
    const std::string cmd = text(command, "cmd");
    PilotAction a;
    if (cmd == "button") {
        a.kind = Kind::Button;
        a.slot = slot(command);
        a.button = integer(command, "button", 0, scenario::kMaxButton);
        a.event = buttonEvent(command);
    } else if (cmd == "keys") {
        a.kind = Kind::Keys;
        a.slot = slot(command);
        a.scanCodes = keys(command);
    } else if (cmd == "mode") {
        a.kind = Kind::Mode;
        a.slot = slot(command);
        a.text = text(command, "mode");
    } else if (cmd == "close") {
        a.kind = Kind::Close;
        a.slot = slot(command);
    } else if (cmd == "pause") {
        a.kind = Kind::Pause;
        a.flag = boolean(command, "paused");
    } else if (cmd == "warp") {
        a.kind = Kind::Warp;
        a.warp = number(command, "warp", scenario::kMinWarp, scenario::kMaxWarp);
    } else if (cmd == "focus") {
        a.kind = Kind::Focus;
        a.text = text(command, "vessel");
    } else if (cmd == "throttle") {
        a.kind = Kind::Throttle;
        const json& g = field(command, "group");
        // A group that is missing or not a string becomes nullopt, so it gets the same refusal as
        // an unknown name.
        const auto group = g.is_string() ? scenario::throttleGroupByName(g.get<std::string>()) : std::nullopt;
        if (!group) throw Refusal{"\"group\" must be main, retro or hover"};
        a.group = *group;
        a.level = number(command, "level", 0, 1);
        a.vessel = text(command, "vessel", false);
    } else if (cmd == "rot" || cmd == "lin") {
        a.kind = cmd == "rot" ? Kind::Rot : Kind::Lin;
        a.levels = levels(command);
        a.vessel = text(command, "vessel", false);
    } else if (cmd == "navmode") {
        a.kind = Kind::Nav;
        navmode(command, a);
        a.vessel = text(command, "vessel", false);
    } else if (cmd == "input") {
        a.kind = Kind::Input;
        a.text = text(command, "text");
    } else if (cmd == "input_cancel") {
        a.kind = Kind::InputCancel;
    } else if (cmd == "command") {
        a.kind = Kind::Command;
        a.text = text(command, "label");
    } else if (cmd == "dialog") {
        a.kind = Kind::Dialog;
        a.dialogKind = text(command, "action");
        if (!scenario::isDialogKind(a.dialogKind))
            throw Refusal{"\"action\" must be click, check, uncheck, type, hold or release"};
        a.controlId = integer(command, "control", 0, 0xFFFF);
        a.text = text(command, "text", false);
    } else if (cmd == "view") {
        a.kind = Kind::View;
        const std::string v = text(command, "view");
        if (v != "cockpit" && v != "external") throw Refusal{"\"view\" must be cockpit or external"};
        // The view travels as a flag: true for cockpit, false for external.
        a.flag = v == "cockpit";
    } else {
        throw Refusal{"unknown command \"" + cmd + "\""};
    }
    return a;
}

}  // namespace

ParsedAction readAction(const nlohmann::json& command) {
    try {
        // Only Refusal is caught, so other exceptions pass on to the caller.
        return {read(command), {}};
    } catch (const Refusal& r) {
        return {std::nullopt, r.why};
    }
}

ParsedAction readAction(const std::string& body) {
    // With exceptions off, a syntax error gives a discarded value instead of a throw, and that
    // must be checked before the value is read.
    const json command = json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (command.is_discarded()) return {std::nullopt, "the request is not JSON"};
    return readAction(command);
}

// Built once on the first call and then shared, so the reference stays valid until the program
// ends. The labels are indexed by mode number: a new or renumbered mode needs its label at the
// matching place, and index 0 is an unused filler.
const nlohmann::json& pageTables() {
    static const json tables = [] {
        // What a person reads on the page's button of each navigation mode.
        static const char* const labels[] = {"",           "Kill rotation", "Level",       "Prograde",
                                             "Retrograde", "Normal",        "Anti-normal", "Hold altitude"};
        json navmodes = json::array();
        for (int mode = NAVMODE_KILLROT; mode <= NAVMODE_HOLDALT; ++mode)
            navmodes.push_back({{"name", navmodeName(mode)}, {"number", mode}, {"label", labels[mode]}});
        json slots = json::array();
        for (int slot = 0; slot < kPageSlots; ++slot) slots.push_back(display::slotName(slot));
        json keys = json::object();
        for (const auto& [name, code] : display::keyNames()) keys[name] = code;
        return json{{"navmodes", navmodes}, {"slots", slots}, {"keys", keys}};
    }();
    return tables;
}

}  // namespace vantor::serve
