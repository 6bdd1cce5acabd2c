/*
 * Runs dialogs without a screen. A registered resource becomes a template, open() copies it into a
 * live Dialog with its own handle, and module calls and scripted actions then read or change that
 * copy's controls. Messages go through send(), which calls the dialog procedure directly, so a
 * procedure may open or close dialogs in the middle of a call here. Handles are resolved by
 * arithmetic on the dialog's base handle and looked up in the open dialogs, which is how stale
 * ones are noticed.
 */
#include "ui/Dialogs.h"

#include <algorithm>
#include <cstring>

namespace vantor::ui {

namespace {

// The first dialog gets 0x200000 and the second 0x201000; the first dialog's third control is
// 0x200003.
constexpr uintptr_t kHandleStride = 0x1000;  // room for a dialog's controls
// This gives 4094 controls, whose handles end at base + 0xFFE and so stay below the next dialog's
// base.
constexpr int kMaxControls = static_cast<int>(kHandleStride) - 2;
constexpr std::size_t kMaxText = 4096;

std::string copyText(const char* text) { return text ? std::string(text, strnlen(text, kMaxText)) : std::string(); }

bool isCheckBox(const DialogControlState& c) { return c.kind == DLGCTRL_CHECKBOX; }
bool isButton(const DialogControlState& c) { return c.kind == DLGCTRL_BUTTON; }

// Packs the id into the low 16 bits and the code above them: id 2 with kEditChanged gives
// 0x03000002. Higher bits of the id are lost.
WPARAM command(int id, unsigned code) {
    return static_cast<WPARAM>((static_cast<unsigned>(id) & 0xFFFF) | (code << 16));
}

}  // namespace

// Registering the same module and id again replaces the template. Dialogs already open keep their
// own copy.
void Dialogs::registerResource(HINSTANCE module, const DialogResource* resource) {
    if (!resource) return;
    DialogTemplate t;
    t.id = resource->id;
    t.caption = copyText(resource->caption);
    t.font = copyText(resource->font);
    t.pointSize = resource->pointSize;
    t.width = resource->width;
    t.height = resource->height;
    t.style = resource->style;
    // A null array or a negative count gives a dialog without controls, and a count above the
    // limit is cut.
    const int count = resource->controls ? std::clamp(resource->controlCount, 0, kMaxControls) : 0;
    for (int i = 0; i < count; ++i) {
        const DialogControl& c = resource->controls[i];
        DialogControlState s;
        s.id = c.id;
        s.kind = c.kind;
        s.text = copyText(c.text);
        s.x = c.x;
        s.y = c.y;
        s.width = c.width;
        s.height = c.height;
        s.style = c.style;
        t.controls.push_back(std::move(s));
    }
    resources_[{module, resource->id}] = std::move(t);
}

// Returns null when the module has no such resource or the procedure is missing; nothing is opened
// then.
HWND Dialogs::open(HINSTANCE module, int resourceId, DLGPROC proc, void* context) {
    auto it = resources_.find({module, resourceId});
    if (it == resources_.end() || !proc) return nullptr;
    auto dialog = std::make_shared<Dialog>();
    dialog->handle = nextHandle_;
    nextHandle_ += kHandleStride;
    dialog->layout = it->second;
    dialog->proc = proc;
    dialog->context = context;
    // The dialog is entered before WM_INITDIALOG is sent, so the procedure can already look up and
    // fill its controls by handle.
    open_[dialog->handle] = dialog;
    // Focus goes to the first control that takes it.
    HWND focus = nullptr;
    for (const auto& c : dialog->layout.controls)
        if (c.style & DLGSTYLE_TABSTOP) {
            focus = controlHandle(*dialog, c);
            break;
        }
    // The procedure's result is not used. If it closes the dialog during this message, the local
    // pointer keeps the object alive, and the handle returned below no longer resolves.
    send(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), reinterpret_cast<LPARAM>(context));
    return reinterpret_cast<HWND>(dialog->handle);
}

// Takes the dialog's own handle only; a control's handle is not a key of the map and fails.
bool Dialogs::close(HWND window) {
    auto it = open_.find(reinterpret_cast<uintptr_t>(window));
    if (it == open_.end() || it->second->closing) return false;
    std::shared_ptr<Dialog> dialog = it->second;
    // Set before the message, so a close() from within WM_DESTROY returns false instead of sending
    // it again. The dialog stays in the map until the procedure returns, which lets it still read
    // its controls.
    dialog->closing = true;
    send(dialog, WM_DESTROY, 0, 0);
    open_.erase(dialog->handle);
    return true;
}

INT_PTR Dialogs::defaultProc(HWND window, UINT message, WPARAM, LPARAM) {
    auto dialog = dialogOf(window);
    if (!dialog) return 0;
    // Closing the window asks the procedure to cancel, as the close box does.
    if (message == WM_CLOSE) send(dialog, WM_COMMAND, command(IDCANCEL, kButtonClicked), 0);
    return 0;
}

void* Dialogs::context(HWND window) const {
    auto dialog = dialogOf(window);
    return dialog ? dialog->context : nullptr;
}

// Rounds down to the stride, so a control's handle leads to its dialog: 0x201003 becomes 0x201000.
std::shared_ptr<Dialog> Dialogs::dialogOf(HWND window) const {
    const auto v = reinterpret_cast<uintptr_t>(window);
    auto it = open_.find(v - v % kHandleStride);
    return it == open_.end() ? nullptr : it->second;
}

// The first control with the id wins. An id of -1 never matches, so controls carrying it cannot be
// addressed by id.
DialogControlState* Dialogs::control(Dialog& dialog, int id) const {
    for (auto& c : dialog.layout.controls)
        if (c.id == id && id != -1) return &c;
    return nullptr;
}

const DialogControlState* Dialogs::control(const Dialog& dialog, int id) const {
    for (const auto& c : dialog.layout.controls)
        if (c.id == id && id != -1) return &c;
    return nullptr;
}

// The index comes from the element's address, so c must refer into this dialog's own controls
// vector, never to a copy.
HWND Dialogs::controlHandle(const Dialog& dialog, const DialogControlState& c) const {
    const auto index = static_cast<uintptr_t>(&c - dialog.layout.controls.data());
    return reinterpret_cast<HWND>(dialog.handle + 1 + index);
}

// Offset 0 is the dialog itself and gives null, as does an offset past the last control. The
// pointer returned is only good while the dialog stays open, since the shared pointer here ends
// with the call.
DialogControlState* Dialogs::controlOfHandle(HWND window) const {
    auto dialog = dialogOf(window);
    if (!dialog) return nullptr;
    const auto offset = reinterpret_cast<uintptr_t>(window) - dialog->handle;
    if (offset == 0 || offset > dialog->layout.controls.size()) return nullptr;
    return &dialog->layout.controls[offset - 1];
}

HWND Dialogs::item(HWND window, int id) const {
    auto dialog = dialogOf(window);
    if (!dialog) return nullptr;
    const DialogControlState* c = control(*dialog, id);
    return c ? controlHandle(*dialog, *c) : nullptr;
}

bool Dialogs::setItemText(HWND window, int id, const char* text) {
    auto dialog = dialogOf(window);
    DialogControlState* c = dialog ? control(*dialog, id) : nullptr;
    if (!c) return false;
    c->text = copyText(text);
    return true;
}

UINT Dialogs::getItemText(HWND window, int id, char* buffer, int size) const {
    if (!buffer || size <= 0) return 0;
    // Emptied before the lookup, so a failed call still leaves a terminated string.
    buffer[0] = '\0';
    auto dialog = dialogOf(window);
    const DialogControlState* c = dialog ? control(*dialog, id) : nullptr;
    if (!c) return 0;
    // Leaves one byte for the terminator: "Hello!" with size 5 stores "Hell" and returns 4.
    const std::size_t n = std::min(c->text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, c->text.data(), n);
    buffer[n] = '\0';
    return static_cast<UINT>(n);
}

bool Dialogs::checkButton(HWND window, int id, UINT check) {
    auto dialog = dialogOf(window);
    DialogControlState* c = dialog ? control(*dialog, id) : nullptr;
    if (!c || !(isCheckBox(*c) || isButton(*c))) return false;
    // Any value other than BST_CHECKED clears the mark. No message is sent, unlike a scripted
    // check.
    c->checked = check == BST_CHECKED;
    return true;
}

UINT Dialogs::isChecked(HWND window, int id) const {
    auto dialog = dialogOf(window);
    const DialogControlState* c = dialog ? control(*dialog, id) : nullptr;
    return c && c->checked ? BST_CHECKED : BST_UNCHECKED;
}

// Works on control handles only. False therefore means either that the control was enabled before
// or that the handle is not a control.
bool Dialogs::enable(HWND window, bool on) {
    DialogControlState* c = controlOfHandle(window);
    if (!c) return false;
    const bool wasDisabled = !c->enabled;
    c->enabled = on;
    // A disabled button cannot remain held, so a later release is refused until it is held again.
    if (!on) c->pushed = false;
    return wasDisabled;
}

bool Dialogs::isEnabled(HWND window) const {
    const DialogControlState* c = controlOfHandle(window);
    if (c) return c->enabled;
    // An open dialog itself counts as enabled. The remainder test keeps out handles that lie in
    // its range but match no control.
    return dialogOf(window) != nullptr && reinterpret_cast<uintptr_t>(window) % kHandleStride == 0;
}

LRESULT Dialogs::sendItemMessage(HWND window, int id, UINT message, WPARAM wparam, LPARAM) {
    auto dialog = dialogOf(window);
    DialogControlState* c = dialog ? control(*dialog, id) : nullptr;
    if (!c) return 0;
    switch (message) {
        case BM_GETCHECK:
            return c->checked ? BST_CHECKED : BST_UNCHECKED;
        case BM_SETCHECK:
            c->checked = wparam == BST_CHECKED;
            return 0;
        // Combines the check mark and the held state; this is how a procedure that polls the
        // button notices a scripted hold.
        case BM_GETSTATE:
            return (c->checked ? BST_CHECKED : 0) | (c->pushed ? BST_PUSHED : 0);
        default:
            return 0;
    }
}

bool Dialogs::registerControlKit(HINSTANCE module) {
    controlKit_.insert(module);
    return true;
}

bool Dialogs::unregisterControlKit(HINSTANCE module) { return controlKit_.erase(module) > 0; }

// An exception from the procedure stops here and counts as a result of 0, so callers carry on as
// after an unhandled message.
INT_PTR Dialogs::send(const std::shared_ptr<Dialog>& dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    // The procedure may close the dialog meanwhile, which drops the caller's pointer.
    std::shared_ptr<Dialog> keep = dialog;  // NOLINT(performance-unnecessary-copy-initialization)
    try {
        return keep->proc(reinterpret_cast<HWND>(keep->handle), message, wparam, lparam);
    } catch (...) {
        return 0;
    }
}

// Refusals come before any change. Otherwise the control's state is updated first and the message
// sent last, so the procedure sees the new state.
ActionResult Dialogs::scriptAction(const std::string& kind, int controlId, const std::string& text) {
    static const std::vector<std::string> kinds = {"click", "check", "uncheck", "type", "hold", "release"};
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
        return ActionResult::refused("dialog action \"" + kind +
                                     "\" unknown (click, check, uncheck, type, hold, release)");
    if (open_.empty())
        return ActionResult::refused("dialog " + kind + " " + std::to_string(controlId) + ": no dialog is open");
    // Handles only grow and the map is sorted by them, so the last entry is the newest dialog
    // still open. The empty check above makes std::prev valid.
    std::shared_ptr<Dialog> dialog = std::prev(open_.end())->second;
    const std::string where = "dialog \"" + dialog->layout.caption + "\": ";
    const std::string what = kind + " " + std::to_string(controlId);

    DialogControlState* c = control(*dialog, controlId);
    if (!c) {
        // The close box and the Enter key send these even without a button of that id.
        if (kind == "click" && (controlId == IDCANCEL || controlId == IDOK)) {
            send(dialog, WM_COMMAND, command(controlId, kButtonClicked), 0);
            return {};
        }
        return ActionResult::refused(where + what + ": no control " + std::to_string(controlId));
    }
    if (!c->enabled)
        return ActionResult::refused(where + what + ": control " + std::to_string(controlId) + " is disabled");
    const LPARAM controlWindow = reinterpret_cast<LPARAM>(controlHandle(*dialog, *c));

    if (kind == "click") {
        if (!isButton(*c) && !isCheckBox(*c))
            return ActionResult::refused(where + what + ": control is neither a button nor a check box");
        if (isCheckBox(*c)) c->checked = !c->checked;  // auto check boxes toggle first
        send(dialog, WM_COMMAND, command(controlId, kButtonClicked), controlWindow);
        return {};
    }
    if (kind == "check" || kind == "uncheck") {
        if (!isCheckBox(*c)) return ActionResult::refused(where + what + ": control is not a check box");
        const bool want = kind == "check";
        // Already in the wanted state: the result says so, and the procedure gets no second
        // notification.
        if (c->checked == want)
            return ActionResult{true, where + what + ": already " + (want ? "checked" : "unchecked")};
        c->checked = want;
        send(dialog, WM_COMMAND, command(controlId, kButtonClicked), controlWindow);
        return {};
    }
    if (kind == "type") {
        if (c->kind != DLGCTRL_EDIT) return ActionResult::refused(where + what + ": control is not an edit field");
        c->text = text.substr(0, kMaxText);
        send(dialog, WM_COMMAND, command(controlId, kEditChanged), controlWindow);
        return {};
    }
    // Only hold and release are left at this point, because the kind was checked against the list
    // at the top.
    if (!isButton(*c)) return ActionResult::refused(where + what + ": control is not a push button");
    if (kind == "hold") {
        // No message is sent for a hold; the click follows on release.
        c->pushed = true;
        return {};
    }
    // release: the button comes up, and a press released over its button is a click
    if (!c->pushed) return ActionResult::refused(where + what + ": the button is not held");
    c->pushed = false;
    send(dialog, WM_COMMAND, command(controlId, kButtonClicked), controlWindow);
    return {};
}

// The pointers are borrowed from the open dialogs and must not be kept past a close.
std::vector<const Dialog*> Dialogs::openDialogs() const {
    std::vector<const Dialog*> list;
    for (const auto& [handle, d] : open_) list.push_back(d.get());
    return list;
}

void Dialogs::closeAll() {
    // Starts from the front each time, because a procedure handling WM_DESTROY may open or close
    // dialogs and invalidate an iterator. close() refuses a dialog that is already closing;
    // erasing it here keeps the loop moving.
    while (!open_.empty()) {
        const uintptr_t handle = open_.begin()->first;
        if (!close(reinterpret_cast<HWND>(handle))) open_.erase(handle);
    }
}

void Dialogs::clear() {
    closeAll();
    resources_.clear();
    controlKit_.clear();
}

}  // namespace vantor::ui
