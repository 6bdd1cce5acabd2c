/*
 * Turns one JSON request into a Command, or into the reason why it is refused. parse picks a
 * branch by the "cmd" string, and small readers fetch and check each field that branch needs. A
 * reader that rejects its field throws a Refusal; parseCommand catches it and returns its text, so
 * a partly filled Command never gets out. Fields a command does not use are ignored, and the
 * matching members keep their defaults. One table of navigation modes serves the lookup by name
 * and the lookup by number.
 */
#include "serve/Command.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "display/DisplaySystem.h"

namespace vantor::serve {

namespace {

using nlohmann::json;

// Not derived from std::exception, so a handler for that type does not catch it. The functions
// that throw it are local to this namespace and run under parseCommand.
struct Refusal {
    std::string why;
};

// An absent field comes back as a reference to a shared null, so the readers treat a missing field
// and an explicit null alike. Otherwise the reference points into request and lives only as long
// as it does.
const json& field(const json& request, const char* name) {
    static const json missing;
    auto it = request.find(name);
    return it == request.end() ? missing : *it;
}

std::string text(const json& request, const char* name, bool required = true) {
    const json& v = field(request, name);
    // Optional covers only absent or null, which give an empty string. A number or a list is still
    // refused.
    if (v.is_null() && !required) return {};
    if (!v.is_string()) throw Refusal{std::string("\"") + name + "\" must be a string"};
    std::string s = v.get<std::string>();
    // The size counts bytes, not characters, so text outside ASCII reaches the limit sooner.
    // Exactly kMaxCommandText bytes still pass.
    if (s.size() > kMaxCommandText)
        throw Refusal{std::string("\"") + name + "\" is longer than " + std::to_string(kMaxCommandText) + " bytes"};
    return s;
}

// Both bounds are inclusive. The type is checked before get, because get on a string would throw
// the library's own exception, which parseCommand does not catch.
double number(const json& request, const char* name, double lo, double hi) {
    const json& v = field(request, name);
    if (!v.is_number()) throw Refusal{std::string("\"") + name + "\" must be a number"};
    const double x = v.get<double>();
    if (!std::isfinite(x) || x < lo || x > hi) {
        char range[96];
        // %g keeps the message short: the warp limits print as 0.1 ... 100000.
        std::snprintf(range, sizeof range, "%g ... %g", lo, hi);
        throw Refusal{std::string("\"") + name + "\" must lie in " + range};
    }
    return x;
}

int integer(const json& request, const char* name, int lo, int hi) {
    const json& v = field(request, name);
    // A number written as 5.0 is stored as floating point and refused here, although its value is
    // whole.
    if (!v.is_number_integer()) throw Refusal{std::string("\"") + name + "\" must be a whole number"};
    // Compared as 64 bits before narrowing: 4294967296 is refused as out of range, where a direct
    // read into a 32-bit int could turn it into 0.
    const auto x = v.get<int64_t>();
    if (x < lo || x > hi)
        throw Refusal{std::string("\"") + name + "\" " + std::to_string(x) + " is out of range (" + std::to_string(lo) +
                      " ... " + std::to_string(hi) + ")"};
    return static_cast<int>(x);
}

bool boolean(const json& request, const char* name) {
    const json& v = field(request, name);
    if (!v.is_boolean()) throw Refusal{std::string("\"") + name + "\" must be true or false"};
    return v.get<bool>();
}

int slot(const json& request) {
    const std::string name = text(request, "display");
    const auto s = display::slotFromName(name);
    // The limit of 15 is applied to whatever slotFromName returns. The empty result must be tested
    // first, since it may not be dereferenced.
    if (!s || *s > 15) throw Refusal{"no display \"" + name + "\" (left, right, 2 ... 15)"};
    return *s;
}

VECTOR3 levels(const json& request) {
    const json& v = field(request, "levels");
    if (!v.is_array() || v.size() != 3) throw Refusal{"\"levels\" must be three numbers"};
    double l[3];
    for (int i = 0; i < 3; ++i) {
        // The order matters: get<double> runs only once the element is known to be a number. The
        // ends -1 and 1 are allowed.
        if (!v[i].is_number() || !std::isfinite(v[i].get<double>()) || std::fabs(v[i].get<double>()) > 1)
            throw Refusal{"\"levels\" must be three numbers in -1 ... 1"};
        l[i] = v[i].get<double>();
    }
    return VECTOR3{l[0], l[1], l[2]};
}

// Keeps the order of the request and any duplicates. One unknown key refuses the whole list.
std::vector<int> keys(const json& request) {
    const json& v = field(request, "keys");
    if (!v.is_array() || v.empty()) throw Refusal{"\"keys\" must be a list of key names or scan codes"};
    if (v.size() > kMaxKeys) throw Refusal{"more than " + std::to_string(kMaxKeys) + " keys"};
    std::vector<int> codes;
    for (const json& k : v) {
        std::optional<int> code;
        // The range is checked on the 64-bit value before it is read as an int. 255 is taken; 256
        // matches neither branch, leaves code empty and is refused below.
        if (k.is_number_integer() && k.get<int64_t>() >= 0 && k.get<int64_t>() <= 0xFF)
            code = k.get<int>();
        else if (k.is_string() && k.get_ref<const std::string&>().size() <= 16)
            code = display::scanCodeFromName(k.get<std::string>());
        if (!code) throw Refusal{"unknown key " + k.dump()};
        codes.push_back(*code);
    }
    return codes;
}

// Names match exactly, case included. A missing group, a wrong type and an unknown name all end in
// the same refusal.
int throttleGroup(const json& request) {
    const json& v = field(request, "group");
    if (v.is_string()) {
        const std::string g = v.get<std::string>();
        if (g == "main") return THGROUP_MAIN;
        if (g == "retro") return THGROUP_RETRO;
        if (g == "hover") return THGROUP_HOVER;
    }
    throw Refusal{"\"group\" must be main, retro or hover"};
}

// Fields are read in the order written, and the first bad one decides the error. A button command
// with a valid display and button 12 is refused at "button", before "event" is looked at.
Command parse(const json& request) {
    if (!request.is_object()) throw Refusal{"a command is a JSON object"};
    const std::string cmd = text(request, "cmd");
    Command c;
    if (cmd == "button") {
        c.kind = Command::Kind::Button;
        c.slot = slot(request);
        c.button = integer(request, "button", 0, 11);
        // A missing, null or empty event means a press.
        const std::string e = text(request, "event", false);
        if (e.empty() || e == "press")
            c.event = ButtonEvent::Press;
        else if (e == "hold")
            c.event = ButtonEvent::Hold;
        else if (e == "release")
            c.event = ButtonEvent::Release;
        else
            throw Refusal{"\"event\" must be press, hold or release"};
    } else if (cmd == "keys") {
        c.kind = Command::Kind::Keys;
        c.slot = slot(request);
        c.scanCodes = keys(request);
    } else if (cmd == "mode") {
        c.kind = Command::Kind::Mode;
        c.slot = slot(request);
        c.text = text(request, "mode");
    } else if (cmd == "close") {
        c.kind = Command::Kind::Close;
        c.slot = slot(request);
    } else if (cmd == "pause") {
        c.kind = Command::Kind::Pause;
        c.flag = boolean(request, "paused");
    } else if (cmd == "warp") {
        c.kind = Command::Kind::Warp;
        c.value = number(request, "warp", kMinWarp, kMaxWarp);
    } else if (cmd == "focus") {
        c.kind = Command::Kind::Focus;
        c.text = text(request, "vessel");
    } else if (cmd == "throttle") {
        c.kind = Command::Kind::Throttle;
        c.group = throttleGroup(request);
        c.value = number(request, "level", 0, 1);
        c.vessel = text(request, "vessel", false);
    } else if (cmd == "rot" || cmd == "lin") {
        c.kind = cmd == "rot" ? Command::Kind::Rot : Command::Kind::Lin;
        c.levels = levels(request);
        c.vessel = text(request, "vessel", false);
    } else if (cmd == "navmode") {
        c.kind = Command::Kind::NavMode;
        const std::string m = text(request, "mode");
        const auto mode = navModeFromName(m);
        if (!mode) throw Refusal{"unknown navigation mode \"" + m + "\""};
        c.navMode = *mode;
        // "on" is either the string "toggle" or a boolean. Any other string falls through to
        // boolean(), which refuses it. With toggle set, flag keeps its default and carries no
        // meaning.
        const json& on = field(request, "on");
        if (on.is_string() && on.get<std::string>() == "toggle")
            c.toggle = true;
        else
            c.flag = boolean(request, "on");
        c.vessel = text(request, "vessel", false);
    } else if (cmd == "input") {
        c.kind = Command::Kind::Input;
        c.text = text(request, "text");
    } else if (cmd == "input_cancel") {
        c.kind = Command::Kind::InputCancel;
    } else if (cmd == "command") {
        c.kind = Command::Kind::CustomCommand;
        c.text = text(request, "label");
    } else if (cmd == "dialog") {
        c.kind = Command::Kind::Dialog;
        c.dialogAction = text(request, "action");
        static const char* const actions[] = {"click", "check", "uncheck", "type", "hold", "release"};
        // The search compares a std::string with each entry, so the characters count and not the
        // pointers. The action stays a string in the Command, so this is where an unknown one is
        // stopped.
        if (std::find(std::begin(actions), std::end(actions), c.dialogAction) == std::end(actions))
            throw Refusal{"\"action\" must be click, check, uncheck, type, hold or release"};
        // The control number is required for each action, while text may be left out even for
        // "type" and is then empty.
        c.controlId = integer(request, "control", 0, 0xFFFF);
        c.text = text(request, "text", false);
    } else if (cmd == "view") {
        c.kind = Command::Kind::View;
        const std::string v = text(request, "view");
        if (v != "cockpit" && v != "external") throw Refusal{"\"view\" must be cockpit or external"};
        c.flag = v == "cockpit";
    } else {
        throw Refusal{"unknown command \"" + cmd + "\""};
    }
    return c;
}

// Built on the first call and shared afterwards. Both lookups walk it, so a mode added here is
// known in both directions; names and numbers must each stay unique, as the first match wins.
const std::vector<std::pair<std::string, int>>& navModeNames() {
    static const std::vector<std::pair<std::string, int>> names = {
        {"killrot", NAVMODE_KILLROT},       {"level", NAVMODE_HLEVEL},  {"prograde", NAVMODE_PROGRADE},
        {"retrograde", NAVMODE_RETROGRADE}, {"normal", NAVMODE_NORMAL}, {"antinormal", NAVMODE_ANTINORMAL},
        {"holdalt", NAVMODE_HOLDALT}};
    return names;
}

}  // namespace

std::optional<int> navModeFromName(const std::string& name) {
    for (const auto& [n, mode] : navModeNames())
        if (n == name) return mode;
    return std::nullopt;
}

// A mode number that is not in the table gives an empty string.
std::string navModeName(int mode) {
    for (const auto& [n, m] : navModeNames())
        if (m == mode) return n;
    return {};
}

// Only a Refusal becomes an error text; any other exception passes to the caller. On success the
// error is empty.
ParsedCommand parseCommand(const nlohmann::json& request) {
    try {
        return {parse(request), {}};
    } catch (const Refusal& r) {
        return {std::nullopt, r.why};
    }
}

ParsedCommand parseCommand(const std::string& body) {
    const json request = json::parse(body, nullptr, /*allow_exceptions=*/false);
    // Must come before the call below: a discarded value is not an object either, so parse would
    // report the wrong reason.
    if (request.is_discarded()) return {std::nullopt, "the request is not JSON"};
    return parseCommand(request);
}

}  // namespace vantor::serve
