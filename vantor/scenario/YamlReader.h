// Strict reading of YAML nodes: every value is checked for its type and
// range, every map for unknown and duplicate keys, and every failure becomes
// an InputError naming the file, the line and the key path.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "InputError.h"
#include "VantorTypes.h"

namespace vantor::scenario {

// 1-based line of a node; 0 when the node has no position.
int lineOf(const YAML::Node& node);

// A map node with its entries in file order, checked against a set of allowed keys.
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

    bool has(const std::string& key) const { return find(key) != nullptr; }
    const Entry* find(const std::string& key) const;
    // The entry or an InputError "missing key".
    const Entry& need(const std::string& key) const;
    const std::vector<Entry>& entries() const { return entries_; }
    const YAML::Node& node() const { return node_; }
    const std::string& path() const { return path_; }
    std::string keyPath(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }
    int line() const { return lineOf(node_); }

    // Typed reads of a key; the optional forms give `fallback` when the key is absent.
    double number(const std::string& key) const;
    double number(const std::string& key, double fallback) const;
    int integer(const std::string& key) const;
    int integer(const std::string& key, int fallback) const;
    bool boolean(const std::string& key) const;
    bool boolean(const std::string& key, bool fallback) const;
    std::string text(const std::string& key) const;
    std::string text(const std::string& key, const std::string& fallback) const;
    VECTOR3 vector3(const std::string& key) const;

private:
    std::string file_;
    YAML::Node node_;
    std::string path_;
    std::vector<Entry> entries_;
};

// Free readers of single nodes; `key` is the full key path for messages.
[[noreturn]] void fail(const std::string& file, const YAML::Node& node, const std::string& key, const std::string& message);
double readNumber(const std::string& file, const YAML::Node& node, const std::string& key);
int readInteger(const std::string& file, const YAML::Node& node, const std::string& key);
bool readBoolean(const std::string& file, const YAML::Node& node, const std::string& key);
std::string readText(const std::string& file, const YAML::Node& node, const std::string& key);
VECTOR3 readVector3(const std::string& file, const YAML::Node& node, const std::string& key);
// [lo, hi] with lo <= hi.
std::pair<double, double> readRange(const std::string& file, const YAML::Node& node, const std::string& key);
// The node must be a sequence; gives its items.
std::vector<YAML::Node> readList(const std::string& file, const YAML::Node& node, const std::string& key);

// The closest allowed key within two edits, for "did you mean" hints; empty when none.
std::string closestKey(const std::string& key, std::initializer_list<const char*> allowed);

}  // namespace vantor::scenario
