// What the runner asks of the display side of the host: opening modes on
// displays, routing scripted keys, buttons, input and dialog actions,
// refreshing, recording what each display drew, writing PNG frames and
// saving display status blocks.
//
// Every scripted action returns an ActionResult; a refused action (no such
// display, no box open ...) carries a message that the runner prints, and the
// run goes on.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ActionResult.h"
#include "VantorAPI.h"

namespace vantor::display {

using ActionResult = vantor::ActionResult;

struct TextItem {
    int x = 0, y = 0;  // pixels, where the text was drawn (top left of the text)
    std::string text;  // UTF-8
    int width = 0;     // pixels
};

// One entry of a display's button menu (ButtonMenu), UTF-8.
struct MenuEntry {
    std::string line1, line2;
    char selchar = 0;
};

struct DisplayRecord {
    std::string slotName;                   // "left", "right", "2", ...
    std::string mode;                       // mode name, empty when closed
    std::vector<TextItem> items;            // last refresh, drawing order
    std::vector<std::string> buttonLabels;  // buttons 0 ... 11, empty for none
    std::vector<MenuEntry> menu;
};

class MfdHost;

struct Options {
    std::filesystem::path framesDir;  // empty: no frames
    double frameEvery = 1.0;          // s of sim time between frames
    double refreshInterval = 1.0;     // s of sim time between refreshes
    bool dumpText = false;            // print a display's text when it changes
    int width = 400, height = 400;
    // false: displays run and record their text and labels as usual but draw
    // no pixels (no surfaces, no frames); for harnesses that drive many
    // sessions and read only the text.
    bool draw = true;
};

// Slot names: "left" = 0, "right" = 1, "2", "3" ... ; nullopt when not a slot name.
std::optional<int> slotFromName(const std::string& name);
std::string slotName(int slot);

class DisplaySystem {
public:
    static DisplaySystem& instance();

    void configure(const Options& options);
    // Forget displays, modes, commands, dialogs, input box and debug string.
    void reset();

    // Status lines for a display, handed to ReadStatus when its mode opens.
    void setStatusLines(int slot, std::vector<std::string> lines);
    ActionResult open(int slot, const std::string& modeName);
    ActionResult close(int slot);
    void closeAll();  // at the end of a run, before modules unload
    // The focus moved to another vessel: like a cockpit switch, every open
    // display is closed and its mode opened again for the new focus vessel.
    void reopenForFocus();

    ActionResult keys(int slot, const std::vector<int>& scanCodes);
    ActionResult button(int slot, int button, int event = PANEL_MOUSE_LBDOWN);
    ActionResult input(const std::string& text);
    ActionResult command(const std::string& label);
    // kind: "click", "check", "uncheck", "type", "hold", "release"
    ActionResult dialog(const std::string& kind, int controlId, const std::string& text = {});
    ActionResult view(bool cockpit);

    // After each host step: refreshes due displays and writes due frames.
    void afterStep(double simt);

    std::vector<DisplayRecord> records() const;
    // Whether a text of the display's last refresh in the slot contains the text.
    bool shows(int slot, const std::string& text) const;
    std::string debugString() const;
    // Scenario lines written by each open display's WriteStatus, per slot.
    std::vector<std::pair<int, std::vector<std::string>>> saveStatus();
    // Mode names registered right now.
    std::vector<std::string> modeNames() const;

    // Drawing objects (pens, brushes) created by modules and not deleted yet.
    std::size_t liveDrawingObjects() const;
    // Writes a frame of the panel now, whatever the frame interval; returns
    // the file written (empty when frames are off or writing failed).
    std::filesystem::path writeFrame();
    // Whether the cockpit view is on (vapiCameraInternal).
    bool cockpitView() const;

    // For the host interface: the display hosting mfd wants a refresh.
    void invalidate(const MFD* mfd);
    MfdHost& mfdHost();

    struct State;  // everything the facade keeps, in DisplaySystem.cpp
    State& state() const { return *state_; }

private:
    DisplaySystem();
    State* state_;  // lives as long as the process: modules may call in until the end
};

// The key names of scripts with their scan codes, in a fixed order.
const std::vector<std::pair<std::string, int>>& keyNames();

// Key names of scripts: UP, DOWN, LEFT, RIGHT, MINUS, EQUALS, KEY0 ... KEY9,
// A ... Z, NUMPAD2/4/6/8; any integer is a scan code. nullopt when unknown.
std::optional<int> scanCodeFromName(const std::string& name);

}  // namespace vantor::display
