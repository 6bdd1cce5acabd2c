// A display mode for the tests: records what the host asks of it, draws a
// little with pens and brushes it creates and deletes, and writes and reads
// a status block.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "VantorAPI.h"
#include "display/DisplaySystem.h"

namespace vantor::display::test {

struct ProbeLog {
    int constructed = 0, destroyed = 0, updates = 0;
    std::vector<uint32_t> keys;
    std::vector<std::pair<int, int>> buttons;
    std::vector<UINT> openedOnSlot;
    std::vector<WPARAM> openedWith;
    std::vector<std::string> statusRead;
    int readStatusCalls = 0;
    std::vector<std::pair<std::string, std::string>> statusToWrite;
    int modeId = 0;
    bool unregisterOnKey = false;  // key 0x63 makes the module drop its own mode
};

ProbeLog& probeLog();

class ProbeMfd : public MFD {
public:
    ProbeMfd(uint32_t width, uint32_t height, VESSEL* vessel);
    ~ProbeMfd() override;
    void Update(HDC hdc) override;
    bool ConsumeKeyBuffered(uint32_t key) override;
    bool ConsumeButton(int button, int event) override;
    char* ButtonLabel(int button) override;
    int ButtonMenu(const MFDBUTTONMENU** menu) const override;
    void WriteStatus(FILEHANDLE scenario) const override;
    void ReadStatus(FILEHANDLE scenario) override;

    uint32_t cellW() const { return cellWidth; }
    uint32_t cellH() const { return cellHeight; }

    static ProbeMfd* last;

private:
    HPEN pen_;
};

intptr_t probeProc(UINT message, UINT display, WPARAM wparam, LPARAM lparam);

// Resets the display system and registers the mode "Probe".
void startProbe(const Options& options = {});

}  // namespace vantor::display::test
