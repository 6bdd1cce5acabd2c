// Dialog functions. (placeholder bodies)
#include "VantorDialog.h"

void vapiRegisterDialogResource(HINSTANCE /*module*/, const DialogResource* /*resource*/) { }
HWND vapiOpenDialog(HINSTANCE /*module*/, int /*resourceId*/, DLGPROC /*proc*/, void* /*context*/) { return nullptr; }
bool vapiCloseDialog(HWND /*dialog*/) { return 0; }
INT_PTR vapiDefDialogProc(HWND /*dialog*/, UINT /*message*/, WPARAM /*wparam*/, LPARAM /*lparam*/) { return 0; }
void* vapiGetDialogContext(HWND /*dialog*/) { return nullptr; }
HWND GetDlgItem(HWND /*dialog*/, int /*id*/) { return nullptr; }
BOOL SetDlgItemTextA(HWND /*dialog*/, int /*id*/, const char* /*text*/) { return 0; }
UINT GetDlgItemTextA(HWND /*dialog*/, int /*id*/, char* /*buffer*/, int /*size*/) { return 0; }
BOOL CheckDlgButton(HWND /*dialog*/, int /*id*/, UINT /*check*/) { return 0; }
UINT IsDlgButtonChecked(HWND /*dialog*/, int /*id*/) { return 0; }
BOOL EnableWindow(HWND /*control*/, BOOL /*enable*/) { return 0; }
BOOL IsWindowEnabled(HWND /*control*/) { return 0; }
LRESULT SendDlgItemMessageA(HWND /*dialog*/, int /*id*/, UINT /*message*/, WPARAM /*wparam*/, LPARAM /*lparam*/) { return 0; }
bool VantorCtrlRegisterClasses(HINSTANCE /*module*/) { return 0; }
bool VantorCtrlUnregisterClasses(HINSTANCE /*module*/) { return 0; }
