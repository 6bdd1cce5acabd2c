// What the display facade keeps. Shared by the facade and the host
// interface functions (debug line, input box, commands, dialogs).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "display/DisplaySystem.h"
#include "display/MfdHost.h"
#include "ui/CustomCommands.h"
#include "ui/Dialogs.h"
#include "ui/InputBox.h"

namespace vantor::display {

constexpr std::size_t kDebugSize = 256;

// Rounds instead of cutting, so a time like 0.3 s does not land one nanosecond short of a due
// time.
inline int64_t toNs(double seconds) { return static_cast<int64_t>(std::llround(seconds * 1e9)); }

struct DisplaySystem::State {
    Options options;
    MfdHost host;
    ui::InputBox inputBox;
    ui::CustomCommands commands;
    ui::Dialogs dialogs;
    std::array<char, kDebugSize> debug{};
    bool cockpit = true;
    int64_t nowNs = 0;
    int64_t nextFrameNs = 0;
    // Time of the last frame written; -1 stands for none, so a frame at time 0 still counts as
    // new.
    int64_t lastFrameNs = -1;
    bool framesFailed = false;
    std::map<int, std::vector<std::string>> statusLines;
    std::map<int, std::vector<std::string>> dumpedText;

    int64_t intervalNs() const { return std::max<int64_t>(1, toNs(options.refreshInterval)); }
    // At least 1 ns, since afterStep divides by this value; a tiny interval would otherwise round
    // to 0.
    int64_t frameEveryNs() const { return std::max<int64_t>(1, toNs(options.frameEvery)); }
};

}  // namespace vantor::display
