/*
 * Runs the settings dialog: a constant table gives its layout, and kEffects ties the controls of
 * each effect to members of `settings`. OpenSettingsDialog creates the window, records it in
 * dialogWindow and fills it; SettingsDialogProc then hands WM_COMMAND to OnCommand, where a check
 * box changes `settings` at once while the edit fields wait for OK. The timestep code polls
 * RefreshDialogInfo and HeldTestComponents, which do nothing while dialogWindow is null.
 * FillDialog has to run before the fields are read, because shownNumbers lets an unedited field
 * return its unrounded value.
 */
#include "SettingsDialog.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "ConfigFile.h"
#include "ShakeEffect.h"

HWND dialogWindow = nullptr;
HINSTANCE moduleInstance = nullptr;

// ---------------------------------------------------------------------------
// Layout (dialog units)

namespace {

constexpr unsigned kEdit = DLGSTYLE_BORDER | DLGSTYLE_AUTOSCROLL | DLGSTYLE_TABSTOP;
constexpr unsigned kTab = DLGSTYLE_TABSTOP;

// Rows hold id, kind, text, x, y, width, height and style. Captions and frames carry id -1 because
// no code addresses them; a control that is read, written or tested needs its own id.
const DialogControl kControls[] = {
    {IDC_NO_STAGING, DLGCTRL_CHECKBOX, "no staging detection for this vessel (for vessels with variable thrust)", 5, 5,
     225, 10, kTab},

    {-1, DLGCTRL_GROUPBOX, "Thrust effects", 7, 18, 255, 50, 0},
    {IDC_THRUST_ENABLED, DLGCTRL_CHECKBOX, "enabled", 12, 28, 41, 8, kTab},
    {-1, DLGCTRL_LABEL, "Component 1:", 12, 39, 44, 8, 0},
    {-1, DLGCTRL_LABEL, "Component 2:", 12, 54, 44, 8, 0},
    {-1, DLGCTRL_LABEL, "frequency", 57, 39, 33, 8, 0},
    {-1, DLGCTRL_LABEL, "frequency", 57, 54, 33, 8, 0},
    {-1, DLGCTRL_LABEL, "Hz,   amplitude", 125, 39, 50, 8, 0},
    {-1, DLGCTRL_LABEL, "Hz,   amplitude", 125, 54, 50, 8, 0},
    {-1, DLGCTRL_LABEL, "cm", 209, 39, 12, 8, 0},
    {-1, DLGCTRL_LABEL, "cm", 209, 54, 12, 8, 0},
    {IDC_THRUST_FREQ1, DLGCTRL_EDIT, "", 92, 37, 29, 12, kEdit},
    {IDC_THRUST_FREQ2, DLGCTRL_EDIT, "", 92, 53, 29, 12, kEdit},
    {IDC_THRUST_AMPL1, DLGCTRL_EDIT, "", 177, 37, 29, 12, kEdit},
    {IDC_THRUST_AMPL2, DLGCTRL_EDIT, "", 177, 52, 29, 12, kEdit},
    {IDC_THRUST_TEST, DLGCTRL_BUTTON, "Test", 227, 28, 25, 35, kTab},

    {-1, DLGCTRL_GROUPBOX, "Atmospheric effects (high speed atmospheric flight, reentry)", 7, 74, 255, 50, 0},
    {IDC_ATMOS_ENABLED, DLGCTRL_CHECKBOX, "enabled", 12, 82, 41, 10, kTab},
    {-1, DLGCTRL_LABEL, "Component 1:", 12, 94, 44, 8, 0},
    {-1, DLGCTRL_LABEL, "Component 2:", 12, 109, 44, 8, 0},
    {-1, DLGCTRL_LABEL, "frequency", 57, 94, 33, 8, 0},
    {-1, DLGCTRL_LABEL, "frequency", 57, 109, 33, 8, 0},
    {-1, DLGCTRL_LABEL, "Hz,   amplitude", 125, 94, 50, 8, 0},
    {-1, DLGCTRL_LABEL, "Hz,   amplitude", 125, 109, 50, 8, 0},
    {-1, DLGCTRL_LABEL, "cm", 207, 94, 12, 8, 0},
    {-1, DLGCTRL_LABEL, "cm", 207, 109, 12, 8, 0},
    {IDC_ATMOS_FREQ1, DLGCTRL_EDIT, "", 92, 92, 29, 12, kEdit},
    {IDC_ATMOS_FREQ2, DLGCTRL_EDIT, "", 92, 106, 29, 12, kEdit},
    {IDC_ATMOS_AMPL1, DLGCTRL_EDIT, "", 177, 92, 29, 12, kEdit},
    {IDC_ATMOS_AMPL2, DLGCTRL_EDIT, "", 177, 106, 29, 12, kEdit},
    {IDC_ATMOS_TEST, DLGCTRL_BUTTON, "Test", 227, 82, 25, 35, kTab},

    {-1, DLGCTRL_GROUPBOX, "Ground effect (rolling on runway)", 7, 128, 255, 64, 0},
    {IDC_GROUND_ENABLED, DLGCTRL_CHECKBOX, "enabled", 12, 138, 41, 8, kTab},
    {-1, DLGCTRL_LABEL, "Component 1:", 12, 149, 44, 8, 0},
    {-1, DLGCTRL_LABEL, "Component 2:", 12, 164, 44, 8, 0},
    {-1, DLGCTRL_LABEL, "frequency", 57, 149, 33, 8, 0},
    {-1, DLGCTRL_LABEL, "frequency", 57, 164, 33, 8, 0},
    {-1, DLGCTRL_LABEL, "Hz,   amplitude", 125, 149, 50, 8, 0},
    {-1, DLGCTRL_LABEL, "Hz,   amplitude", 125, 164, 50, 8, 0},
    {-1, DLGCTRL_LABEL, "cm", 211, 149, 12, 8, 0},
    {-1, DLGCTRL_LABEL, "cm", 211, 164, 12, 8, 0},
    {IDC_GROUND_FREQ1, DLGCTRL_EDIT, "", 92, 146, 29, 12, kEdit},
    {IDC_GROUND_FREQ2, DLGCTRL_EDIT, "", 92, 162, 29, 12, kEdit},
    {IDC_GROUND_AMPL1, DLGCTRL_EDIT, "", 177, 146, 29, 12, kEdit},
    {IDC_GROUND_AMPL2, DLGCTRL_EDIT, "", 177, 162, 29, 12, kEdit},
    {IDC_GROUND_TEST, DLGCTRL_BUTTON, "Test", 227, 138, 25, 35, kTab},
    {-1, DLGCTRL_LABEL, "max. effect strength at", 18, 178, 72, 8, 0},
    {-1, DLGCTRL_LABEL, "m/s", 125, 178, 14, 8, 0},
    {IDC_GROUND_MAX_SPEED, DLGCTRL_EDIT, "", 92, 176, 29, 12, kEdit},

    {-1, DLGCTRL_LABEL_RIGHT, "ClassName:", 7, 195, 40, 8, 0},
    {-1, DLGCTRL_LABEL_RIGHT, "Max Thrust:", 7, 206, 40, 8, 0},
    {IDC_CLASS_NAME, DLGCTRL_LABEL, "Vessel class", 50, 195, 210, 8, 0},
    {IDC_MAX_THRUST, DLGCTRL_LABEL, "0", 50, 206, 89, 8, 0},
    {IDC_OK, DLGCTRL_BUTTON, "OK", 150, 206, 50, 14, kTab},
    {IDC_CANCEL, DLGCTRL_BUTTON, "Cancel", 207, 206, 50, 14, kTab},
};

}  // namespace

// The control count is computed from the table, so a row can be added without touching this. The
// 267 by 227 area has to enclose the rows: the frames end at x = 262 and the bottom buttons at y =
// 220.
const DialogResource settingsDialogResource = {
    IDD_SETTINGS,
    "Quavix v1.1",
    "MS Sans Serif",
    8,
    267,
    227,
    DLGSTYLE_POPUP | DLGSTYLE_CAPTION | DLGSTYLE_SYSMENU | DLGSTYLE_VISIBLE,
    kControls,
    static_cast<int>(sizeof kControls / sizeof kControls[0]),
};

// ---------------------------------------------------------------------------
// Fields of the three effects

namespace {

// One effect as the dialog sees it, so that filling, applying and testing can share one loop.
// Index 0 and 1 of the id arrays match index 0 and 1 of the array that `components` returns.
struct EffectFields {
    int enabledBox;
    int frequency[2];
    int amplitude[2];  // centimetres
    int testButton;
    int32_t ShakeSettings::*enabled;
    ShakeComponent* (*components)(ShakeSettings&);
};

// These return a pointer into the settings passed in, not a copy, so writing through it changes
// them directly.
ShakeComponent* ThrustComponents(ShakeSettings& s) { return s.thrust; }
ShakeComponent* AtmosComponents(ShakeSettings& s) { return s.atmos; }
ShakeComponent* GroundComponents(ShakeSettings& s) { return s.ground; }

// The order matters to HeldTestComponents, which stops at the first row whose button is held.
const EffectFields kEffects[3] = {
    {IDC_THRUST_ENABLED,
     {IDC_THRUST_FREQ1, IDC_THRUST_FREQ2},
     {IDC_THRUST_AMPL1, IDC_THRUST_AMPL2},
     IDC_THRUST_TEST,
     &ShakeSettings::thrustEnabled,
     ThrustComponents},
    {IDC_ATMOS_ENABLED,
     {IDC_ATMOS_FREQ1, IDC_ATMOS_FREQ2},
     {IDC_ATMOS_AMPL1, IDC_ATMOS_AMPL2},
     IDC_ATMOS_TEST,
     &ShakeSettings::atmosEnabled,
     AtmosComponents},
    {IDC_GROUND_ENABLED,
     {IDC_GROUND_FREQ1, IDC_GROUND_FREQ2},
     {IDC_GROUND_AMPL1, IDC_GROUND_AMPL2},
     IDC_GROUND_TEST,
     &ShakeSettings::groundEnabled,
     GroundComponents},
};

// Amplitudes are stored in metres but shown and typed in centimetres: 0.004 m appears as 0.40, and
// a typed 0.25 becomes 0.0025 m.
const double kCentimetre = 0.01;  // m

// What the dialog put into an edit field: its text, shown rounded, and the
// value it stands for. A field whose text is still that text was not edited
// and gives the value itself, so that the rounding of the display never
// reaches the settings.
struct ShownNumber {
    std::string text;
    double value;  // in the settings' unit (metres, not centimetres)
};
// Keyed by control id and rebuilt by FillDialog each time a dialog is opened.
std::map<int, ShownNumber> shownNumbers;

// Longest text read from a field for the comparison; the number of an
// edited field is read from its first 128 characters.
constexpr std::size_t kFieldText = 1024;
constexpr std::size_t kNumberText = 128;

// `shown` is what the user sees, `value` what ReadNumber returns if the text is left alone. An
// amplitude of 0.00123 m is shown as "0.12"; without the stored value, pressing OK would turn it
// into 0.0012 m.
void SetNumber(HWND dialog, int id, const char* format, double shown, double value) {
    char text[512];
    std::snprintf(text, sizeof text, format, shown);
    SetDlgItemTextA(dialog, id, text);
    shownNumbers[id] = {text, value};
}

// The field's value: the value shown when the field was not edited,
// otherwise its text as a number, times `scale`: the longest leading
// decimal number, 0 when there is none (or when it is not finite).
double ReadNumber(HWND dialog, int id, double scale = 1) {
    // Zero filled, so a read that copies nothing leaves an empty text, which counts as 0 below.
    char text[kFieldText + 1] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    const auto shown = shownNumbers.find(id);
    // The comparison is on text, not on numbers: typing "50" over "50.0" counts as an edit, while
    // retyping exactly "50.0" brings back the stored value.
    if (shown != shownNumbers.end() && shown->second.text == text) return shown->second.value;
    text[kNumberText] = '\0';
    const double value = std::strtod(text, nullptr);
    // Texts such as "inf" or "1e999" give no finite number and must not reach the noise
    // calculation or the file. Negative numbers pass through unchanged.
    return std::isfinite(value) ? value * scale : 0;
}

// The typed components of an effect, amplitudes converted to metres.
void ReadComponents(HWND dialog, const EffectFields& fields, ShakeComponent components[2]) {
    for (int k = 0; k < 2; ++k) {
        components[k].frequency = ReadNumber(dialog, fields.frequency[k]);
        components[k].amplitude = ReadNumber(dialog, fields.amplitude[k], kCentimetre);
    }
}

bool IsChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// BM_GETSTATE returns several state bits together, so the pressed bit is masked out. It is set
// only while the button is held down, which suits polling once per timestep.
bool IsHeld(HWND dialog, int id) { return (SendDlgItemMessageA(dialog, id, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0; }

void FillDialog(HWND dialog) {
    shownNumbers.clear();
    CheckDlgButton(dialog, IDC_NO_STAGING, settings.noStaging ? BST_CHECKED : BST_UNCHECKED);
    for (const EffectFields& fields : kEffects) {
        CheckDlgButton(dialog, fields.enabledBox, settings.*fields.enabled ? BST_CHECKED : BST_UNCHECKED);
        const ShakeComponent* components = fields.components(settings);
        for (int k = 0; k < 2; ++k) {
            SetNumber(dialog, fields.frequency[k], "%#.1f", components[k].frequency, components[k].frequency);
            // The division is for display only; the second number stays in metres, the unit
            // ReadNumber has to return.
            SetNumber(dialog, fields.amplitude[k], "%#.2f", components[k].amplitude / kCentimetre,
                      components[k].amplitude);
        }
    }
    SetNumber(dialog, IDC_GROUND_MAX_SPEED, "%#.2f", settings.groundMaxSpeed, settings.groundMaxSpeed);
}

// OK: takes the typed values (a component 1 of frequency 0 is cleared, a
// component 2 of frequency 0 is silenced), saves and closes.
void ApplyFields(HWND dialog) {
    for (const EffectFields& fields : kEffects) {
        ShakeComponent* components = fields.components(settings);
        ReadComponents(dialog, fields, components);
        // At frequency 0 the noise is sampled at the same point on each step, so a remaining
        // amplitude would push the camera aside by a steady offset instead of shaking it.
        if (components[0].frequency == 0) components[0] = {0, 0};
        if (components[1].frequency == 0) components[1].amplitude = 0;
    }
    // 0 is accepted here: GroundStrength then gives full strength at any airspeed above 0.
    settings.groundMaxSpeed = ReadNumber(dialog, IDC_GROUND_MAX_SPEED);
}

INT_PTR OnCommand(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    const int id = static_cast<int>(LowWord(wparam));
    switch (id) {
        case IDC_THRUST_ENABLED:
            settings.thrustEnabled = IsChecked(dialog, id) ? 1 : 0;
            return 1;
        case IDC_ATMOS_ENABLED:
            settings.atmosEnabled = IsChecked(dialog, id) ? 1 : 0;
            return 1;
        case IDC_GROUND_ENABLED:
            settings.groundEnabled = IsChecked(dialog, id) ? 1 : 0;
            return 1;
        case IDC_NO_STAGING:
            // Stored as exactly 1 or 0 because SettingsSection compares with 1. The flag also
            // picks the section that OK writes: the class name followed by "_NOSTAGING" when set,
            // by the maximum thrust otherwise.
            settings.noStaging = IsChecked(dialog, id) ? 1 : 0;
            return 1;
        case IDC_CANCEL:
        // The standard Windows cancel id, which the Escape key sends, is treated like the dialog's
        // own Cancel button.
        case IDCANCEL:
            vapiCloseDialog(dialog);
            return 1;
        case IDC_OK:
            // A disabled OK belongs to another vessel's section: nothing to save.
            if (!IsWindowEnabled(GetDlgItem(dialog, IDC_OK))) return 1;
            // Has to come before SaveSettings, which writes from `settings` and not from the
            // dialog. If saving fails, the new values still drive the camera.
            ApplyFields(dialog);
            if (!SaveSettings()) {
                // The file is as it was; the dialog stays open with the edits.
                std::snprintf(vapiDebugString(), 256, "QuavixMod: settings not saved, %s cannot be written",
                              ConfigFilePath().string().c_str());
                return 1;
            }
            vapiCloseDialog(dialog);
            return 1;
        default:
            // Edit notifications and Test clicks end up here; those controls are read when needed
            // rather than followed message by message.
            return vapiDefDialogProc(dialog, message, wparam, lparam);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Dialog

void OpenSettingsDialog(void* /*context*/) {
    try {
        // A dialog already open is replaced by a fresh one.
        if (dialogWindow) vapiCloseDialog(dialogWindow);
        // Cleared before the new dialog is created, so that a failed open leaves null and the
        // polling functions stay idle.
        dialogWindow = nullptr;
        HWND dialog = vapiOpenDialog(moduleInstance, IDD_SETTINGS, SettingsDialogProc, nullptr);
        if (!dialog) return;
        // Has to be set before RefreshDialogInfo, which returns at once while this is null.
        dialogWindow = dialog;
        FillDialog(dialog);
        RefreshDialogInfo();
    } catch (...) {
        // Nothing may leave the module.
    }
}

INT_PTR SettingsDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    try {
        switch (message) {
            case WM_DESTROY:
                // The comparison keeps the late destruction of a replaced dialog from clearing the
                // handle of its successor.
                if (dialog == dialogWindow) dialogWindow = nullptr;
                return 0;
            case WM_COMMAND:
                return OnCommand(dialog, message, wparam, lparam);
            default:
                return vapiDefDialogProc(dialog, message, wparam, lparam);
        }
    } catch (...) {
        return 0;
    }
}

// Nothing enables the button again; closing and reopening the dialog gives a new one, with fields
// filled from the section then loaded.
void DisableDialogOk() {
    if (dialogWindow) EnableWindow(GetDlgItem(dialogWindow, IDC_OK), 0);
}

// Runs on opening and again on each timestep, so the text follows staging and attachment changes.
// Without a root vessel the placeholder texts of the layout remain.
void RefreshDialogInfo() {
    if (!dialogWindow || !rootVessel) return;
    const char* className = rootVessel->GetClassNameA();
    std::string classText = className ? className : "";
    if (rootVessel != cameraVessel) classText += " (attachment parent)";
    SetDlgItemTextA(dialogWindow, IDC_CLASS_NAME, classText.c_str());
    // ThrustText also builds the section name, so the number shown matches its suffix: 123456.7 N
    // gives "123456" in both.
    SetDlgItemTextA(dialogWindow, IDC_MAX_THRUST, ThrustText(MaxThrust(rootVessel)).c_str());
}

// Reads the fields into the caller's array and leaves `settings` alone, so values can be tried
// before OK. When it returns false, the array is untouched.
bool HeldTestComponents(ShakeComponent components[2]) {
    if (!dialogWindow) return false;
    for (const EffectFields& fields : kEffects) {
        if (!IsHeld(dialogWindow, fields.testButton)) continue;
        ReadComponents(dialogWindow, fields, components);
        for (int k = 0; k < 2; ++k)
            if (components[k].frequency == 0) components[k].amplitude = 0;
        return true;
    }
    return false;
}
