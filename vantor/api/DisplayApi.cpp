// Host interface: display modes, scenario blocks, commands, input box. (placeholder bodies)
#include "VantorAPI.h"

int vapiRegisterMFDMode(const MFDMODESPEC& /*spec*/) { return 0; }
bool vapiUnregisterMFDMode(int /*modeId*/) { return 0; }
void vapiWriteScenario_string(FILEHANDLE /*scenario*/, const char* /*key*/, const char* /*value*/) { }
bool vapiReadScenario_nextline(FILEHANDLE /*scenario*/, char*& /*line*/) { return 0; }
int vapiRegisterCustomCmd(const char* /*label*/, const char* /*description*/, CustomCommandFn /*fn*/, void* /*context*/) { return 0; }
bool vapiUnregisterCustomCmd(int /*id*/) { return 0; }
void vapiOpenInputBox(const char* /*title*/, InputBoxCallback /*callback*/, const char* /*preset*/, int /*visibleLength*/, void* /*userData*/) { }
bool vapiCameraInternal() { return 0; }
char* vapiDebugString() { return nullptr; }

MFD::MFD(uint32_t width, uint32_t height, VESSEL* vessel)
    : mfdWidth(width), mfdHeight(height), cellWidth(width / 24), cellHeight(height / 24), mfdVessel(vessel) {}
MFD::~MFD() = default;
void MFD::Update(HDC) {}
bool MFD::ConsumeKeyBuffered(uint32_t) { return false; }
bool MFD::ConsumeKeyImmediate(char*) { return false; }
bool MFD::ConsumeButton(int, int) { return false; }
char* MFD::ButtonLabel(int) { return nullptr; }
int MFD::ButtonMenu(const MFDBUTTONMENU** menu) const { if (menu) *menu = nullptr; return 0; }
void MFD::WriteStatus(FILEHANDLE) const {}
void MFD::ReadStatus(FILEHANDLE) {}
void MFD::StoreStatus() const {}
void MFD::RecallStatus() {}
void MFD::Title(HDC, const char*) const {}
void MFD::InvalidateDisplay() {}

LaunchpadItem::LaunchpadItem() = default;
LaunchpadItem::~LaunchpadItem() = default;
char* LaunchpadItem::Name() { return nullptr; }
char* LaunchpadItem::Description() { return nullptr; }
