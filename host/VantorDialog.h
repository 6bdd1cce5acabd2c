// Dialogs: a module declares its dialog resource in code and the host builds
// a headless dialog from it. Messages and item functions follow the usual
// dialog conventions: init, command (control id in the low 16 bits of
// wparam) and destroy.
#pragma once

#include "VantorDraw.h"

typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t INT_PTR;
typedef intptr_t LRESULT;

typedef INT_PTR (*DLGPROC)(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

enum { WM_DESTROY = 0x0002, WM_CLOSE = 0x0010, WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111 };
enum { IDOK = 1, IDCANCEL = 2 };
enum { BST_UNCHECKED = 0, BST_CHECKED = 1, BST_PUSHED = 4 };
enum { BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_GETSTATE = 0x00F2 };
constexpr unsigned LowWord(WPARAM w) { return static_cast<unsigned>(w & 0xFFFF); }
constexpr unsigned HighWord(WPARAM w) { return static_cast<unsigned>((w >> 16) & 0xFFFF); }

// Control kinds of a dialog resource.
enum DialogControlKind {
    DLGCTRL_CHECKBOX,  // auto check box
    DLGCTRL_GROUPBOX,
    DLGCTRL_LABEL,        // left-aligned static text
    DLGCTRL_LABEL_RIGHT,  // right-aligned static text
    DLGCTRL_EDIT,
    DLGCTRL_BUTTON  // push button
};

// Control styles (may be combined).
enum { DLGSTYLE_TABSTOP = 1, DLGSTYLE_BORDER = 2, DLGSTYLE_AUTOSCROLL = 4 };
// Dialog styles.
enum { DLGSTYLE_POPUP = 1, DLGSTYLE_CAPTION = 2, DLGSTYLE_SYSMENU = 4, DLGSTYLE_VISIBLE = 8 };

struct DialogControl {
    int id;  // -1 for controls without an id (labels, group boxes)
    DialogControlKind kind;
    const char* text;
    int x, y, width, height;  // dialog units
    unsigned style;
};

struct DialogResource {
    int id;
    const char* caption;
    const char* font;
    int pointSize;
    int width, height;  // dialog units
    unsigned style;
    const DialogControl* controls;
    int controlCount;
};

// Makes a dialog resource known to the host under (module, resource->id).
// The resource must stay valid while the module is loaded.
VANTOR_API void vapiRegisterDialogResource(HINSTANCE module, const DialogResource* resource);
// Builds the dialog; sends WM_INITDIALOG with lparam = context. Null when the
// resource is unknown.
VANTOR_API HWND vapiOpenDialog(HINSTANCE module, int resourceId, DLGPROC proc, void* context);
// Sends WM_DESTROY to the procedure and removes the dialog.
VANTOR_API bool vapiCloseDialog(HWND dialog);
// Default handling of the messages a dialog procedure does not handle.
VANTOR_API INT_PTR vapiDefDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// The context given to vapiOpenDialog.
VANTOR_API void* vapiGetDialogContext(HWND dialog);

// Item functions.
VANTOR_API HWND GetDlgItem(HWND dialog, int id);
VANTOR_API BOOL SetDlgItemTextA(HWND dialog, int id, const char* text);
// Copies at most size - 1 characters and a terminating zero; returns the count copied.
VANTOR_API UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int size);
VANTOR_API BOOL CheckDlgButton(HWND dialog, int id, UINT check);
VANTOR_API UINT IsDlgButtonChecked(HWND dialog, int id);
VANTOR_API BOOL EnableWindow(HWND control, BOOL enable);
VANTOR_API BOOL IsWindowEnabled(HWND control);
VANTOR_API LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam);

// The dialog-control kit: window classes a module may register for its
// dialogs ("VantorCtrl_Gauge"). The host only records the registrations.
VANTOR_API bool VantorCtrlRegisterClasses(HINSTANCE module);
VANTOR_API bool VantorCtrlUnregisterClasses(HINSTANCE module);
