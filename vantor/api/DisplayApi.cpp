// Host interface: display modes, the MFD base, scenario blocks, custom
// commands, the input box, the view flag and the debug line.
#include <algorithm>

#include "VantorAPI.h"
#include "display/DisplayFont.h"
#include "display/DisplayState.h"
#include "display/Gdi.h"
#include "display/StatusBlock.h"

using vantor::display::DisplaySystem;

namespace {
// Carries out the host's display calls on the shared DisplaySystem state and supplies the default
// bodies of MFD and LaunchpadItem, which modules override. Scenario and drawing calls first turn
// their opaque handle back into a StatusBlock or DeviceContext; when that yields null, the call
// does nothing or returns false.
DisplaySystem::State& state() { return DisplaySystem::instance().state(); }
constexpr uint32_t kMaxDisplaySide = 4096;
}  // namespace

int vapiRegisterMFDMode(const MFDMODESPEC& spec) { return state().host.registerMode(spec); }

bool vapiUnregisterMFDMode(int modeId) { return state().host.unregisterMode(modeId); }

void vapiWriteScenario_string(FILEHANDLE scenario, const char* key, const char* value) {
    if (auto* block = vantor::display::StatusBlock::fromHandle(scenario)) block->write(key, value);
}

// The caller's pointer changes only when there is another line. At the end of the block, or when
// the handle gives no block, it keeps its old value and the result is false.
bool vapiReadScenario_nextline(FILEHANDLE scenario, char*& line) {
    auto* block = vantor::display::StatusBlock::fromHandle(scenario);
    if (!block) return false;
    char* next = block->nextLine();
    if (!next) return false;
    line = next;
    return true;
}

int vapiRegisterCustomCmd(const char* label, const char* description, CustomCommandFn fn, void* context) {
    return state().commands.add(label, description, fn, context);
}

bool vapiUnregisterCustomCmd(int id) { return state().commands.remove(id); }

void vapiOpenInputBox(const char* title, InputBoxCallback callback, const char* preset, int visibleLength,
                      void* userData) {
    // Without a callback nothing could receive the entered text, so no box is opened.
    if (!callback) return;
    state().inputBox.open(title, callback, preset, visibleLength, userData);
}

bool vapiCameraInternal() { return state().cockpit; }

// Returns the shared buffer itself, not a copy, so a module writes its text directly into it and
// must not free it.
char* vapiDebugString() {
    auto& buffer = state().debug;
    buffer.back() = '\0';  // whatever a module left there, the line ends inside the buffer
    return buffer.data();
}

// ---------------------------------------------------------------------------

MFD::MFD(uint32_t width, uint32_t height, VESSEL* vessel)
    : mfdWidth(width), mfdHeight(height), cellWidth(1), cellHeight(1), mfdVessel(vessel) {
    // The height is clamped while still unsigned, so a huge value cannot turn negative in the
    // cast. A height of 0 picks the font for 24 and 10000 the one for 4096, while mfdHeight keeps
    // the value passed in.
    const auto& font =
        vantor::display::displayFont(static_cast<int>(std::clamp<uint32_t>(height, 24, kMaxDisplaySide)));
    cellWidth = static_cast<uint32_t>(font.cellWidth);
    cellHeight = static_cast<uint32_t>(font.cellHeight);
}
MFD::~MFD() = default;
void MFD::Update(HDC) {}
bool MFD::ConsumeKeyBuffered(uint32_t) { return false; }
bool MFD::ConsumeKeyImmediate(char*) { return false; }
bool MFD::ConsumeButton(int, int) { return false; }
char* MFD::ButtonLabel(int) { return nullptr; }
int MFD::ButtonMenu(const MFDBUTTONMENU** menu) const {
    // The caller may pass null when it wants only the count. Otherwise its pointer is cleared, so
    // it never reads an unset menu beside the count of 0.
    if (menu) *menu = nullptr;
    return 0;
}
void MFD::WriteStatus(FILEHANDLE) const {}
void MFD::ReadStatus(FILEHANDLE) {}
void MFD::StoreStatus() const {}
void MFD::RecallStatus() {}

void MFD::Title(HDC hdc, const char* title) const {
    if (auto* dc = vantor::display::DeviceContext::fromHandle(hdc)) dc->drawTitle(title);
}

void MFD::InvalidateDisplay() { DisplaySystem::instance().invalidate(this); }

// ---------------------------------------------------------------------------

LaunchpadItem::LaunchpadItem() = default;
LaunchpadItem::~LaunchpadItem() = default;
char* LaunchpadItem::Name() { return nullptr; }
char* LaunchpadItem::Description() { return nullptr; }
