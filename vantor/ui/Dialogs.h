// Headless dialogs built from the dialog resources that modules declare in
// code. The host keeps each control's text, check state, enabled flag and
// pushed state; scripted actions reach the dialog procedure as the usual
// command messages.
//
// Window handles are opaque numbers: a dialog's handle, and its controls at
// the dialog's handle + 1 + index. Every call checks its handle, so a closed
// dialog's handle just fails.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ActionResult.h"
#include "VantorDialog.h"

namespace vantor::ui {

// Notification codes in the high word of a command message.
enum : unsigned { kButtonClicked = 0, kEditChanged = 0x0300 };

struct DialogControlState {
    int id = -1;
    DialogControlKind kind = DLGCTRL_LABEL;
    std::string text;                         // Windows-1252, as modules read and write it
    int x = 0, y = 0, width = 0, height = 0;  // dialog units
    unsigned style = 0;
    bool checked = false;
    bool enabled = true;
    bool pushed = false;  // held by a script
};

struct DialogTemplate {
    int id = 0;
    std::string caption, font;
    int pointSize = 8;
    int width = 0, height = 0;  // dialog units
    unsigned style = 0;
    std::vector<DialogControlState> controls;
};

struct Dialog {
    uintptr_t handle = 0;
    DialogTemplate layout;  // controls hold the live state
    DLGPROC proc = nullptr;
    void* context = nullptr;
    bool closing = false;
};

class Dialogs {
public:
    // Copies the resource: nothing points into module memory afterwards.
    void registerResource(HINSTANCE module, const DialogResource* resource);
    HWND open(HINSTANCE module, int resourceId, DLGPROC proc, void* context);
    bool close(HWND dialog);
    INT_PTR defaultProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
    void* context(HWND dialog) const;

    HWND item(HWND dialog, int id) const;
    bool setItemText(HWND dialog, int id, const char* text);
    UINT getItemText(HWND dialog, int id, char* buffer, int size) const;
    bool checkButton(HWND dialog, int id, UINT check);
    UINT isChecked(HWND dialog, int id) const;
    // Returns whether the window was disabled before (as the platform call does).
    bool enable(HWND window, bool enable);
    bool isEnabled(HWND window) const;
    LRESULT sendItemMessage(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam);

    bool registerControlKit(HINSTANCE module);
    bool unregisterControlKit(HINSTANCE module);
    bool controlKitRegistered(HINSTANCE module) const { return controlKit_.count(module) > 0; }

    // kind: click, check, uncheck, type, hold, release; acts on the dialog opened last.
    ActionResult scriptAction(const std::string& kind, int controlId, const std::string& text);

    // Open dialogs, oldest first.
    std::vector<const Dialog*> openDialogs() const;
    // Sends WM_DESTROY to every open dialog and removes it.
    void closeAll();
    // Forgets resources and kit registrations as well (after closeAll).
    void clear();

private:
    std::shared_ptr<Dialog> dialogOf(HWND window) const;
    DialogControlState* control(Dialog& dialog, int id) const;
    const DialogControlState* control(const Dialog& dialog, int id) const;
    DialogControlState* controlOfHandle(HWND window) const;
    INT_PTR send(const std::shared_ptr<Dialog>& dialog, UINT message, WPARAM wparam, LPARAM lparam);
    HWND controlHandle(const Dialog& dialog, const DialogControlState& c) const;

    std::map<std::pair<HINSTANCE, int>, DialogTemplate> resources_;
    std::map<uintptr_t, std::shared_ptr<Dialog>> open_;
    uintptr_t nextHandle_ = 0x200000;
    std::set<HINSTANCE> controlKit_;
};

}  // namespace vantor::ui
