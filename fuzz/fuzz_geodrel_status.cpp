// GeodrelMFD's scenario lines: the input sets up a record (names as typed into
// the boxes, then scenario lines read into it). Writing the record's lines and
// reading them into a fresh record must give the same target, reference and
// data, and writing again must give the same lines.
#include <cmath>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "GeodrelMFD.h"
#include "display/StatusBlock.h"

using namespace vantor::fuzz;
using vantor::display::StatusBlock;

namespace {

std::vector<std::string> written(const SyncState& s) {
    StatusBlock block;
    s.WriteStatus(block.handle());
    return block.lines();
}

void read(SyncState& s, const std::vector<std::string>& lines) {
    StatusBlock block(lines);
    s.ReadStatus(block.handle());
}

// The data line keeps ten significant digits of a value.
bool closeEnough(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::fmax(std::fabs(a), std::fabs(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fields in(data, size);
    SyncState s;
    const std::string target = cString(in.text());
    const std::string reference = cString(in.text());
    if (!target.empty()) CopyName(s.baseName, target.c_str());
    if (!reference.empty()) CopyName(s.refName, reference.c_str());
    read(s, splitLines(in.rest()));

    const auto lines = written(s);
    SyncState back;
    read(back, lines);
    const std::string shown = std::string("target \"") + s.baseName + "\", reference \"" + s.refName + "\"";
    FUZZ_CHECK(std::string(back.baseName) == s.baseName, shown + " came back as target \"" + back.baseName + "\"");
    FUZZ_CHECK(std::string(back.refName) == s.refName, shown + " came back as reference \"" + back.refName + "\"");
    FUZZ_CHECK(closeEnough(back.targetLng, s.targetLng) && closeEnough(back.targetLat, s.targetLat) &&
                   closeEnough(back.apsisTrL, s.apsisTrL),
               "a position came back different");
    FUZZ_CHECK(
        back.directMode == s.directMode && back.encounterMode == s.encounterMode && back.orbitCount == s.orbitCount,
        "a mode came back different");
    FUZZ_CHECK(written(back) == lines, "writing the lines read back gives other lines");
    return 0;
}
