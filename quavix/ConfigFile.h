// The settings file: a plain text file of [section] headers and key=value
// lines, kept in memory as a list of entries and always rewritten whole.
//
// Reading rules:
// - lines are trimmed of blanks, tabs, CR and LF; empty lines are skipped;
// - a line with "[" is a section header, the name is what lies between the
//   "[" and the first "]";
// - a line with "=" is key=value (both trimmed) of the current section;
// - a line starting with "#" or ";" is comment text for the next entry, or,
//   when it holds "[" or "=", a commented-out entry that keeps its marker.
//   Commented-out entries are written back but never read as settings, and a
//   commented-out header does not change the current section;
// - any other line is kept as comment text so that a rewrite loses nothing.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

struct ConfigEntry {
    std::string comment;  // comment lines written before the entry, each ending in "\n"
    char marker = ' ';    // ' ' for a live entry, '#' or ';' for a commented-out one
    std::string section;
    std::string key;      // empty for a section header
    std::string value;
};

struct ConfigFile {
    std::vector<ConfigEntry> entries;
    std::string trailingComment;  // comment lines after the last entry
};

// "Config/QuavixMod/QuavixMod.cfg", relative to the working directory.
boost::filesystem::path ConfigFilePath();

// Creates the folders and an empty file when the file is missing. False
// when that fails; nothing is thrown.
bool EnsureConfigFile();

ConfigFile ParseConfig(std::istream& in);
void WriteConfig(std::ostream& out, const ConfigFile& file);

// The file as it stands: empty when missing, nullopt when it exists but
// cannot be read.
std::optional<ConfigFile> ReadConfigFile();
// Rewrites the whole file. False when it cannot be written.
bool WriteConfigFile(const ConfigFile& file);

// Value of the first live entry with that section and key, else nullopt.
std::optional<std::string> FindValue(const ConfigFile& file, const std::string& section, const std::string& key);
// Replaces the value of the first live entry with that section and key, or
// adds the key after the last live entry of the section, adding the section
// at the end when it is missing.
void PutValue(ConfigFile& file, const std::string& section, const std::string& key, const std::string& value);

// Reads the file anew: the first value of key in section, else fallback.
std::string GetValue(const std::string& section, const std::string& key, const std::string& fallback);
// Reads the file, sets key in section and writes the whole file back. A file
// that cannot be read is left untouched (false), so that it is never
// replaced by a partial copy.
bool SetValue(const std::string& section, const std::string& key, const std::string& value);
