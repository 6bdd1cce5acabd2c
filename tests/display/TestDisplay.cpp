/*
 * Supplies a display mode that draws a small fixed page and logs what the host does with it. A
 * test calls startProbe first, which resets the host, empties the shared log and registers the
 * mode. Opening a display then reaches probeProc, which builds a ProbeMfd whose methods count
 * calls and store arguments in that log. The log also steers the probe, for example with the
 * status lines to write. It outlives the displays, so counts can be read after they are deleted.
 */
#include "TestDisplay.h"

#include <cstdio>
#include <cstring>

namespace vantor::display::test {

ProbeLog& probeLog() {
    static ProbeLog log;
    return log;
}

ProbeMfd* ProbeMfd::last = nullptr;

ProbeMfd::ProbeMfd(uint32_t width, uint32_t height, VESSEL* vessel)
    : MFD(width, height, vessel), pen_(CreatePen(PS_SOLID, 1, RGB(0, 160, 255))) {
    ++probeLog().constructed;
    last = this;
}

ProbeMfd::~ProbeMfd() {
    ++probeLog().destroyed;
    DeleteObject(pen_);
    // The pointer is cleared only by the newest probe, so deleting an older one does not lose it.
    if (last == this) last = nullptr;
}

void ProbeMfd::Update(HDC hdc) {
    ++probeLog().updates;
    Title(hdc, "Probe");
    HBRUSH brush = CreateSolidBrush(RGB(40, 40, 40));
    RECT r{0, static_cast<long>(cellHeight), static_cast<long>(mfdWidth), static_cast<long>(2 * cellHeight)};
    FillRect(hdc, &r, brush);
    DeleteObject(brush);
    HGDIOBJ oldPen = SelectObject(hdc, pen_);
    MoveToEx(hdc, 0, static_cast<int>(mfdHeight) / 2, nullptr);
    LineTo(hdc, static_cast<int>(mfdWidth), static_cast<int>(mfdHeight) / 2);
    // The previous pen goes back so that the context does not still hold pen_ when the destructor
    // deletes it.
    SelectObject(hdc, oldPen);
    char line[64];
    std::snprintf(line, sizeof line, "keys: %zu", probeLog().keys.size());
    TextOutA(hdc, 5, 3 * static_cast<int>(cellHeight), line, static_cast<int>(std::strlen(line)));
}

bool ProbeMfd::ConsumeKeyBuffered(uint32_t key) {
    probeLog().keys.push_back(key);
    // This may close the very display that is running the method, so nothing after it touches a
    // member.
    if (key == 0x63 && probeLog().unregisterOnKey) vapiUnregisterMFDMode(probeLog().modeId);
    return key != 0x02;  // the "1" key is never used
}

bool ProbeMfd::ConsumeButton(int button, int event) {
    probeLog().buttons.emplace_back(button, event);
    return (event & PANEL_MOUSE_LBDOWN) != 0;
}

char* ProbeMfd::ButtonLabel(int button) {
    static char labels[6][4] = {"UP", "DN", ">", "<", "+", "-"};
    // The labels are static because the caller uses the pointer after the return.
    return button >= 0 && button < 6 ? labels[button] : nullptr;
}

int ProbeMfd::ButtonMenu(const MFDBUTTONMENU** menu) const {
    static const MFDBUTTONMENU entries[2] = {{"Up", nullptr, 'U'}, {"Down", "the list", 'D'}};
    if (menu) *menu = entries;
    return 2;
}

void ProbeMfd::WriteStatus(FILEHANDLE scenario) const {
    for (const auto& [key, value] : probeLog().statusToWrite)
        vapiWriteScenario_string(scenario, key.c_str(), value.c_str());
}

void ProbeMfd::ReadStatus(FILEHANDLE scenario) {
    ++probeLog().readStatusCalls;
    char* line = nullptr;
    while (vapiReadScenario_nextline(scenario, line)) probeLog().statusRead.emplace_back(line);
}

intptr_t probeProc(UINT message, UINT display, WPARAM wparam, LPARAM lparam) {
    if (message != MFD_OPENED) return 0;
    probeLog().openedOnSlot.push_back(display);
    probeLog().openedWith.push_back(wparam);
    // The host takes ownership of the new display through the returned pointer and deletes it
    // later.
    return reinterpret_cast<intptr_t>(new ProbeMfd(static_cast<uint32_t>(wparam & 0xFFFF),
                                                   static_cast<uint32_t>(wparam >> 16),
                                                   reinterpret_cast<VESSEL*>(lparam)));
}

void startProbe(const Options& options) {
    DisplaySystem& ds = DisplaySystem::instance();
    ds.reset();
    ds.configure(options);
    // The log is replaced after the reset, so nothing the reset does is counted for the new run,
    // and before registering, or the mode id would be wiped.
    probeLog() = ProbeLog{};
    MFDMODESPEC spec{"Probe", 0x19, probeProc};
    probeLog().modeId = vapiRegisterMFDMode(spec);
}

}  // namespace vantor::display::test
