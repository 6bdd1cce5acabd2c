// Golden traces: the telemetry and display text of a flight compared with a
// reference recorded earlier. A comparison first checks that both traces
// sample the same times (a misaligned trace is its own failure, told apart
// from a change of values), then compares the values of the aligned samples
// with each column's tolerance and lists the samples that differ.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantor::golden {

// A trace file that cannot be read as one (names the file and line).
class TraceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A CSV file: the header row and the rows below it, every row as wide as the
// header. Fields may be quoted ("a,b", "say ""x""").
struct CsvTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::size_t> lineOfRow;  // 1-based line in the file, for messages
};

// Reads a CSV table; `name` names the source in errors.
CsvTable readCsv(std::istream& in, const std::string& name);

// How a telemetry column is compared: exactly as text, or as a number within
// absM + rel·|expected| (in the column's unit). An angle column compares the
// shortest way round the circle, so 359.9999999 and 0 are neighbours.
struct ColumnRule {
    enum class Kind { Text, Number, AngleDeg };
    Kind kind = Kind::Text;
    double abs = 0;
    double rel = 0;
};

// The rule for a telemetry column of `vantor run --telemetry` by its name; a
// column without a stated rule compares exactly.
ColumnRule columnRule(const std::string& column);

// The display text that `vantor run --dump-text` prints: one block each time
// a display's text changes.
struct TextBlock {
    std::string time;  // sim time as printed, s ("12.00")
    double timeS = 0;
    std::string slot;  // "left", "right", "2" ...
    std::string mode;  // display mode name
    std::vector<std::string> lines;
};

// Reads the blocks of a text dump. Lines outside the dump's form (a failed
// expectation's line, for example) are skipped.
std::vector<TextBlock> readTextDump(std::istream& in, const std::string& name);

// Writes blocks in the dump's own form, so that readTextDump reads them back.
void writeTextDump(std::ostream& out, const std::vector<TextBlock>& blocks);

// A display's page as the pilot sees its layout: each figure replaced by '#'
// and runs of spaces by one, so "Alt  12.5k" and "Alt 13.0k" are the same
// page while "Landed" and "Hovering to:" are not.
std::vector<std::string> pageShape(const std::vector<std::string>& lines);

// Keeps a trace of the text small: a block is kept when its display shows
// another page than in its block before (mode or page shape differs) or when
// it is the display's first block in a new interval of everyS seconds. Page
// changes are kept at the time they happen; figures that only count up or
// down are kept once per interval.
std::vector<TextBlock> thinText(const std::vector<TextBlock>& blocks, double everyS);

// Compares telemetry with its reference and writes what differs to `out`
// (time, vessel, column, expected, got). True when the traces agree.
bool compareTelemetry(const CsvTable& expected, const CsvTable& got, std::ostream& out);

// Compares display text with its reference and writes what differs to `out`.
// True when the traces agree.
bool compareText(const std::vector<TextBlock>& expected, const std::vector<TextBlock>& got, std::ostream& out);

}  // namespace vantor::golden
