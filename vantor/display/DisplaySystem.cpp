// The display side of the host as the runner sees it. It owns the hosted
// displays, the input box, the custom commands, the dialogs, the debug line
// and the cockpit-view flag, and decides when displays refresh and when
// frames are written.
//
// Per host step the runner calls afterStep(simt) once the step's callbacks
// have run: due displays refresh (their period came, or their module
// invalidated them), then a frame is written when one is due. Keys and
// buttons that a display consumes refresh it at once.
#include "display/DisplaySystem.h"

#include <array>
#include <cmath>
#include <cstring>
#include <iostream>
#include <map>

#include "Cp1252.h"
#include "display/DisplayState.h"
#include "display/Gdi.h"
#include "display/MfdHost.h"
#include "display/PanelRenderer.h"
#include "ui/CustomCommands.h"
#include "ui/Dialogs.h"
#include "ui/InputBox.h"

namespace vantor::display {

namespace {

constexpr int kMaxDisplaySide = 4096;  // pixels; larger sizes are cut to this

}  // namespace

std::optional<int> slotFromName(const std::string& name) {
    if (name == "left") return 0;
    if (name == "right") return 1;
    // Four digits at most keep the number at 9999 or below, so the sum cannot overflow. "0" and
    // "1" are accepted beside "left" and "right".
    if (name.empty() || name.size() > 4) return std::nullopt;
    int slot = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return std::nullopt;
        slot = slot * 10 + (c - '0');
    }
    return slot;
}

std::string slotName(int slot) { return slot == 0 ? "left" : slot == 1 ? "right" : std::to_string(slot); }

const std::vector<std::pair<std::string, int>>& keyNames() {
    static const std::vector<std::pair<std::string, int>> names = {
        {"UP", 0xC8},      {"DOWN", 0xD0},    {"LEFT", 0xCB},    {"RIGHT", 0xCD},   {"MINUS", 0x0C}, {"EQUALS", 0x0D},
        {"KEY0", 0x0B},    {"KEY1", 0x02},    {"KEY2", 0x03},    {"KEY3", 0x04},    {"KEY4", 0x05},  {"KEY5", 0x06},
        {"KEY6", 0x07},    {"KEY7", 0x08},    {"KEY8", 0x09},    {"KEY9", 0x0A},    {"Q", 0x10},     {"W", 0x11},
        {"E", 0x12},       {"R", 0x13},       {"T", 0x14},       {"Y", 0x15},       {"U", 0x16},     {"I", 0x17},
        {"O", 0x18},       {"P", 0x19},       {"A", 0x1E},       {"S", 0x1F},       {"D", 0x20},     {"F", 0x21},
        {"G", 0x22},       {"H", 0x23},       {"J", 0x24},       {"K", 0x25},       {"L", 0x26},     {"Z", 0x2C},
        {"X", 0x2D},       {"C", 0x2E},       {"V", 0x2F},       {"B", 0x30},       {"N", 0x31},     {"M", 0x32},
        {"NUMPAD8", 0x48}, {"NUMPAD4", 0x4B}, {"NUMPAD6", 0x4D}, {"NUMPAD2", 0x50},
    };
    return names;
}

std::optional<int> scanCodeFromName(const std::string& name) {
    // Names are compared exactly, upper case included, and come before the number reading.
    for (const auto& [key, code] : keyNames())
        if (key == name) return code;
    // Any integer (decimal, or hexadecimal with 0x) is a scan code.
    if (name.empty()) return std::nullopt;
    try {
        std::size_t used = 0;
        // Base 0 lets the prefix decide: 28 and 0x1C both give 28, and 010 is read as octal 8. A
        // text without digits or a number too large for long throws, which the handler below turns
        // into nullopt.
        const long value = std::stol(name, &used, 0);
        // Comparing the used length refuses trailing characters, as in "12ab", which stol alone
        // would read as 12.
        if (used != name.size() || value < 0 || value > 0xFF) return std::nullopt;
        return static_cast<int>(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

DisplaySystem::DisplaySystem() : state_(new State) {
    // The host calls this with a display that has refreshed. Capturing this is sound because the
    // single instance lives as long as the process.
    state_->host.onRefresh = [this](const HostedDisplay& d) {
        State& s = *state_;
        if (!s.options.dumpText) return;
        std::vector<std::string> lines;
        for (const auto& t : d.texts) lines.push_back(t.text);
        auto& last = s.dumpedText[d.slot];
        // Only the texts are compared, not the mode or positions. A slot not seen before starts
        // with an empty list, so a display without text prints nothing at first.
        if (lines == last) return;
        last = lines;
        char stamp[48];
        std::snprintf(stamp, sizeof stamp, "[t=%.2f s] ", static_cast<double>(s.nowNs) / 1e9);
        std::cout << stamp << slotName(d.slot) << " " << d.modeName << "\n";
        for (const auto& line : lines) std::cout << "    " << line << "\n";
        std::cout.flush();
    };
}

DisplaySystem& DisplaySystem::instance() {
    // Never destroyed: module code may still call in during process exit.
    static DisplaySystem* system = new DisplaySystem;
    return *system;
}

void DisplaySystem::configure(const Options& options) {
    State& s = *state_;
    s.options = options;
    s.options.width = std::clamp(options.width, 16, kMaxDisplaySide);
    s.options.height = std::clamp(options.height, 16, kMaxDisplaySide);
    // Written as a negated comparison so that NaN falls back to 1 s too, along with zero and
    // negative values.
    if (!(s.options.frameEvery > 0)) s.options.frameEvery = 1.0;
    if (!(s.options.refreshInterval > 0)) s.options.refreshInterval = 1.0;
    // An empty folder is the one sign for "no frames" that afterStep, closeAll and writeFrame
    // test, so turning drawing off needs no further check there.
    if (!s.options.draw) s.options.framesDir.clear();
    s.host.setDrawing(s.options.draw);
    s.framesFailed = false;
    // Makes a frame due at the next afterStep, whatever schedule ran before.
    s.nextFrameNs = s.nowNs;
}

void DisplaySystem::reset() {
    State& s = *state_;
    // Comes first because it may still write a last frame, which needs the time, the displays and
    // the debug line that are cleared below. The options survive a reset.
    closeAll();
    s.host.clear();
    s.commands.clear();
    s.dialogs.clear();
    s.inputBox.close();
    s.debug.fill('\0');
    s.cockpit = true;
    s.nowNs = 0;
    s.nextFrameNs = 0;
    s.lastFrameNs = -1;
    s.framesFailed = false;
    s.statusLines.clear();
    s.dumpedText.clear();
}

void DisplaySystem::setStatusLines(int slot, std::vector<std::string> lines) {
    state_->statusLines[slot] = std::move(lines);
}

ActionResult DisplaySystem::open(int slot, const std::string& modeName) {
    State& s = *state_;
    // A scenario's status block belongs to the first opening of its display.
    std::optional<std::vector<std::string>> status;
    if (auto it = s.statusLines.find(slot); it != s.statusLines.end()) {
        status = std::move(it->second);
        s.statusLines.erase(it);
    }
    // The host gets a pointer into the local block, or null when none was waiting, so status has
    // to outlive this call.
    ActionResult result = s.host.open(slot, modeName, s.options.width, s.options.height, s.nowNs, s.intervalNs(),
                                      status ? &*status : nullptr);
    if (!result.ok && status) s.statusLines[slot] = std::move(*status);  // keep it for a later opening
    return result;
}

ActionResult DisplaySystem::close(int slot) { return state_->host.close(slot); }

void DisplaySystem::closeAll() {
    State& s = *state_;
    // Writes the closing picture when the current time has no frame yet. With a frame every 10 s
    // and a run ending at 25 s, the last regular frame is from 20 s and this adds one for 25 s. It
    // must happen before anything closes, and a repeated call finds nothing open and writes none.
    if (!s.options.framesDir.empty() && !s.framesFailed && s.lastFrameNs != s.nowNs &&
        (!s.host.displays().empty() || !s.dialogs.openDialogs().empty()))
        writeFrame();
    s.inputBox.close();
    s.dialogs.closeAll();
    s.host.closeAll();
}

void DisplaySystem::reopenForFocus() {
    State& s = *state_;
    std::vector<std::pair<int, std::string>> open;
    // Slot and mode are copied before the first close, because both are needed again after the
    // display they came from is gone.
    for (const HostedDisplay* d : s.host.displays()) open.emplace_back(d->slot, d->modeName);
    for (const auto& [slot, mode] : open) {
        s.host.close(slot);
        // Goes to the host directly, not through open, so a status block still waiting for this
        // slot is left alone and the reopened mode gets none.
        s.host.open(slot, mode, s.options.width, s.options.height, s.nowNs, s.intervalNs(), nullptr);
    }
}

ActionResult DisplaySystem::keys(int slot, const std::vector<int>& scanCodes) {
    return state_->host.keys(slot, scanCodes);
}

ActionResult DisplaySystem::button(int slot, int button, int event) { return state_->host.button(slot, button, event); }

ActionResult DisplaySystem::input(const std::string& text) { return state_->inputBox.answer(text); }

ActionResult DisplaySystem::command(const std::string& label) { return state_->commands.invoke(label); }

ActionResult DisplaySystem::dialog(const std::string& kind, int controlId, const std::string& text) {
    return state_->dialogs.scriptAction(kind, controlId, text);
}

ActionResult DisplaySystem::view(bool cockpit) {
    state_->cockpit = cockpit;
    return {};
}

void DisplaySystem::afterStep(double simt) {
    State& s = *state_;
    // Set before the refresh, since the text dump stamps its output with this time and the frame
    // below takes it as well.
    s.nowNs = toNs(simt);
    // Refreshing ahead of the frame lets the picture show what the displays drew in this step.
    s.host.refreshDue(s.nowNs, s.intervalNs());
    if (!s.options.framesDir.empty() && !s.framesFailed && s.nowNs >= s.nextFrameNs) {
        writeFrame();
        const int64_t every = s.frameEveryNs();
        // Moves to the first grid time after now, so a long step yields one frame and no backlog.
        // With next at 10 s, a period of 10 s and now at 37 s, 27 / 10 + 1 is 3 periods and next
        // becomes 40 s.
        s.nextFrameNs += ((s.nowNs - s.nextFrameNs) / every + 1) * every;
    }
}

std::filesystem::path DisplaySystem::writeFrame() {
    State& s = *state_;
    if (s.options.framesDir.empty()) return {};
    std::error_code ec;
    // The error code form does not throw, and a folder that already exists is no error.
    std::filesystem::create_directories(s.options.framesDir, ec);
    if (ec) {
        std::cerr << "vantor: cannot create the frames folder " << s.options.framesDir.string() << ": " << ec.message()
                  << "; no frames will be written\n";
        // Stops the frames of afterStep and closeAll until configure or reset clears it; a direct
        // call of writeFrame still tries again.
        s.framesFailed = true;
        return {};
    }
    PanelScene scene;
    scene.displays = s.host.displays();
    scene.dialogs = s.dialogs.openDialogs();
    // The scene borrows the input box from the state, so it must not be kept beyond this call.
    scene.inputBox = &s.inputBox;
    scene.simTimeS = static_cast<double>(s.nowNs) / 1e9;
    if (OBJHANDLE focus = vapiGetFocusObject()) {
        char name[64] = {};
        vapiGetObjectName(focus, name, sizeof name);
        // Forces an end inside the buffer, so at most 63 bytes of the name are used.
        name[sizeof name - 1] = '\0';
        scene.focusName = utf8FromCp1252(name);
    }
    scene.cockpitView = s.cockpit;
    scene.debugLine = debugString();
    scene.emptyWidthPx = s.options.width;
    scene.emptyHeightPx = s.options.height;
    std::filesystem::path file = s.options.framesDir / frameFileName(s.nowNs);
    std::string error;
    if (!writePanelPng(scene, file, error)) {
        std::cerr << "vantor: " << error << "; no more frames will be written\n";
        s.framesFailed = true;
        return {};
    }
    // Reached only after a successful write; closeAll compares it with the current time to avoid a
    // second frame for the same moment.
    s.lastFrameNs = s.nowNs;
    return file;
}

std::vector<DisplayRecord> DisplaySystem::records() const { return state_->host.records(); }
bool DisplaySystem::shows(int slot, const std::string& text) const { return state_->host.shows(slot, text); }

std::string DisplaySystem::debugString() const {
    const auto& d = state_->debug;
    // The search for the end stops one short of the buffer size, so at most 255 bytes are read
    // even when no terminator was stored.
    return utf8FromCp1252(std::string_view(d.data(), strnlen(d.data(), d.size() - 1)));
}

std::vector<std::pair<int, std::vector<std::string>>> DisplaySystem::saveStatus() { return state_->host.saveStatus(); }

std::vector<std::string> DisplaySystem::modeNames() const { return state_->host.modeNames(); }

std::size_t DisplaySystem::liveDrawingObjects() const { return liveObjectCount(); }

bool DisplaySystem::cockpitView() const { return state_->cockpit; }

void DisplaySystem::invalidate(const MFD* mfd) { state_->host.invalidate(mfd); }

MfdHost& DisplaySystem::mfdHost() { return state_->host; }

}  // namespace vantor::display
