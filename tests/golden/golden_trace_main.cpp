// golden-trace: thins a display-text dump and compares a flight's telemetry
// and text with their references (tests/golden/run-trace.cmake runs it).
//
//   golden-trace thin EVERY_S DUMP OUT
//       reads the output of `vantor run --dump-text` and writes the blocks
//       that make up a trace (every page change, figures once per EVERY_S s)
//   golden-trace compare REF_CSV RUN_CSV REF_TEXT RUN_TEXT
//       compares telemetry and thinned text; lists what differs
//
// Exit status: 0 the traces agree, 1 they differ, 2 bad arguments or files.
#include <cmath>
#include <fstream>
#include <iostream>
#include <string>

#include "GoldenTrace.h"

namespace {

using namespace vantor::golden;

constexpr int kDiffer = 1;
constexpr int kBadInput = 2;

std::ifstream openIn(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw TraceError(path + ": cannot be read");
    return in;
}

int thin(const std::string& everyText, const std::string& dumpPath, const std::string& outPath) {
    double everyS = 0;
    try {
        std::size_t used = 0;
        everyS = std::stod(everyText, &used);
        if (used != everyText.size()) everyS = 0;
    } catch (const std::exception&) {
    }
    if (!(everyS > 0) || !std::isfinite(everyS)) throw TraceError("EVERY_S must be a positive number of seconds");
    auto in = openIn(dumpPath);
    const auto blocks = thinText(readTextDump(in, dumpPath), everyS);
    std::ofstream out(outPath, std::ios::binary);
    writeTextDump(out, blocks);
    out.close();
    if (!out) throw TraceError(outPath + ": cannot be written");
    return 0;
}

int compare(const std::string& refCsv, const std::string& runCsv, const std::string& refText,
            const std::string& runText) {
    auto inRefCsv = openIn(refCsv), inRunCsv = openIn(runCsv), inRefText = openIn(refText), inRunText = openIn(runText);
    const CsvTable telemetryRef = readCsv(inRefCsv, refCsv), telemetryRun = readCsv(inRunCsv, runCsv);
    const auto textRef = readTextDump(inRefText, refText), textRun = readTextDump(inRunText, runText);
    const bool telemetryAgrees = compareTelemetry(telemetryRef, telemetryRun, std::cout);
    const bool textAgrees = compareText(textRef, textRun, std::cout);
    if (telemetryAgrees && textAgrees) {
        std::cout << "trace agrees with its reference: " << telemetryRef.rows.size() << " telemetry rows, "
                  << textRef.size() << " text blocks\n";
        return 0;
    }
    return kDiffer;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string usage =
        "usage: golden-trace thin EVERY_S DUMP OUT\n"
        "       golden-trace compare REF_CSV RUN_CSV REF_TEXT RUN_TEXT\n";
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "thin" && argc == 5) return thin(argv[2], argv[3], argv[4]);
        if (command == "compare" && argc == 6) return compare(argv[2], argv[3], argv[4], argv[5]);
        std::cerr << usage;
        return kBadInput;
    } catch (const TraceError& e) {
        std::cerr << "golden-trace: " << e.what() << "\n";
        return kBadInput;
    }
}
