/*
 * Hosts displays implemented by module code: it keeps the registered modes, opens one display per
 * slot, passes keys and buttons on, and redraws. Calls into a module may come back and open or
 * close displays, so they run under a CallGuard, and a closed display is destroyed only when no
 * such call is active. refresh() lets the display draw through a DeviceContext, then copies texts,
 * labels and menu into the slot's history. records() and shows() read that history, which outlasts
 * the display until clear().
 */
#include "display/MfdHost.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <sstream>

#include "Cp1252.h"
#include "display/StatusBlock.h"

namespace vantor::display {

namespace {

constexpr std::size_t kMaxLabel = 64;  // longest button label or menu line taken from a module

// Reads at most kMaxLabel bytes, so text without a terminator is cut there. Null gives an empty
// string. The result is a copy and does not depend on the module's buffer.
std::string copyModuleText(const char* text) {
    if (!text) return {};
    return utf8FromCp1252(std::string_view(text, strnlen(text, kMaxLabel)));
}

std::string hexCode(int code) {
    std::ostringstream s;
    s << "0x" << std::hex << std::uppercase << code;
    return s.str();
}

}  // namespace

// Counts nested calls into module code; displays closed meanwhile are
// destroyed only when the outermost call has returned.
struct MfdHost::CallGuard {
    MfdHost& host;
    explicit CallGuard(MfdHost& h) : host(h) { ++host.callDepth_; }
    ~CallGuard() {
        // refresh() inside open() takes the depth from 1 to 2 and back to 1, so nothing is
        // destroyed until the guard of open() ends.
        if (--host.callDepth_ == 0) host.flushClosed();
    }
};

MfdHost::~MfdHost() {
    // At process exit the modules may be gone already: never call into them
    // here. closeAll() is the orderly way out.
    for (auto& [slot, d] : displays_) (void)d->mfd.release();
    // Releasing gives up the module's object without running its destructor; the host's own data,
    // such as the surfaces, is still freed.
    for (auto& d : closed_) (void)d->mfd.release();
}

int MfdHost::registerMode(const MFDMODESPEC& spec) {
    // 0 means refused. The name is copied, cut at kMaxLabel bytes, so the caller's buffer need not
    // outlive the call.
    if (!spec.name || !spec.msgproc) return 0;
    MfdMode mode;
    mode.id = nextModeId_++;
    mode.name.assign(spec.name, strnlen(spec.name, kMaxLabel));
    mode.key = spec.key;
    mode.proc = spec.msgproc;
    modes_.push_back(std::move(mode));
    return modes_.back().id;
}

bool MfdHost::unregisterMode(int modeId) {
    auto it = std::find_if(modes_.begin(), modes_.end(), [&](const MfdMode& m) { return m.id == modeId; });
    if (it == modes_.end()) return false;
    // Slots are gathered first because close() erases from displays_, which would break a loop
    // running over it.
    std::vector<int> slots;
    for (auto& [slot, d] : displays_)
        if (d->modeId == modeId) slots.push_back(slot);
    for (int slot : slots) close(slot);
    // close() may have run module code; look the mode up again.
    std::erase_if(modes_, [&](const MfdMode& m) { return m.id == modeId; });
    return true;
}

std::vector<std::string> MfdHost::modeNames() const {
    std::vector<std::string> names;
    for (const auto& m : modes_) names.push_back(m.name);
    return names;
}

HostedDisplay* MfdHost::find(int slot) {
    auto it = displays_.find(slot);
    return it == displays_.end() ? nullptr : it->second.get();
}

const HostedDisplay* MfdHost::display(int slot) const {
    auto it = displays_.find(slot);
    return it == displays_.end() ? nullptr : it->second.get();
}

std::vector<const HostedDisplay*> MfdHost::displays() const {
    std::vector<const HostedDisplay*> list;
    for (const auto& [slot, d] : displays_) list.push_back(d.get());
    return list;
}

ActionResult MfdHost::open(int slot, const std::string& modeName, int widthPx, int heightPx, int64_t nowNs,
                           int64_t intervalNs, const std::vector<std::string>* statusLines) {
    if (slot < 0) return ActionResult::refused("no display slot " + std::to_string(slot));
    // If two modes share a name, the one registered first is opened.
    auto mode = std::find_if(modes_.begin(), modes_.end(), [&](const MfdMode& m) { return m.name == modeName; });
    if (mode == modes_.end()) {
        std::string known;
        for (const auto& m : modes_) known += (known.empty() ? "" : ", ") + m.name;
        return ActionResult::refused("unknown display mode \"" + modeName +
                                     "\" (registered: " + (known.empty() ? "none" : known) + ")");
    }
    const MfdMode chosen = *mode;  // the procedure may register or unregister modes
    if (find(slot)) close(slot);   // a mode change deletes the old display object

    CallGuard guard(*this);
    // Width goes in the low 16 bits and height in the high 16: 256 by 256 becomes 0x01000100.
    // Larger sizes lose their upper bits here, while the display record keeps the full values.
    const auto packed = static_cast<WPARAM>((static_cast<uint32_t>(widthPx) & 0xFFFF) |
                                            ((static_cast<uint32_t>(heightPx) & 0xFFFF) << 16));
    MFD* created = nullptr;
    try {
        created = reinterpret_cast<MFD*>(chosen.proc(MFD_OPENED, static_cast<UINT>(slot), packed,
                                                     reinterpret_cast<LPARAM>(vapiGetFocusInterface())));
    } catch (...) {
        return ActionResult::refused("display mode \"" + modeName + "\" failed to open: " + describeCurrentException());
    }
    if (!created) return ActionResult::refused("display mode \"" + modeName + "\" made no display");

    auto d = std::make_unique<HostedDisplay>();
    d->slot = slot;
    d->modeId = chosen.id;
    d->modeName = chosen.name;
    d->widthPx = widthPx;
    d->heightPx = heightPx;
    // From here the host owns the object the module created.
    d->mfd.reset(created);
    // Without drawing the surface stays null, and the device context then only records text.
    if (drawing_) d->surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, widthPx, heightPx));
    d->nextPeriodicNs = nowNs + intervalNs;
    // The reference stays good after the move below, since only the owning pointer moves. It also
    // survives a close from module code, because the guard delays destruction until this method
    // returns.
    HostedDisplay& ref = *d;
    if (find(slot)) close(slot);  // the procedure itself opened something here
    displays_[slot] = std::move(d);
    history_[slot] = DisplayRecord{slotName(slot), chosen.name, {}, {}, {}};

    if (statusLines) {
        StatusBlock block(*statusLines);
        try {
            ref.mfd->ReadStatus(block.handle());
        } catch (...) {
            return ActionResult::refused(modeName + ": reading its status failed: " + describeCurrentException());
        }
    }
    // Reading the status runs module code, which may have closed the display again.
    if (!ref.closed) refresh(ref);
    return {};
}

// The closed flag is set at once, so code further up the call stack that still holds the display
// can see it and stop using it.
void MfdHost::destroyLater(std::unique_ptr<HostedDisplay> d) {
    d->closed = true;
    if (callDepth_ > 0) {
        closed_.push_back(std::move(d));
        return;
    }
    // The display's destructor is module code too. If it closes other displays, they are queued
    // and destroyed when this guard ends.
    CallGuard guard(*this);
    try {
        d->mfd.reset();
    } catch (...) {
        (void)d->mfd.release();
    }
}

void MfdHost::flushClosed() {
    while (!closed_.empty()) {
        // The entry leaves the list before its destructor runs, because that destructor may add
        // more entries. The loop goes on until none are left.
        std::unique_ptr<HostedDisplay> d = std::move(closed_.back());
        closed_.pop_back();
        // Counted by hand, since a CallGuard here would call flushClosed() again at its end. The
        // raised depth makes nested closes queue up for this loop.
        ++callDepth_;
        try {
            d->mfd.reset();
        } catch (...) {
            (void)d->mfd.release();
        }
        --callDepth_;
    }
}

ActionResult MfdHost::close(int slot) {
    auto it = displays_.find(slot);
    if (it == displays_.end()) return ActionResult::refused("no display open on " + slotName(slot));
    std::unique_ptr<HostedDisplay> d = std::move(it->second);
    // Removed from the map before destruction, so module code running in the destructor finds the
    // slot free.
    displays_.erase(it);
    auto h = history_.find(slot);
    // An empty mode marks the slot as closed; its last texts, labels and menu stay on record.
    if (h != history_.end()) h->second.mode.clear();
    destroyLater(std::move(d));
    return {};
}

// Takes the first entry afresh each time instead of iterating, because a destructor may close
// further displays.
void MfdHost::closeAll() {
    while (!displays_.empty()) close(displays_.begin()->first);
}

void MfdHost::clear() {
    // Displays go first: destroying them runs module code that can still use the modes, and
    // close() writes to the history.
    closeAll();
    modes_.clear();
    history_.clear();
}

void MfdHost::refresh(HostedDisplay& d) {
    CallGuard guard(*this);
    if (d.surface) {
        cairo_t* cr = cairo_create(d.surface.get());
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    {
        // The context lives only for this block, so a handle the module keeps after Update() no
        // longer resolves.
        DeviceContext dc(d.surface.get(), d.widthPx, d.heightPx);
        std::string failure;
        try {
            d.mfd->Update(dc.handle());
        } catch (...) {
            failure = describeCurrentException();
        }
        // Cairo may hold back drawing; flushing makes the pixels current for code that reads the
        // surface directly.
        if (d.surface) cairo_surface_flush(d.surface.get());
        if (!d.closed) d.texts = dc.texts();
        if (!failure.empty()) d.texts.push_back(DrawnText{4, 4, 0, "(display failed: " + failure + ")"});
    }
    // Update() may have closed this display. The guard keeps the object alive up to here, but the
    // module must not be asked for anything more.
    if (d.closed) return;
    d.labels.assign(kButtonCount, {});
    d.menu.clear();
    try {
        // The flag is tested for each button because fetching a label can itself close the
        // display. Labels not reached stay empty.
        for (int b = 0; b < kButtonCount && !d.closed; ++b) d.labels[b] = copyModuleText(d.mfd->ButtonLabel(b));
        const MFDBUTTONMENU* menu = nullptr;
        const int count = d.closed ? 0 : d.mfd->ButtonMenu(&menu);
        // A null menu or a count of zero or less gives no lines, and a larger count is capped at
        // kButtonCount.
        for (int i = 0; menu && i < std::min(count, kButtonCount); ++i)
            d.menu.push_back({copyModuleText(menu[i].line1), copyModuleText(menu[i].line2), menu[i].selchar});
    } catch (...) {
        // labels stay as far as they came
    }
    // Cleared after the module calls, so an invalidate() made while drawing does not cause another
    // refresh on the next step.
    d.invalidated = false;
    ++d.refreshCount;
    auto h = history_.find(d.slot);
    if (h != history_.end()) {
        h->second.items.clear();
        for (const auto& t : d.texts) h->second.items.push_back({t.x, t.y, t.text, t.widthPx});
        h->second.buttonLabels = d.labels;
        h->second.menu = d.menu;
    }
    // Still under the guard, so the display stays alive even if the callback closes it.
    if (onRefresh) onRefresh(d);
}

// Only sets a flag; the redraw happens in the next refreshDue(). The pointer is compared and not
// dereferenced, so an unknown one has no effect.
void MfdHost::invalidate(const MFD* mfd) {
    for (auto& [slot, d] : displays_)
        if (d->mfd.get() == mfd) d->invalidated = true;
}

void MfdHost::refreshDue(int64_t nowNs, int64_t intervalNs) {
    // A refresh can open or close displays, so the slots are listed first and each is looked up
    // again before use.
    std::vector<int> slots;
    for (auto& [slot, d] : displays_) slots.push_back(slot);
    for (int slot : slots) {
        HostedDisplay* d = find(slot);
        if (!d) continue;
        bool due = d->invalidated;
        if (nowNs >= d->nextPeriodicNs) {
            due = true;
            // One refresh per step however long the step was; keep to the grid.
            const int64_t periods = (nowNs - d->nextPeriodicNs) / intervalNs + 1;
            // With the next refresh due at 100, an interval of 50 and the time at 230, periods is
            // 130 / 50 + 1 = 3 and the next one falls at 250. The interval must be above zero, as
            // it is a divisor.
            d->nextPeriodicNs += periods * intervalNs;
        }
        if (due) refresh(*d);
    }
}

ActionResult MfdHost::keys(int slot, const std::vector<int>& scanCodes) {
    if (!find(slot)) return ActionResult::refused("keys for " + slotName(slot) + ": no display open there");
    std::string unused;
    for (int code : scanCodes) {
        // Looked up for each key, because the key before may have closed or replaced the display.
        // Keys delivered before a refusal are not taken back.
        HostedDisplay* d = find(slot);
        if (!d) return ActionResult::refused("keys for " + slotName(slot) + ": the display closed");
        if (code < 0 || code > 0xFF)
            return ActionResult::refused("key code " + std::to_string(code) +
                                         " is not a keyboard scan code (0 ... 255)");
        bool consumed = false;
        {
            // The guard covers one key only, so displays closed by it are destroyed before the
            // next lookup. It also keeps d valid for the refresh and the error message.
            CallGuard guard(*this);
            try {
                consumed = d->mfd->ConsumeKeyBuffered(static_cast<uint32_t>(code));
            } catch (...) {
                return ActionResult::refused(d->modeName + " failed on key " + hexCode(code) + ": " +
                                             describeCurrentException());
            }
            if (consumed && !d->closed) refresh(*d);
        }
        if (!consumed) unused += (unused.empty() ? "" : ", ") + hexCode(code);
    }
    ActionResult result;
    // Unused keys are reported in the message but do not refuse the request.
    if (!unused.empty()) result.message = slotName(slot) + ": key " + unused + " not used by the display";
    return result;
}

ActionResult MfdHost::button(int slot, int button, int event) {
    HostedDisplay* d = find(slot);
    if (!d) return ActionResult::refused("button for " + slotName(slot) + ": no display open there");
    if (button < 0 || button >= kButtonCount)
        return ActionResult::refused("button " + std::to_string(button) + " does not exist (0 ... 11)");
    // Held to the end of the method, so d can still be read after the module has closed the
    // display.
    CallGuard guard(*this);
    bool consumed = false;
    try {
        consumed = d->mfd->ConsumeButton(button, event);
    } catch (...) {
        return ActionResult::refused(d->modeName + " failed on button " + std::to_string(button) + ": " +
                                     describeCurrentException());
    }
    if (consumed && !d->closed) refresh(*d);
    ActionResult result;
    if (!consumed) result.message = slotName(slot) + ": button " + std::to_string(button) + " not used by the display";
    return result;
}

// Includes slots whose display has closed; their mode is empty.
std::vector<DisplayRecord> MfdHost::records() const {
    std::vector<DisplayRecord> list;
    for (const auto& [slot, record] : history_) list.push_back(record);
    return list;
}

// The text must lie within a single drawn item; a phrase split over two textOut() calls is not
// found. A closed slot still matches on its last contents.
bool MfdHost::shows(int slot, const std::string& text) const {
    const auto it = history_.find(slot);
    if (it == history_.end()) return false;
    return std::any_of(it->second.items.begin(), it->second.items.end(),
                       [&](const TextItem& item) { return item.text.find(text) != std::string::npos; });
}

std::vector<std::pair<int, std::vector<std::string>>> MfdHost::saveStatus() {
    std::vector<std::pair<int, std::vector<std::string>>> blocks;
    std::vector<int> slots;
    for (auto& [slot, d] : displays_) slots.push_back(slot);
    for (int slot : slots) {
        HostedDisplay* d = find(slot);
        if (!d) continue;
        StatusBlock block;
        CallGuard guard(*this);
        try {
            d->mfd->WriteStatus(block.handle());
        } catch (...) {
            // A display that fails to write its status is left out, and the others are still
            // saved.
            continue;
        }
        // Displays that wrote nothing get no block.
        if (!block.lines().empty()) blocks.emplace_back(slot, block.lines());
    }
    return blocks;
}

}  // namespace vantor::display
