// The display mode of the autopilot.
#include "frame/AutopilotDisplay.h"

#include <cstdint>
#include <cstdio>

#include "frame/Registry.h"
#include "programs/AutopilotRecord.h"
#include "programs/TextOutput.h"

namespace {

// Gives an empty string for a null vessel or a null name, so the result can go straight to a %s.
const char* NameOf(const VESSEL* v) {
    const char* name = v != nullptr ? v->GetName() : nullptr;
    return name != nullptr ? name : "";
}

// A short number that identifies an object on the diagnostic vessel list.
int Identity(const void* p) { return static_cast<int>(reinterpret_cast<uintptr_t>(p) & 0x7FFFFFFF); }

// Writable arrays, because ButtonLabel returns a plain char*, to which a string literal does not
// convert.
char labelUp[] = "UP";
char labelDown[] = "DN";
char labelProceed[] = ">";
char labelBack[] = "<";
char labelPlus[] = "+";
char labelMinus[] = "-";
// Labels, keys and menu entries share one index per button: button 2 shows ">", sends KEY_RIGHT
// and is listed as "Proceed". A change to one table needs the same change in the other two.
char* const buttonLabels[6] = {labelUp, labelDown, labelProceed, labelBack, labelPlus, labelMinus};

const uint32_t buttonKeys[6] = {KEY_UP, KEY_DOWN, KEY_RIGHT, KEY_LEFT, KEY_EQUALS, KEY_MINUS};

// The casts are needed where char is signed, since these codes exceed its range and braces forbid
// narrowing.
const MFDBUTTONMENU buttonMenu[6] = {{"Up", nullptr, static_cast<char>(0xC8)},
                                     {"Down", nullptr, static_cast<char>(0xD0)},
                                     {"Proceed", nullptr, static_cast<char>(0xCD)},
                                     {"Go Back", nullptr, static_cast<char>(0xCB)},
                                     {"Increment", nullptr, '='},
                                     {"Decrement", nullptr, '-'}};

}  // namespace

AutopilotDisplay::AutopilotDisplay(uint32_t width, uint32_t height, VESSEL* vessel) : MFD(width, height, vessel) {
    openDisplay = this;
    // staticsReady outlasts the display, so a display opened later finds the registry as the
    // earlier one left it.
    if (!staticsReady) {
        // The first display of the module's life starts the registry afresh.
        staticsReady = true;
        ResetRegistry();
    }
    displayWidth = static_cast<int>(width);
    displayHeight = static_cast<int>(height);
    // Comes after the possible reset, which would empty the registry again. The current record may
    // still be null, hence the test that follows.
    RegisterFocusVessel();
    if (AutopilotRecord* record = CurrentRecord()) record->SetShown(true);
}

AutopilotDisplay::~AutopilotDisplay() { openDisplay = nullptr; }

void AutopilotDisplay::Update(HDC hdc) {
    // lastSlot is the highest slot in use and is negative when no vessel is served; then not even
    // the title is drawn.
    if (lastSlot < 0) return;
    SetTextCell(hdc, static_cast<int>(cellWidth), static_cast<int>(cellHeight));
    Title(hdc, "VeyraMFD");
    PrintColourAt(hdc, 8, 0, COLOUR_GREY, ":%s", NameOf(mfdVessel));
    if (displayPage == 1) {
        DrawVesselList(hdc);
    } else if (AutopilotRecord* record = CurrentRecord()) {
        record->DrawPage(hdc, displayWidth, displayHeight, static_cast<int>(cellWidth), static_cast<int>(cellHeight));
    }
}

// The served vessels, for diagnosis.
void AutopilotDisplay::DrawVesselList(HDC hdc) {
    PrintAt(hdc, 0, 3, "Vessels = %d", lastSlot + 1);
    // currentSlot indexes the slot arrays, so it is range-checked before the line is printed.
    if (currentSlot >= 0 && currentSlot < SLOT_COUNT) {
        PrintAt(hdc, 0, 4, "Current = %d Index=%d %d %d", currentSlot + 1, slotVesselIndex[currentSlot],
                Identity(slotRecord[currentSlot]), Identity(slotVessel[currentSlot]));
    }
    PrintAt(hdc, 0, 5, "# I State    Vhandle Ohandle   Name");
    for (int i = 0; i <= lastSlot && i < SLOT_COUNT; ++i) {
        // The handle is looked up afresh from the slot's index. If that gives null, the interface
        // call is skipped and the row ends in an empty name.
        OBJHANDLE handle = vapiGetVesselByIndex(slotVesselIndex[i]);
        const VESSEL* v = handle != nullptr ? vapiGetVesselInterface(handle) : nullptr;
        PrintAt(hdc, 0, 6 + i, "%d %d %d %d %d %s", i, slotVesselIndex[i], Identity(slotRecord[i]),
                Identity(slotVessel[i]), Identity(handle), NameOf(v));
    }
}

bool AutopilotDisplay::ConsumeKeyBuffered(uint32_t key) {
    // Fetched once, before any slot change, and possibly null. The keys that act on a record are
    // still consumed when there is none.
    AutopilotRecord* record = CurrentRecord();
    switch (key) {
        case KEY_7:
            // Two pages, so the key flips between 0, the record's page, and 1, the vessel list.
            displayPage += 1;
            if (displayPage > 1) displayPage = 0;
            return true;
        case KEY_9:
            if (lastSlot < 0) return true;
            // The old record is hidden before currentSlot moves, and the new one must be fetched
            // again afterwards because record still refers to the old slot. With lastSlot at 2 the
            // slots run 0, 1, 2, 0.
            if (record) record->SetShown(false);
            currentSlot += 1;
            if (currentSlot > lastSlot) currentSlot = 0;
            if (AutopilotRecord* next = CurrentRecord()) next->SetShown(true);
            return true;
        case KEY_NUMPAD8:
        case KEY_NUMPAD4:
        case KEY_NUMPAD6:
        case KEY_NUMPAD2:
            // Swallowed without effect.
            return true;
        case KEY_0:
            if (record) record->ToggleEngaged();
            return true;
        case KEY_MINUS:
            if (record) record->AdjustValue(-1);
            return true;
        case KEY_EQUALS:
            if (record) record->AdjustValue(+1);
            return true;
        case KEY_UP:
            if (record) record->MoveCursor(-1);
            return true;
        case KEY_DOWN:
            if (record) record->MoveCursor(+1);
            return true;
        case KEY_LEFT:
            if (record) record->Navigate(NAVIGATE_BACK);
            return true;
        case KEY_RIGHT:
            if (record) record->Navigate(NAVIGATE_PROCEED);
            return true;
        default:
            return false;
    }
}

bool AutopilotDisplay::ConsumeButton(int button, int event) {
    // event is a set of flags. Only the left button going down acts, so a release does not repeat
    // the command.
    if (!(event & PANEL_MOUSE_LBDOWN) || button < 0 || button > 5) return false;
    // Buttons go through the key handler, so both inputs behave alike.
    return ConsumeKeyBuffered(buttonKeys[button]);
}

char* AutopilotDisplay::ButtonLabel(int button) {
    if (button < 0 || button > 5) return nullptr;
    return buttonLabels[button];
}

int AutopilotDisplay::ButtonMenu(const MFDBUTTONMENU** menu) const {
    // A caller that wants only the count may pass null. The table is static, so the pointer stays
    // valid.
    if (menu != nullptr) *menu = buttonMenu;
    return 6;
}

void AutopilotDisplay::WriteStatus(FILEHANDLE /*scenario*/) const {}

void AutopilotDisplay::ReadStatus(FILEHANDLE scenario) {
    // The saved block is read and discarded; the registry starts empty.
    ResetRegistry();
    char* line = nullptr;
    if (!vapiReadScenario_nextline(scenario, line) || line == nullptr) return;
    // Copies at most two characters, and reads the second only if the first is not the terminator,
    // so an empty line is not overrun.
    char lead[3] = {line[0], line[0] != '\0' ? line[1] : '\0', '\0'};
    int n = 0;
    // A line starting with "3" gives 3 and one further line is consumed; text that is not a number
    // gives 0 and nothing more is read.
    if (std::sscanf(lead, "%d", &n) != 1) n = 0;
    if (n >= 1) vapiReadScenario_nextline(scenario, line);
}
