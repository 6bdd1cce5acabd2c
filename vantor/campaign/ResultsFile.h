// results.jsonl: one JSON line per finished run. The runner appends each
// line as its run ends, in one write and with no buffering, so a campaign
// stopped at any moment (a signal, a lost node) keeps every run it
// finished. A crash in the middle of a write leaves at most a partial last
// line; readers detect it and drop it, and its run counts as not flown.
//
// While a campaign runs, the lines stand in the order the runs ended; when
// it stops, the file is rewritten in run order, so a finished campaign's
// file does not depend on -j, on sharding or on interruptions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vantor::campaign {

struct ResultLines {
    std::map<int64_t, nlohmann::json> byRun;  // one line per run, in run order
    // Bytes of the file up to the end of its last whole line; a partial line
    // after it was dropped when this is less than the file's size.
    std::uintmax_t wholeBytes = 0;
    bool droppedPartialLine = false;

    std::vector<nlohmann::json> ordered() const;
};

// Reads a results file. A missing file has no lines. A last line without
// its newline (a write cut short) is dropped; any other line that is not a
// result line is an InputError naming the file and the line, and so is a
// run recorded twice.
ResultLines readResults(const std::filesystem::path& file);

// The results file of a running campaign, opened for appending.
class ResultsAppender {
public:
    // Opens (creates) the file and cuts off a partial last line, so the
    // next line starts on a line of its own. Throws InputError.
    ResultsAppender(std::filesystem::path file, std::uintmax_t wholeBytes);
    ~ResultsAppender();
    ResultsAppender(const ResultsAppender&) = delete;
    ResultsAppender& operator=(const ResultsAppender&) = delete;

    // Writes the line and its newline in one write. Throws InputError.
    void append(const nlohmann::json& line);

private:
    std::filesystem::path file_;
    int fd_ = -1;
};

// Writes the lines in run order to a temporary file and renames it over
// `file`, so the file is never seen half written. Throws InputError.
void writeResultsInOrder(const std::filesystem::path& file, const std::vector<nlohmann::json>& lines);

}  // namespace vantor::campaign
