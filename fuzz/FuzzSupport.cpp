/*
 * Gives the fuzz targets their shared parts: a failure report that aborts, a temporary folder made
 * on first use, whole-file reads and writes, and cutting of input into lines or fields. Folder and
 * write errors go through fail as well, so they stop the run like a broken property.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vantor::fuzz {

void fail(const std::string& what) {
    std::fprintf(stderr, "\n*** property broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

namespace {

struct WorkDir {
    std::filesystem::path path;
    WorkDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantor-fuzz-XXXXXX").string();
        // mkdtemp puts the real name over the X's in place, so pattern must be writable and holds
        // the folder's path afterwards.
        if (!mkdtemp(pattern.data())) fail("cannot make a working folder under " + pattern);
        path = pattern;
    }
    ~WorkDir() {
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
};

}  // namespace

const std::filesystem::path& workDir() {
    static const WorkDir dir;
    return dir.path;
}

void writeFile(const std::filesystem::path& file, std::string_view text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer, so the test below also sees a write that fails only then.
    out.close();
    if (!out) fail("cannot write " + file.string());
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // "a\n\nb" gives "a", "" and "b"; "a\n" gives just "a".
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string Fields::text() {
    std::string out;
    while (pos_ < size_ && data_[pos_] != 0xFF) out += static_cast<char>(data_[pos_++]);
    if (pos_ < size_) ++pos_;  // the 0xFF that ended it
    return out;
}

std::string Fields::rest() {
    std::string out(reinterpret_cast<const char*>(data_) + pos_, size_ - pos_);
    pos_ = size_;
    return out;
}

}  // namespace vantor::fuzz
