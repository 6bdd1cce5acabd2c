// The page of the record's state, and the four root menus. Drawing a page
// also arms its menu: it sets what the display keys do on it.
#include "programs/AutopilotRecord.h"
#include "programs/StateTable.h"
#include "programs/TextOutput.h"

namespace {

const char* NameOf(const VESSEL* v) {
    const char* name = v->GetName();
    return name != nullptr ? name : "";
}

}  // namespace

void AutopilotRecord::DrawPage(HDC hdc, int /*W*/, int /*H*/, int cw, int ch) {
    if (!shown) return;
    charW = cw;
    charH = ch;
    VESSEL* v = Vessel();
    if (v == nullptr) return;
    VESSELSTATUS2 status = {};
    status.version = 2;
    v->GetStatusEx(&status);
    OBJHANDLE body = v->GetGravityRef();
    bodyName[0] = '\0';
    if (body != nullptr) vapiGetObjectName(body, bodyName, nameLen);
    bodyName[sizeof bodyName - 1] = '\0';

    // The page of the state; a state without one shows the display frame only.
    const StateRow* row = FindStateRow(state);
    if (row == nullptr) return;
    if (row->page == nullptr) return;
    row->page(*this, hdc, v, status);
    if (row->program != nullptr) DrawLeaveLine(hdc);
}

// Menus wrap the cursor: past the last line back to 1, before 1 to the last.
void AutopilotRecord::WrapCursor(int lines) {
    if (lines < 1) {
        cursor = 1;
        return;
    }
    if (cursor > lines) cursor = 1;
    if (cursor < 1) cursor = lines;
}

// One option line at column 5: green when it is the highlighted one.
void AutopilotRecord::DrawOption(HDC hdc, int line, int row, const char* text) {
    PrintColourAt(hdc, 5, row, line == cursor ? COLOUR_GREEN : COLOUR_GREY, "%s", text);
}

void AutopilotRecord::DrawEngagedLine(HDC hdc) {
    if (engaged) {
        PrintColourAt(hdc, 0, 21, COLOUR_YELLOW, "AUTOPILOT ENGAGED");
    } else {
        PrintColourAt(hdc, 0, 21, COLOUR_GREEN, "MANUAL/FLIGHT DIRECTOR");
    }
}

// Under the engaged line of a program's page: Go Back leaves a program only
// once it no longer flies the vessel.
void AutopilotRecord::DrawLeaveLine(HDC hdc) {
    if (ProgramFlying()) {
        PrintColourAt(hdc, 0, 22, COLOUR_GREY, "Disengage with + to leave");
    } else {
        PrintColourAt(hdc, 0, 22, COLOUR_GREY, "Go Back with <- to leave");
    }
}

void AutopilotRecord::DrawGroundMenu(HDC hdc, VESSEL* v, const VESSELSTATUS2& status) {
    if (status.base != nullptr) {
        vapiGetObjectName(status.base, destBaseName, nameLen);
        destBaseName[sizeof destBaseName - 1] = '\0';
        PrintColourAt(hdc, 0, 1, COLOUR_GREY, "%s landed on %s ", NameOf(v), bodyName);
    }
    WrapCursor(3);
    DrawOption(hdc, 1, 4, "Ascend to Rendezvous");
    DrawOption(hdc, 2, 5, "Ascend to Orbit");
    DrawOption(hdc, 3, 6, "Suborbital Transfer");
    PrintColourAt(hdc, 4, cursor + 3, COLOUR_GREEN, ">");
    PrintColourAt(hdc, 1, 9, COLOUR_GREY, "Select Option with up/down");
    PrintColourAt(hdc, 1, 10, COLOUR_GREY, "Proceed by entering ->");
}

void AutopilotRecord::DrawOrbitMenu(HDC hdc, VESSEL* v) {
    PrintColourAt(hdc, 1, 1, COLOUR_GREY, "%s orbiting %s ", NameOf(v), bodyName);
    WrapCursor(4);
    DrawOption(hdc, 1, 3, "Land at Base");
    DrawOption(hdc, 2, 4, "Rendezvous with Vessel");
    DrawOption(hdc, 3, 5, "Dock with Vessel");
    DrawOption(hdc, 4, 6, "Adjust Orbit");
    PrintColourAt(hdc, 4, cursor + 2, COLOUR_GREEN, ">");
    PrintColourAt(hdc, 1, 8, COLOUR_GREY, "Select Option with up/down");
    PrintColourAt(hdc, 1, 9, COLOUR_GREY, "Proceed with ->");
    targetIndex = -1;
    engaged = false;
    plusToggles = false;
}

void AutopilotRecord::DrawApproachMenu(HDC hdc, VESSEL* v) {
    PrintColourAt(hdc, 0, 1, COLOUR_GREY, "%s approaching %s ", NameOf(v), bodyName);
    WrapCursor(2);
    DrawOption(hdc, 1, 4, "Direct Landing at Base");
    DrawOption(hdc, 2, 5, "Orbit Insertion");
    PrintColourAt(hdc, 4, cursor + 3, COLOUR_GREY, ">");
    PrintColourAt(hdc, 5, 8, COLOUR_GREY, "Select Option with up/down");
    PrintColourAt(hdc, 5, 9, COLOUR_GREY, "Proceed with ->");
}

void AutopilotRecord::DrawDeparture(HDC hdc, VESSEL* v) {
    PrintColourAt(hdc, 5, 1, COLOUR_GREY, "%s Hyperbolic departure from %s ", NameOf(v), bodyName);
    PrintColourAt(hdc, 5, 3, COLOUR_GREY, "No Options Available");
}
