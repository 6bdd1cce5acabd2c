// Host interface: dialogs built from dialog resources, their items, and
// the dialog-control kit's class registration.
#include "VantorDialog.h"
#include "display/DisplayState.h"

namespace {
// Forwards the host's dialog calls to the single Dialogs object inside the DisplaySystem state.
// Nothing is stored here: handles, item ids and messages are passed on as they come, so the
// outcome for an unknown dialog or item is decided by Dialogs. The object is looked up again on
// every call, so no reference to it is held between calls.
vantor::ui::Dialogs& dialogs() { return vantor::display::DisplaySystem::instance().state().dialogs; }
}  // namespace

void vapiRegisterDialogResource(HINSTANCE module, const DialogResource* resource) {
    dialogs().registerResource(module, resource);
}
HWND vapiOpenDialog(HINSTANCE module, int resourceId, DLGPROC proc, void* context) {
    return dialogs().open(module, resourceId, proc, context);
}
bool vapiCloseDialog(HWND dialog) { return dialogs().close(dialog); }
INT_PTR vapiDefDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    return dialogs().defaultProc(dialog, message, wparam, lparam);
}
void* vapiGetDialogContext(HWND dialog) { return dialogs().context(dialog); }

HWND GetDlgItem(HWND dialog, int id) { return dialogs().item(dialog, id); }
BOOL SetDlgItemTextA(HWND dialog, int id, const char* text) { return dialogs().setItemText(dialog, id, text); }
UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int size) {
    return dialogs().getItemText(dialog, id, buffer, size);
}
BOOL CheckDlgButton(HWND dialog, int id, UINT check) { return dialogs().checkButton(dialog, id, check); }
UINT IsDlgButtonChecked(HWND dialog, int id) { return dialogs().isChecked(dialog, id); }
// BOOL is an integer type, so the comparison turns any nonzero value, such as 2, into true before
// it is passed on.
BOOL EnableWindow(HWND control, BOOL enable) { return dialogs().enable(control, enable != 0); }
BOOL IsWindowEnabled(HWND control) { return dialogs().isEnabled(control); }
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam) {
    return dialogs().sendItemMessage(dialog, id, message, wparam, lparam);
}

// Registration and its removal are both keyed by the module handle, so pass the same handle to
// each.
bool VantorCtrlRegisterClasses(HINSTANCE module) { return dialogs().registerControlKit(module); }
bool VantorCtrlUnregisterClasses(HINSTANCE module) { return dialogs().unregisterControlKit(module); }
