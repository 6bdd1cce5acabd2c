// The display mode: draws the frame and the current record's page, and turns
// keys and the six buttons into menu operations on the current record.
#pragma once

#include "VantorAPI.h"

// Key codes the display answers to.
enum : uint32_t {
    KEY_7 = 0x08,
    KEY_9 = 0x0A,
    KEY_0 = 0x0B,
    KEY_MINUS = 0x0C,
    KEY_EQUALS = 0x0D,
    KEY_NUMPAD8 = 0x48,
    KEY_NUMPAD4 = 0x4B,
    KEY_NUMPAD6 = 0x4D,
    KEY_NUMPAD2 = 0x50,
    KEY_UP = 0xC8,
    KEY_LEFT = 0xCB,
    KEY_RIGHT = 0xCD,
    KEY_DOWN = 0xD0
};

class AutopilotDisplay : public MFD {
public:
    AutopilotDisplay(uint32_t width, uint32_t height, VESSEL* vessel);
    ~AutopilotDisplay() override;

    void Update(HDC hdc) override;
    bool ConsumeKeyBuffered(uint32_t key) override;
    bool ConsumeButton(int button, int event) override;
    char* ButtonLabel(int button) override;
    int ButtonMenu(const MFDBUTTONMENU** menu) const override;
    void WriteStatus(FILEHANDLE scenario) const override;
    void ReadStatus(FILEHANDLE scenario) override;

private:
    void DrawVesselList(HDC hdc);
};
