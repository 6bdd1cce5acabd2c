// The settings file: a plain text file of [section] headers and key=value
// lines. It is kept in memory line by line, each line with the exact bytes
// it was read with, so that writing it back changes only the values that
// were set and adds only the keys that were missing.
//
// Reading rules (on the line trimmed of blanks, tabs, CR and LF):
// - an empty line, or one starting with "#" or ";", is a comment: never a
//   setting, never a section, written back as it was;
// - a line with "=" and no "[" before the first "=" is key=value (both
//   trimmed) of the current section ("Note=[do not edit]" is a key);
// - any other line with "[" is a section header, the name is what lies
//   between the "[" and the first "]";
// - any other line is kept as it was and means nothing.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

struct ConfigLine {
    enum Kind { Other, Header, Entry };
    std::string text;     // the line as read or made, without its "\n" (a "\r" stays)
    bool newline = true;  // false only for a last line that had no "\n"
    Kind kind = Other;
    std::string section;                       // header: its name; entry: the section it lies in
    std::string key;                           // entry only
    std::string value;                         // entry only, trimmed
    std::size_t valueBegin = 0, valueEnd = 0;  // entry: where value lies in text
};

struct ConfigFile {
    std::vector<ConfigLine> lines;
};

// "Config/QuavixMod/QuavixMod.cfg", relative to the working directory.
boost::filesystem::path ConfigFilePath();

// Creates the folders and an empty file when the file is missing. False
// when that fails; nothing is thrown.
bool EnsureConfigFile();

ConfigFile ParseConfig(std::istream& in);
// Writes every line back: a parsed file that was not changed comes out
// byte for byte as it went in.
void WriteConfig(std::ostream& out, const ConfigFile& file);

// The file as it stands: empty when missing, nullopt when it exists but
// cannot be read.
std::optional<ConfigFile> ReadConfigFile();
// Rewrites the whole file: the new text is written beside it and then
// replaces it, so a write that fails or stops half-way leaves the old file
// as it was. False when it cannot be written.
bool WriteConfigFile(const ConfigFile& file);

// Value of the first entry with that section and key, else nullopt.
std::optional<std::string> FindValue(const ConfigFile& file, const std::string& section, const std::string& key);
// Sets the value of the first entry with that section and key, changing
// nothing else on its line; or adds the key after the last line of the
// section, adding the section at the end when it is missing. New lines
// follow the indentation, "=" spacing and line end of the line before them.
// False when the file already held that exact value (nothing changed).
bool PutValue(ConfigFile& file, const std::string& section, const std::string& key, const std::string& value);

// Reads the file anew: the first value of key in section, else fallback.
std::string GetValue(const std::string& section, const std::string& key, const std::string& fallback);
// Reads the file, sets key in section and writes the whole file back. A file
// that cannot be read is left untouched (false), so that it is never
// replaced by a partial copy.
bool SetValue(const std::string& section, const std::string& key, const std::string& value);
