// Module start and exit: default settings, the custom command that opens the
// settings dialog, the dialog resource and the dialog-control classes.
#include "SettingsDialog.h"
#include "ShakeEffect.h"
#include "VantorAPI.h"

namespace {

int customCommandId = 0;

const int kModuleVersion = 20261215;

}  // namespace

VANTOR_CALLBACK void InitModule(HINSTANCE instance) {
    try {
        moduleInstance = instance;
        cameraVessel = nullptr;
        rootVessel = nullptr;
        cameraHandle = nullptr;
        dialogWindow = nullptr;
        settings = DefaultSettings();
        customCommandId =
            vapiRegisterCustomCmd("Quavix", "Simulate cockpit vibration due to thruster and atmospheric effects.",
                                  OpenSettingsDialog, nullptr);
        vapiRegisterDialogResource(instance, &settingsDialogResource);
        VantorCtrlRegisterClasses(instance);
    } catch (...) {
        // Nothing may leave the module.
    }
}

VANTOR_CALLBACK void ExitModule(HINSTANCE instance) {
    try {
        // The dialog procedure is about to be unloaded: close its dialog first.
        if (dialogWindow) vapiCloseDialog(dialogWindow);
        dialogWindow = nullptr;
        vapiUnregisterCustomCmd(customCommandId);
        VantorCtrlUnregisterClasses(instance);
        cameraVessel = nullptr;
        rootVessel = nullptr;
        cameraHandle = nullptr;
    } catch (...) {
        // Nothing may leave the module.
    }
}

VANTOR_CALLBACK void vpcOpenRenderViewport(HWND /*window*/, unsigned /*width*/, unsigned /*height*/,
                                           bool /*fullscreen*/) {
    // A new session: the dialog and the vessels of an earlier one are gone.
    dialogWindow = nullptr;
    cameraVessel = nullptr;
    rootVessel = nullptr;
    cameraHandle = nullptr;
}

VANTOR_CALLBACK int GetModuleVersion() { return kModuleVersion; }
