// Reading numbers, vectors and strings from YAML nodes with errors that name
// the file, the line and the key.
#pragma once

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "InputError.h"
#include "Printable.h"
#include "VantorTypes.h"

namespace vantor::yamlread {

inline int lineOf(const YAML::Node& node) {
    if (!node.IsDefined()) return 0;
    // yaml-cpp counts lines from 0 and uses a negative line for an unknown mark, hence the + 1 and
    // the 0 for "no line". Mark() throws on an invalid node, so IsDefined() is tested first.
    int line = node.Mark().line;
    return line >= 0 ? line + 1 : 0;
}

struct Context {
    std::string file;
    std::string path;  // key path so far, e.g. "classes.probe"
    int line = 0;      // line of the enclosing node
    // With path "classes.probe", the key "size" becomes "classes.probe.size"; at the top level the
    // key stands alone.
    std::string key(const std::string& k) const { return path.empty() ? k : path + "." + k; }
};

[[noreturn]] inline void fail(const Context& c, const YAML::Node& node, const std::string& key,
                              const std::string& message) {
    // The node's own line is more exact; the enclosing node's line stands in when it has none.
    int line = lineOf(node);
    throw InputError(c.file, line > 0 ? line : c.line, c.key(key), message);
}

inline double toNumber(const Context& c, const YAML::Node& node, const std::string& key) {
    if (!node.IsScalar()) fail(c, node, key, "expected a number");
    double value = 0;
    // yaml-cpp's exception is turned into an InputError, so a bad number is reported with file,
    // line and key.
    try {
        value = node.as<double>();
    } catch (const YAML::Exception&) {
        fail(c, node, key, "expected a number, got \"" + node.Scalar() + "\"");
    }
    // YAML's .inf and .nan convert to doubles without an error, so they have to be caught here.
    if (!std::isfinite(value)) fail(c, node, key, "the number must be finite");
    return value;
}

inline double number(const Context& c, const YAML::Node& map, const std::string& key, double fallback) {
    const YAML::Node n = map[key];
    // A key written with no value is null and counts as absent.
    if (!n.IsDefined() || n.IsNull()) return fallback;
    return toNumber(c, n, key);
}

inline double requiredNumber(const Context& c, const YAML::Node& map, const std::string& key) {
    const YAML::Node n = map[key];
    // A missing key has no node of its own, so the map is passed to supply the line.
    if (!n.IsDefined() || n.IsNull()) fail(c, map, key, "missing");
    return toNumber(c, n, key);
}

inline VECTOR3 toVector(const Context& c, const YAML::Node& node, const std::string& key) {
    if (!node.IsSequence() || node.size() != 3) fail(c, node, key, "expected a list of three numbers");
    // Braces evaluate left to right, so the first bad component is the one reported, under the key
    // of the whole list.
    return {toNumber(c, node[0], key), toNumber(c, node[1], key), toNumber(c, node[2], key)};
}

inline VECTOR3 vector(const Context& c, const YAML::Node& map, const std::string& key, const VECTOR3& fallback) {
    const YAML::Node n = map[key];
    if (!n.IsDefined() || n.IsNull()) return fallback;
    return toVector(c, n, key);
}

inline std::string text(const Context& c, const YAML::Node& map, const std::string& key, const std::string& fallback) {
    const YAML::Node n = map[key];
    if (!n.IsDefined() || n.IsNull()) return fallback;
    if (!n.IsScalar()) fail(c, n, key, "expected a text");
    // Returns the scalar as written, so an unquoted 12 comes back as the text "12".
    return n.Scalar();
}

// Every key of the map must be one of the allowed ones (catches misspellings)
// and appear once (a second value would be silently ignored).
inline void allowKeys(const Context& c, const YAML::Node& map, std::initializer_list<const char*> allowed) {
    if (!map.IsMap()) fail(c, map, "", "expected a map");
    std::vector<std::string> seen;
    for (const auto& kv : map) {
        if (!kv.first.IsScalar()) fail(c, kv.first, "", "keys must be plain words");
        const std::string k = kv.first.Scalar();
        bool ok = false;
        for (const char* a : allowed) ok = ok || k == a;
        if (!ok) fail(c, kv.first, printable(k, 60), "unknown key");
        // By now k equals one of the allowed words, so it goes into the message directly, unlike
        // the arbitrary text above.
        if (std::find(seen.begin(), seen.end(), k) != seen.end()) fail(c, kv.first, k, "key given twice");
        seen.push_back(k);
    }
}

}  // namespace vantor::yamlread
