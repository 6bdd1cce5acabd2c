// Helpers shared by the fuzz targets: a property that must hold, a private
// working folder, and input split into lines or fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::fuzz {

// Reports a broken property with the input's context and aborts, so that
// libFuzzer keeps the input as a finding.
[[noreturn]] void fail(const std::string& what);

#define FUZZ_CHECK(condition, what)                                                      \
    do {                                                                                 \
        if (!(condition)) ::vantor::fuzz::fail(std::string(#condition) + ": " + (what)); \
    } while (0)

// A fresh private folder under the temporary directory, made once per
// process and removed at exit; the targets that need files work in it.
const std::filesystem::path& workDir();

// Writes `text` to `file`, replacing it.
void writeFile(const std::filesystem::path& file, std::string_view text);
std::string readFile(const std::filesystem::path& file);

// Lines split at '\n' (a trailing line without one counts; no empty last line).
std::vector<std::string> splitLines(std::string_view text);

// Reads the input as a sequence of small fields: a byte, or a string that
// runs up to the next 0xFF byte.
class Fields {
public:
    Fields(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::string text();
    std::string rest();

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// C-string form of a text: cut at its first NUL, as a module sees it.
inline std::string cString(const std::string& text) { return std::string(text.c_str()); }

}  // namespace vantor::fuzz
