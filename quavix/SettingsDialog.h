// The settings dialog (resource 101): switches the effects on and off, edits
// their components, tries them with the held "Test" buttons and saves them.
#pragma once

#include "ShakeSettings.h"
#include "VantorDialog.h"

// Control ids of the dialog.
enum {
    IDD_SETTINGS = 101,
    IDC_THRUST_ENABLED = 1057,
    IDC_ATMOS_ENABLED = 1058,
    IDC_THRUST_FREQ1 = 1059,
    IDC_THRUST_FREQ2 = 1060,
    IDC_THRUST_AMPL1 = 1061,
    IDC_THRUST_AMPL2 = 1062,
    IDC_OK = 1063,
    IDC_CANCEL = 1064,
    IDC_THRUST_TEST = 1065,
    IDC_ATMOS_FREQ1 = 1066,
    IDC_ATMOS_FREQ2 = 1067,
    IDC_ATMOS_AMPL1 = 1068,
    IDC_ATMOS_TEST = 1069,
    IDC_GROUND_ENABLED = 1070,
    IDC_ATMOS_AMPL2 = 1071,
    IDC_GROUND_FREQ1 = 1072,
    IDC_GROUND_FREQ2 = 1073,
    IDC_GROUND_AMPL1 = 1074,
    IDC_GROUND_TEST = 1075,
    IDC_GROUND_AMPL2 = 1076,
    IDC_GROUND_MAX_SPEED = 1077,
    IDC_CLASS_NAME = 1078,
    IDC_MAX_THRUST = 1079,
    IDC_NO_STAGING = 1080
};

// The dialog's layout, registered with the host when the module starts.
extern const DialogResource settingsDialogResource;

// The open settings dialog, null when closed.
extern HWND dialogWindow;
// The module's instance handle (the dialog resource is registered under it).
extern HINSTANCE moduleInstance;

// Callback of the custom command: opens the dialog and fills it.
void OpenSettingsDialog(void* context);
INT_PTR SettingsDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// While the dialog is open: disables "OK" (the fields no longer belong to the
// section OK would write).
void DisableDialogOk();
// While the dialog is open: shows the root vessel's class and maximum thrust.
void RefreshDialogInfo();
// While the dialog is open and a "Test" button is held (thrust, atmosphere,
// ground: the first held wins): that effect's typed components, amplitudes in
// metres, a component of frequency 0 silenced. False otherwise.
bool HeldTestComponents(ShakeComponent components[2]);
