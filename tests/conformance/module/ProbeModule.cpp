// ConformanceProbe: a tiny module that exports every callback and records
// each call it receives, so the host's loading, call order, focus changes,
// displays, commands, dialogs and unloading can be checked from outside.
//
// The record is one line per call, appended to the file named by
// $VANTOR_PROBE_LOG (when set) as the call happens, so it survives the
// module's unloading:
//   init | exit | version | viewport_open W H | viewport_close
//   focus NEW OLD                      (vessel names, "null" for none)
//   prestep SIMT DT MJD HOST_SIMT      (HOST_SIMT: vapiGetSimTime() inside the call)
//   timestep SIMT DT MJD HOST_SIMT
//   mfd_open SLOT W H | mfd_update SLOT | mfd_key SLOT KEY | mfd_button SLOT BUTTON | mfd_close SLOT
//   mfd_read SLOT LINE | command | dialog_init | dialog_command ID | dialog_destroy
#include <cstdio>
#include <cstdlib>
#include <string>

#include "VantorAPI.h"

namespace {

int modeId = 0;
int commandId = 0;
HINSTANCE self = nullptr;

void record(const std::string& line) {
    const char* path = std::getenv("VANTOR_PROBE_LOG");
    if (!path || !*path) return;
    if (FILE* file = std::fopen(path, "a")) {
        std::fputs(line.c_str(), file);
        std::fputc('\n', file);
        std::fclose(file);
    }
}

std::string nameOf(OBJHANDLE object) {
    if (!object) return "null";
    char name[64] = {};
    vapiGetObjectName(object, name, sizeof name);
    return name[0] ? name : "?";
}

std::string number(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

class ProbeMFD : public MFD {
public:
    ProbeMFD(uint32_t width, uint32_t height, VESSEL* vessel, unsigned slot) : MFD(width, height, vessel), slot_(slot) {
        record("mfd_open " + std::to_string(slot_) + " " + std::to_string(width) + " " + std::to_string(height));
    }
    ~ProbeMFD() override { record("mfd_close " + std::to_string(slot_)); }

    void Update(HDC hdc) override {
        record("mfd_update " + std::to_string(slot_));
        Title(hdc, "Probe");
        TextOutA(hdc, 5, 30, "Probe ready", 11);
    }
    bool ConsumeKeyBuffered(uint32_t key) override {
        record("mfd_key " + std::to_string(slot_) + " " + std::to_string(key));
        return true;
    }
    bool ConsumeButton(int button, int event) override {
        if (!(event & PANEL_MOUSE_LBDOWN)) return false;
        record("mfd_button " + std::to_string(slot_) + " " + std::to_string(button));
        return true;
    }
    char* ButtonLabel(int button) override {
        static char labels[][4] = {"ONE", "TWO"};
        return button >= 0 && button < 2 ? labels[button] : nullptr;
    }
    int ButtonMenu(const MFDBUTTONMENU** menu) const override {
        static const MFDBUTTONMENU items[] = {{"First button", nullptr, '1'}, {"Second button", nullptr, '2'}};
        if (menu) *menu = items;
        return 2;
    }
    void WriteStatus(FILEHANDLE scenario) const override { vapiWriteScenario_string(scenario, "PROBE", "1"); }
    void ReadStatus(FILEHANDLE scenario) override {
        char* line = nullptr;
        while (vapiReadScenario_nextline(scenario, line)) record("mfd_read " + std::to_string(slot_) + " " + line);
    }

private:
    unsigned slot_;
};

intptr_t ProbeMessage(UINT message, UINT display, WPARAM wparam, LPARAM lparam) {
    if (message != MFD_OPENED) return 0;
    const auto width = static_cast<uint32_t>(wparam & 0xFFFF);
    const auto height = static_cast<uint32_t>((wparam >> 16) & 0xFFFF);
    return reinterpret_cast<intptr_t>(new ProbeMFD(width, height, reinterpret_cast<VESSEL*>(lparam), display));
}

// A dialog with an OK button and a check box, opened by the custom command.
const DialogControl kControls[] = {
    {IDOK, DLGCTRL_BUTTON, "OK", 10, 40, 50, 14, DLGSTYLE_TABSTOP},
    {IDCANCEL, DLGCTRL_BUTTON, "Cancel", 70, 40, 50, 14, DLGSTYLE_TABSTOP},
    {1001, DLGCTRL_CHECKBOX, "Probe option", 10, 10, 100, 12, DLGSTYLE_TABSTOP},
};
const DialogResource kDialog = {501,       "Probe", "MS Sans Serif", 8, 140, 60, DLGSTYLE_POPUP | DLGSTYLE_CAPTION,
                                kControls, 3};

INT_PTR ProbeDialog(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_INITDIALOG:
            record("dialog_init");
            return 1;
        case WM_COMMAND:
            record("dialog_command " + std::to_string(LowWord(wparam)));
            if (LowWord(wparam) == IDOK || LowWord(wparam) == IDCANCEL) vapiCloseDialog(dialog);
            return 1;
        case WM_DESTROY:
            record("dialog_destroy");
            return 1;
        default:
            return vapiDefDialogProc(dialog, message, wparam, lparam);
    }
}

void ProbeCommand(void*) {
    record("command");
    vapiOpenDialog(self, kDialog.id, ProbeDialog, nullptr);
}

}  // namespace

VANTOR_CALLBACK void vpcDLLInit(HINSTANCE instance) {
    self = instance;
    record("init");
    static const MFDMODESPEC spec = {"Probe", 0x19, ProbeMessage};
    modeId = vapiRegisterMFDMode(spec);
    commandId = vapiRegisterCustomCmd("Probe command", "Opens the probe's dialog", ProbeCommand, nullptr);
    vapiRegisterDialogResource(instance, &kDialog);
}

VANTOR_CALLBACK void vpcDLLExit(HINSTANCE) {
    vapiUnregisterCustomCmd(commandId);
    vapiUnregisterMFDMode(modeId);
    record("exit");
}

VANTOR_CALLBACK void vpcOpenRenderViewport(HWND, unsigned width, unsigned height, bool) {
    record("viewport_open " + std::to_string(width) + " " + std::to_string(height));
}

VANTOR_CALLBACK void vpcCloseRenderViewport() { record("viewport_close"); }

VANTOR_CALLBACK void vpcFocusChanged(OBJHANDLE newFocus, OBJHANDLE oldFocus) {
    record("focus " + nameOf(newFocus) + " " + nameOf(oldFocus));
}

VANTOR_CALLBACK void vpcPreStep(double simt, double simdt, double mjd) {
    record("prestep " + number(simt) + " " + number(simdt) + " " + number(mjd) + " " + number(vapiGetSimTime()));
}

VANTOR_CALLBACK void vpcTimestep(double simt, double simdt, double mjd) {
    record("timestep " + number(simt) + " " + number(simdt) + " " + number(mjd) + " " + number(vapiGetSimTime()));
}

VANTOR_CALLBACK int GetModuleVersion() {
    record("version");
    return 20250101;
}
