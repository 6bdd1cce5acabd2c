// Strict reading of YAML nodes, the one way every file of the host is read
// (scenarios, campaigns, the solar system, bases, vessel classes): every
// value is checked for its type and range, every map for unknown and
// duplicate keys, and every failure becomes an InputError naming the file,
// the line and the key path ("vessels[2].orbit.a", "classes.probe.mass").
#pragma once

#include <yaml-cpp/yaml.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "InputError.h"
#include "VantorTypes.h"

namespace vantor::yaml {

// The document in `text`; an InputError "not valid YAML: ..." with the
// line where the YAML reader stopped when it does not parse.
YAML::Node parseDocument(const std::string& text, const std::string& file);

// Runs `read`; a YAML library exception that got past the typed reads
// becomes an InputError "cannot read: ...", so no file can end a run with
// an exception the caller does not expect.
template <class Read>
decltype(auto) guarded(const std::string& file, Read&& read) {
    try {
        return read();
    } catch (const YAML::Exception& error) {
        throw InputError(file, error.mark.line >= 0 ? error.mark.line + 1 : 0, "", "cannot read: " + error.msg);
    }
}

// 1-based line of a node; 0 when the node has no position.
int lineOf(const YAML::Node& node);

// "a map", "a list", "a single value", "empty": what a node is, for messages.
const char* kindName(const YAML::Node& node);

// A map node with its entries in file order. Every key is a plain word and
// appears once; with a list of allowed keys, any other key is an error too.
class MapReader {
public:
    struct Entry {
        std::string key;
        YAML::Node keyNode;
        YAML::Node value;
    };

    // Throws when `node` is not a map, holds a key outside `allowed` or holds
    // a key twice. `path` names the map in messages ("vessels[2].orbit").
    MapReader(const std::string& file, const YAML::Node& node, std::string path,
              std::initializer_list<const char*> allowed);
    // A map whose keys are names the file chooses (classes, displays): any
    // plain key, but each once.
    MapReader(const std::string& file, const YAML::Node& node, std::string path);

    bool has(const std::string& key) const { return find(key) != nullptr; }
    const Entry* find(const std::string& key) const;
    // The entry or an InputError "missing key".
    const Entry& need(const std::string& key) const;
    // A section (a map or a list under the key) that may be left out or
    // left empty (`docks:`): its entry, or null.
    const Entry* section(const std::string& key) const;
    // The value of a key when given, else the map itself: where a message
    // about the key points.
    const YAML::Node& where(const std::string& key) const;
    const std::vector<Entry>& entries() const { return entries_; }
    const YAML::Node& node() const { return node_; }
    const std::string& file() const { return file_; }
    const std::string& path() const { return path_; }
    std::string keyPath(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }
    int line() const { return lineOf(node_); }

    // Typed reads of a key; the optional forms give `fallback` when the key
    // is absent. A key given without a value (`key:`) is a wrong type.
    double number(const std::string& key) const;
    double number(const std::string& key, double fallback) const;
    int integer(const std::string& key) const;
    int integer(const std::string& key, int fallback) const;
    bool boolean(const std::string& key) const;
    bool boolean(const std::string& key, bool fallback) const;
    std::string text(const std::string& key) const;
    std::string text(const std::string& key, const std::string& fallback) const;
    VECTOR3 vector3(const std::string& key) const;
    VECTOR3 vector3(const std::string& key, const VECTOR3& fallback) const;

    // An InputError about a key, at its value when given, else at the map.
    [[noreturn]] void fail(const std::string& key, const std::string& message) const;

private:
    void readEntries(const std::initializer_list<const char*>* allowed);

    std::string file_;
    YAML::Node node_;
    std::string path_;
    std::vector<Entry> entries_;
};

// Free readers of single nodes; `key` is the full key path for messages.
[[noreturn]] void fail(const std::string& file, const YAML::Node& node, const std::string& key,
                       const std::string& message);
double readNumber(const std::string& file, const YAML::Node& node, const std::string& key);
int readInteger(const std::string& file, const YAML::Node& node, const std::string& key);
bool readBoolean(const std::string& file, const YAML::Node& node, const std::string& key);
std::string readText(const std::string& file, const YAML::Node& node, const std::string& key);
VECTOR3 readVector3(const std::string& file, const YAML::Node& node, const std::string& key);
// [lo, hi] with lo <= hi.
std::pair<double, double> readRange(const std::string& file, const YAML::Node& node, const std::string& key);
// The node must be a sequence; gives its items.
std::vector<YAML::Node> readList(const std::string& file, const YAML::Node& node, const std::string& key);

// "key[index]", the path of a list item.
inline std::string indexed(const std::string& key, std::size_t index) {
    return key + "[" + std::to_string(index) + "]";
}

// The closest allowed key within two edits, for "did you mean" hints; empty when none.
std::string closestKey(const std::string& key, std::initializer_list<const char*> allowed);

}  // namespace vantor::yaml
