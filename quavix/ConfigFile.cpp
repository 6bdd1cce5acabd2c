#include "ConfigFile.h"

#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

const char* const kBlanks = " \t\r\n";

std::string Trim(const std::string& text) {
    const std::string::size_type first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return {};
    const std::string::size_type last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// Section name of a header line: the "[" removed, then everything from the
// first "]" on.
std::string HeaderName(std::string body) {
    body.erase(body.find('['), 1);
    const std::string::size_type close = body.find(']');
    if (close != std::string::npos) body.erase(close);
    return Trim(body);
}

// Finds what the line is; a header makes its name the current section.
void Classify(ConfigLine& line, std::string& currentSection) {
    const std::string& text = line.text;
    const std::string::size_type first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos || text[first] == '#' || text[first] == ';') return;

    const std::string::size_type equals = text.find('=');
    const std::string::size_type bracket = text.find('[');
    if (equals != std::string::npos && (bracket == std::string::npos || equals < bracket)) {
        std::string key = Trim(text.substr(first, equals - first));
        if (key.empty()) return;
        line.kind = ConfigLine::Entry;
        line.section = currentSection;
        line.key = std::move(key);
        line.valueBegin = text.find_first_not_of(kBlanks, equals + 1);
        if (line.valueBegin == std::string::npos) {
            line.valueBegin = line.valueEnd = equals + 1;
        } else {
            line.valueEnd = text.find_last_not_of(kBlanks) + 1;
            line.value = text.substr(line.valueBegin, line.valueEnd - line.valueBegin);
        }
    } else if (bracket != std::string::npos) {
        line.kind = ConfigLine::Header;
        line.section = HeaderName(Trim(text));
        currentSection = line.section;
    }
}

// A new line laid out like `before` (its indentation and line end; after an
// entry, also its spacing around "="). With nothing before, the file's
// traditional layout: one leading blank.
ConfigLine NewLine(const ConfigLine* before, ConfigLine::Kind kind, const std::string& section, const std::string& key,
                   const std::string& value) {
    std::string indent = " ", separator = "=", end;
    if (before) {
        const std::string& text = before->text;
        const std::string::size_type first = text.find_first_not_of(" \t");
        indent = first == std::string::npos ? std::string() : text.substr(0, first);
        if (!text.empty() && text.back() == '\r') end = "\r";
        if (before->kind == ConfigLine::Entry) {
            const std::string::size_type keyEnd = text.find_first_not_of(kBlanks) + before->key.size();
            separator = text.substr(keyEnd, before->valueBegin - keyEnd);
        }
    }
    ConfigLine line;
    line.kind = kind;
    line.section = section;
    if (kind == ConfigLine::Header) {
        line.text = indent + "[" + section + "]" + end;
    } else {
        line.key = key;
        line.value = value;
        line.text = indent + key + separator;
        line.valueBegin = line.text.size();
        line.text += value;
        line.valueEnd = line.text.size();
        line.text += end;
    }
    return line;
}

// The two steps of a safe rewrite that the standard library cannot take, in
// the platform's own calls:
// - WriteNewFile writes all of text to a new file (which must not exist yet)
//   and flushes it to the disk; false when any of that fails, and the file
//   may then be partial;
// - MoveOver puts a file in the place of another in one step, replacing it;
//   false when it cannot.
#if defined(_WIN32)

bool WriteNewFile(const boost::filesystem::path& path, const std::string& text) {
    const HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < text.size();) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 30));
        DWORD written = 0;
        ok = ::WriteFile(file, text.data() + done, chunk, &written, nullptr) != 0 && written > 0;
        done += written;
    }
    ok = ::FlushFileBuffers(file) != 0 && ok;
    return ::CloseHandle(file) != 0 && ok;
}

// Returns once the move is on the disk.
bool MoveOver(const boost::filesystem::path& from, const boost::filesystem::path& to) {
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

#else

bool WriteNewFile(const boost::filesystem::path& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            ok = false;
    }
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

// A rename is one step on POSIX systems.
bool MoveOver(const boost::filesystem::path& from, const boost::filesystem::path& to) {
    boost::system::error_code error;
    boost::filesystem::rename(from, to, error);
    return !error;
}

#endif

// Inserts `line` before position `at`; the line before it gets a line end.
void InsertLine(std::vector<ConfigLine>& lines, std::size_t at, ConfigLine line) {
    if (at > 0) lines[at - 1].newline = true;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

}  // namespace

boost::filesystem::path ConfigFilePath() { return boost::filesystem::path("Config") / "QuavixMod" / "QuavixMod.cfg"; }

bool EnsureConfigFile() {
    const boost::filesystem::path path = ConfigFilePath();
    boost::system::error_code error;
    if (boost::filesystem::exists(path, error)) return true;
    boost::filesystem::create_directories(path.parent_path(), error);
    if (error) return false;
    std::ofstream created(path.string(), std::ios::out | std::ios::app);
    return static_cast<bool>(created);
}

ConfigFile ParseConfig(std::istream& in) {
    ConfigFile file;
    std::string currentSection;
    std::string raw;
    while (std::getline(in, raw)) {
        ConfigLine line;
        line.text = std::move(raw);
        line.newline = !in.eof();  // getline stopped at a "\n", not at the end
        Classify(line, currentSection);
        file.lines.push_back(std::move(line));
        raw.clear();
    }
    return file;
}

void WriteConfig(std::ostream& out, const ConfigFile& file) {
    for (const ConfigLine& line : file.lines) {
        out << line.text;
        if (line.newline) out << '\n';
    }
}

std::optional<ConfigFile> ReadConfigFile() {
    const boost::filesystem::path path = ConfigFilePath();
    boost::system::error_code error;
    if (!boost::filesystem::exists(path, error)) {
        if (error) return std::nullopt;
        return ConfigFile{};
    }
    if (!boost::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path.string(), std::ios::in | std::ios::binary);
    if (!in) return std::nullopt;
    ConfigFile file = ParseConfig(in);
    if (in.bad()) return std::nullopt;
    return file;
}

bool WriteConfigFile(const ConfigFile& file) {
    namespace fs = boost::filesystem;
    boost::system::error_code error;
    // A settings file that is a link is replaced where it points to.
    fs::path path = ConfigFilePath();
    if (fs::is_symlink(path, error)) {
        path = fs::canonical(path, error);
        if (error) return false;
    }
    std::ostringstream text;
    WriteConfig(text, file);

    // The new text goes to a file of its own in the same folder, which then
    // takes the old one's place in one step: whatever stops the writing
    // half-way, the old file stays whole.
    const fs::path temp = path.parent_path() / fs::unique_path(path.filename().string() + ".%%%%%%%%.tmp", error);
    if (error) return false;
    if (!WriteNewFile(temp, text.str())) {
        fs::remove(temp, error);
        return false;
    }
    const fs::file_status old = fs::status(path, error);
    if (!error && fs::exists(old)) fs::permissions(temp, old.permissions(), error);
    if (!MoveOver(temp, path)) {
        fs::remove(temp, error);
        return false;
    }
    return true;
}

std::optional<std::string> FindValue(const ConfigFile& file, const std::string& section, const std::string& key) {
    for (const ConfigLine& line : file.lines) {
        if (line.kind == ConfigLine::Entry && line.section == section && line.key == key) return line.value;
    }
    return std::nullopt;
}

bool PutValue(ConfigFile& file, const std::string& section, const std::string& key, const std::string& value) {
    std::vector<ConfigLine>& lines = file.lines;
    std::size_t last = lines.size();  // last header or entry of the section
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ConfigLine& line = lines[i];
        if (line.kind == ConfigLine::Other || line.section != section) continue;
        if (line.kind == ConfigLine::Entry && line.key == key) {
            if (line.value == value) return false;
            line.text.replace(line.valueBegin, line.valueEnd - line.valueBegin, value);
            line.valueEnd = line.valueBegin + value.size();
            line.value = value;
            return true;
        }
        last = i;
    }
    if (last == lines.size()) {
        const ConfigLine* before = lines.empty() ? nullptr : &lines.back();
        InsertLine(lines, lines.size(), NewLine(before, ConfigLine::Header, section, {}, {}));
        last = lines.size() - 1;
    }
    InsertLine(lines, last + 1, NewLine(&lines[last], ConfigLine::Entry, section, key, value));
    return true;
}

std::string GetValue(const std::string& section, const std::string& key, const std::string& fallback) {
    const std::optional<ConfigFile> file = ReadConfigFile();
    if (!file) return fallback;
    return FindValue(*file, section, key).value_or(fallback);
}

bool SetValue(const std::string& section, const std::string& key, const std::string& value) {
    std::optional<ConfigFile> file = ReadConfigFile();
    if (!file) return false;
    if (!PutValue(*file, section, key, value)) return true;
    return WriteConfigFile(*file);
}
