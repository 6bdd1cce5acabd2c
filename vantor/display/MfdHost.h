// Display modes and the displays that show them: registration, opening a
// mode on a slot (the mode's message procedure makes the MFD object, the
// host owns it), keys and buttons, refreshes and what each refresh drew.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VantorAPI.h"
#include "display/DisplaySystem.h"
#include "display/Gdi.h"

namespace vantor::display {

struct MfdMode {
    int id = 0;
    std::string name;
    uint32_t key = 0;
    MFDMessageProc proc = nullptr;
};

constexpr int kButtonCount = 12;  // six on each side of a display

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct HostedDisplay {
    int slot = 0;
    int modeId = 0;
    std::string modeName;
    int widthPx = 0, heightPx = 0;
    std::unique_ptr<MFD> mfd;
    SurfacePtr surface;               // what the last refresh drew; null when the host draws nothing
    std::vector<DrawnText> texts;     // text of the last refresh, drawing order
    std::vector<std::string> labels;  // button labels, UTF-8; empty for none
    std::vector<MenuEntry> menu;
    bool invalidated = false;
    bool closed = false;  // closed while one of its calls was running
    int64_t nextPeriodicNs = 0;
    int refreshCount = 0;
};

class MfdHost {
public:
    MfdHost() = default;
    ~MfdHost();
    MfdHost(const MfdHost&) = delete;
    MfdHost& operator=(const MfdHost&) = delete;

    int registerMode(const MFDMODESPEC& spec);
    bool unregisterMode(int modeId);
    std::vector<std::string> modeNames() const;

    ActionResult open(int slot, const std::string& modeName, int widthPx, int heightPx, int64_t nowNs,
                      int64_t intervalNs, const std::vector<std::string>* statusLines);
    ActionResult close(int slot);
    void closeAll();
    // Forgets modes and history; call after closeAll.
    void clear();
    // Whether displays opened from now on draw pixels; without, a refresh
    // records text, labels and menu only.
    void setDrawing(bool on) { drawing_ = on; }

    ActionResult keys(int slot, const std::vector<int>& scanCodes);
    ActionResult button(int slot, int button, int event);

    void invalidate(const MFD* mfd);
    // Refreshes every display whose period has come or that was invalidated.
    void refreshDue(int64_t nowNs, int64_t intervalNs);

    // Open displays in slot order.
    std::vector<const HostedDisplay*> displays() const;
    const HostedDisplay* display(int slot) const;
    std::vector<DisplayRecord> records() const;
    // Whether a text of the display's last refresh contains the text.
    bool shows(int slot, const std::string& text) const;
    std::vector<std::pair<int, std::vector<std::string>>> saveStatus();

    // Called after every refresh (text dump).
    std::function<void(const HostedDisplay&)> onRefresh;

private:
    struct CallGuard;
    void refresh(HostedDisplay& d);
    void destroyLater(std::unique_ptr<HostedDisplay> d);
    void flushClosed();
    HostedDisplay* find(int slot);

    std::vector<MfdMode> modes_;
    int nextModeId_ = 1;
    std::map<int, std::unique_ptr<HostedDisplay>> displays_;
    // Last record of each slot that has shown a mode, kept after it closes.
    std::map<int, DisplayRecord> history_;
    std::vector<std::unique_ptr<HostedDisplay>> closed_;
    int callDepth_ = 0;
    bool drawing_ = true;
};

}  // namespace vantor::display
