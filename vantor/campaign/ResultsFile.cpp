/*
 * Stores a campaign's result lines as JSON text, one object per line, keyed by an integer run
 * number. readResults parses the file up to its last newline into a map sorted by run and reports
 * how many bytes that took. ResultsAppender takes that number, cuts the file there and adds new
 * lines behind it, so reading has to come before opening. writeResultsInOrder replaces the whole
 * file with the given lines sorted by run.
 */
#include "campaign/ResultsFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "InputError.h"
#include "campaign/AtomicFile.h"

namespace vantor::campaign {

using nlohmann::json;

std::vector<json> ResultLines::ordered() const {
    std::vector<json> lines;
    lines.reserve(byRun.size());
    for (const auto& [run, line] : byRun) lines.push_back(line);
    return lines;
}

ResultLines readResults(const std::filesystem::path& file) {
    ResultLines result;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return result;
    std::ifstream in(file, std::ios::binary);
    if (!in) throw InputError(file.string(), 0, "", "cannot read the file");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        ++number;
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            // A write cut short: the run it was for counts as not flown.
            result.droppedPartialLine = true;
            break;
        }
        const std::string_view lineText(text.data() + start, end - start);
        start = end + 1;
        // Advances before the line is parsed, and past blank lines too, so the count ends right
        // after the last newline: for {"run":1} with its newline and then a cut {"ru it is 10.
        result.wholeBytes = start;
        if (lineText.empty()) continue;
        json line;
        try {
            line = json::parse(lineText);
        } catch (const json::exception&) {
            throw InputError(file.string(), number, "", "not a result line");
        }
        if (!line.is_object() || !line.contains("run") || !line["run"].is_number_integer())
            throw InputError(file.string(), number, "", "a result line without its run number");
        const auto run = line["run"].get<int64_t>();
        if (!result.byRun.emplace(run, std::move(line)).second)
            throw InputError(file.string(), number, "", "run " + std::to_string(run) + " is recorded twice");
    }
    return result;
}

ResultsAppender::ResultsAppender(std::filesystem::path file, std::uintmax_t wholeBytes) : file_(std::move(file)) {
    fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) throw InputError(file_.string(), 0, "", std::string("cannot write the file: ") + std::strerror(errno));
    // Without O_APPEND the offset starts at 0, so the seek to the end is what keeps the first
    // append from overwriting old lines.
    if (::ftruncate(fd_, static_cast<off_t>(wholeBytes)) != 0 ||
        ::lseek(fd_, 0, SEEK_END) != static_cast<off_t>(wholeBytes)) {
        // Taken before close, which may change errno; the destructor does not run for a
        // constructor that throws, so the descriptor is closed here.
        const std::string reason = std::strerror(errno);
        ::close(fd_);
        throw InputError(file_.string(), 0, "", "cannot write the file: " + reason);
    }
}

ResultsAppender::~ResultsAppender() {
    if (fd_ >= 0) ::close(fd_);
}

void ResultsAppender::append(const json& line) {
    const std::string text = line.dump() + "\n";
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw InputError(file_.string(), 0, "", std::string("cannot write the file: ") + std::strerror(errno));
        written += static_cast<std::size_t>(n);
    }
}

// Of two lines with the same run the later one wins. An appender still open would go on writing to
// the replaced file, so appending must be over before this is called.
void writeResultsInOrder(const std::filesystem::path& file, const std::vector<json>& lines) {
    std::map<int64_t, const json*> byRun;
    for (const auto& line : lines) byRun[line.value("run", int64_t{0})] = &line;
    std::string text;
    for (const auto& [run, line] : byRun) text += line->dump() + "\n";
    writeFileAtomically(file, text);
}

}  // namespace vantor::campaign
