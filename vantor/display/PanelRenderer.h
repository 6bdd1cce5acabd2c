// A frame of the cockpit panel as a pilot sees it: every open display in
// its bezel with six labelled buttons on each side, a status strip (sim
// time, focus vessel, view, debug line), and any open dialog and input box
// floating over the panel.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "display/MfdHost.h"
#include "ui/Dialogs.h"
#include "ui/InputBox.h"

namespace vantor::display {

struct PanelScene {
    std::vector<const HostedDisplay*> displays;  // slot order
    std::vector<const ui::Dialog*> dialogs;      // oldest first
    const ui::InputBox* inputBox = nullptr;      // drawn when open
    double simTimeS = 0;
    std::string focusName;  // UTF-8
    bool cockpitView = true;
    std::string debugLine;                        // UTF-8
    int emptyWidthPx = 400, emptyHeightPx = 400;  // display size for the panel when none is open
};

// Writes the frame as PNG. On failure returns false and says why in error.
bool writePanelPng(const PanelScene& scene, const std::filesystem::path& file, std::string& error);

// One display in its bezel, as the frames draw it, on its own: the size of
// the picture and where its twelve button caps sit (pixels, top left of the
// picture; buttons 0 ... 5 down the left side, 6 ... 11 down the right).
struct UnitLayout {
    int widthPx = 0, heightPx = 0;
    struct Cap {
        double x = 0, y = 0, width = 0, height = 0;
    };
    std::vector<Cap> caps;
};
UnitLayout unitLayout(int displayWidthPx, int displayHeightPx);
// The display unit as PNG bytes. On failure returns false and says why in error.
bool renderUnitPng(const HostedDisplay& display, std::string& png, std::string& error);

// "frame_0000123.40.png" for 123.4 s: fixed width, so names sort by time.
std::string frameFileName(int64_t simTimeNs);

}  // namespace vantor::display
