// GeodrelMFD's configuration file: the input is the file. Reading it must
// give what its lines give one by one, so no line can hide another. A line
// holding a NUL byte and an over-long line may each be read as far as they go
// or skipped as a whole, or an over-long line be read whole; any one of these
// readings, applied to every such line alike, is accepted.
#include <array>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "GeodrelMFD.h"

using namespace vantor::fuzz;

namespace {

using Config = std::array<uint32_t, 11>;  // colours 1 ... 10 and the mode key at 0

Config current() {
    Config c{};
    for (int i = 1; i <= 10; ++i) c[i] = colours[i];
    c[0] = modeKey;
    return c;
}

// The reader's buffer holds 127 characters of a line, its line end included.
constexpr std::size_t kLineBuffer = 127;

enum class NulLine { Cut, Skip };
enum class LongLine { Cut, Skip, Whole };

Config lineByLine(const std::vector<std::string>& lines, bool endsInNewline, NulLine nul, LongLine longLine) {
    SetDefaultConfig();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (i + 1 < lines.size() || endsInNewline) line += '\n';
        if (line.find('\0') != std::string::npos && nul == NulLine::Skip) continue;
        if (line.size() > kLineBuffer) {
            if (longLine == LongLine::Skip) continue;
            if (longLine == LongLine::Cut) line.resize(kLineBuffer);
        }
        ReadConfigLine(line.c_str());
    }
    return current();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto path = workDir() / "Navex.cfg";
    writeFile(path, text);
    SetDefaultConfig();
    ReadConfig(path.c_str());
    const Config read = current();

    const auto lines = splitLines(text);
    const bool endsInNewline = !text.empty() && text.back() == '\n';
    bool matched = false;
    for (NulLine nul : {NulLine::Cut, NulLine::Skip})
        for (LongLine longLine : {LongLine::Cut, LongLine::Skip, LongLine::Whole})
            matched = matched || lineByLine(lines, endsInNewline, nul, longLine) == read;
    FUZZ_CHECK(matched, "the file's settings differ from those of its lines read one by one");

    // Single lines straight from a caller.
    ReadConfigLine(text.c_str());
    SetDefaultConfig();
    return 0;
}
