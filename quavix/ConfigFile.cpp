#include "ConfigFile.h"

#include <fstream>
#include <istream>
#include <ostream>

#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>

namespace {

const char* const kBlanks = " \t\r\n";

std::string Trim(const std::string& text) {
    const std::string::size_type first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return {};
    const std::string::size_type last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool IsLive(const ConfigEntry& entry) { return entry.marker == ' '; }

// Section name of a header line: the text between the "[" and the first "]".
std::string HeaderName(std::string body) {
    body.erase(body.find('['), 1);
    const std::string::size_type close = body.find(']');
    if (close != std::string::npos) body.erase(close);
    return Trim(body);
}

}  // namespace

boost::filesystem::path ConfigFilePath() {
    return boost::filesystem::path("Config") / "QuavixMod" / "QuavixMod.cfg";
}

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
    std::string pendingComment;
    std::string currentSection;
    std::string raw;
    while (std::getline(in, raw)) {
        const std::string line = Trim(raw);
        if (line.empty()) continue;

        ConfigEntry entry;
        std::string body = line;
        if (line[0] == '#' || line[0] == ';') {
            // A comment line becomes comment text unless it holds an entry.
            if (line.find_first_of("[=") == std::string::npos) {
                pendingComment += line + "\n";
                continue;
            }
            entry.marker = line[0];
            body = Trim(line.substr(1));
        }

        if (body.find('[') != std::string::npos) {
            entry.section = HeaderName(body);
            if (IsLive(entry)) currentSection = entry.section;
        } else {
            const std::string::size_type equals = body.find('=');
            const std::string key = equals == std::string::npos ? std::string() : Trim(body.substr(0, equals));
            if (key.empty()) {
                // Neither header nor key: kept as comment text.
                pendingComment += line + "\n";
                continue;
            }
            entry.section = currentSection;
            entry.key = key;
            entry.value = Trim(body.substr(equals + 1));
        }
        entry.comment = std::move(pendingComment);
        pendingComment.clear();
        file.entries.push_back(std::move(entry));
    }
    file.trailingComment = std::move(pendingComment);
    return file;
}

void WriteConfig(std::ostream& out, const ConfigFile& file) {
    for (const ConfigEntry& entry : file.entries) {
        out << entry.comment << entry.marker;
        if (entry.key.empty())
            out << '[' << entry.section << ']';
        else
            out << entry.key << '=' << entry.value;
        out << '\n';
    }
    out << file.trailingComment;
}

std::optional<ConfigFile> ReadConfigFile() {
    const boost::filesystem::path path = ConfigFilePath();
    boost::system::error_code error;
    if (!boost::filesystem::exists(path, error)) {
        if (error) return std::nullopt;
        return ConfigFile{};
    }
    if (!boost::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path.string());
    if (!in) return std::nullopt;
    ConfigFile file = ParseConfig(in);
    if (in.bad()) return std::nullopt;
    return file;
}

bool WriteConfigFile(const ConfigFile& file) {
    std::ofstream out(ConfigFilePath().string(), std::ios::out | std::ios::trunc);
    if (!out) return false;
    WriteConfig(out, file);
    out.flush();
    return static_cast<bool>(out);
}

std::optional<std::string> FindValue(const ConfigFile& file, const std::string& section, const std::string& key) {
    for (const ConfigEntry& entry : file.entries) {
        if (IsLive(entry) && !entry.key.empty() && entry.section == section && entry.key == key) return entry.value;
    }
    return std::nullopt;
}

void PutValue(ConfigFile& file, const std::string& section, const std::string& key, const std::string& value) {
    std::vector<ConfigEntry>& entries = file.entries;
    std::size_t insertAt = entries.size();
    bool sectionFound = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ConfigEntry& entry = entries[i];
        if (!IsLive(entry) || entry.section != section) continue;
        if (entry.key == key) {
            entry.value = value;
            return;
        }
        sectionFound = true;
        insertAt = i + 1;
    }
    if (!sectionFound) {
        ConfigEntry header;
        header.section = section;
        entries.push_back(std::move(header));
        insertAt = entries.size();
    }
    ConfigEntry added;
    added.section = section;
    added.key = key;
    added.value = value;
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(added));
}

std::string GetValue(const std::string& section, const std::string& key, const std::string& fallback) {
    const std::optional<ConfigFile> file = ReadConfigFile();
    if (!file) return fallback;
    return FindValue(*file, section, key).value_or(fallback);
}

bool SetValue(const std::string& section, const std::string& key, const std::string& value) {
    std::optional<ConfigFile> file = ReadConfigFile();
    if (!file) return false;
    PutValue(*file, section, key, value);
    return WriteConfigFile(*file);
}
