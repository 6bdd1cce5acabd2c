/*
 * Turns parsed YAML into typed values in two layers. The free readers check one node and convert
 * its scalar text; MapReader copies a map's entries into a vector once, in its constructor, and
 * its typed methods look a key up there and hand the value node to the matching free reader.
 * Errors from both layers pass through the free fail(), which takes the line from the node it is
 * given, so the choice of node decides where a message points.
 */
#include "YamlReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "Printable.h"
#include "YamlErrorText.h"

namespace vantor::yaml {

namespace {

// Keeps user text short and free of control characters inside messages.
std::string printable(const std::string& text) { return vantor::printable(text, 60); }

// Levenshtein distance kept in a single row: after round i, row[j] is the cost of turning the
// first i characters of a into the first j of b. "mas" to "mass" gives 1; two swapped neighbours,
// "msas" to "mass", cost 2.
std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] is the diagonal neighbour of the next column, so it is saved before
            // being overwritten.
            std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0u : 1u)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

}  // namespace

YAML::Node parseDocument(const std::string& text, const std::string& file) {
    try {
        return YAML::Load(text);
    } catch (const YAML::Exception& error) {
        // The library counts lines from 0 and marks an unknown position with a negative line;
        // InputError counts from 1 and uses 0 for unknown.
        const int line = error.mark.line >= 0 ? error.mark.line + 1 : 0;
        throw InputError(file, line, "", "not valid YAML: " + yamlErrorText(error));
    }
}

const char* kindName(const YAML::Node& node) {
    switch (node.Type()) {
        case YAML::NodeType::Map:
            return "a map";
        case YAML::NodeType::Sequence:
            return "a list";
        case YAML::NodeType::Scalar:
            return "a single value";
        case YAML::NodeType::Null:
            return "empty";
        default:
            return "undefined";
    }
}

int lineOf(const YAML::Node& node) {
    // This test comes first because Mark() throws on an invalid node, which would replace the
    // intended message with a library exception.
    if (!node.IsDefined()) return 0;
    const int line = node.Mark().line;
    return line >= 0 ? line + 1 : 0;
}

void fail(const std::string& file, const YAML::Node& node, const std::string& key, const std::string& message) {
    throw InputError(file, lineOf(node), key, message);
}

double readNumber(const std::string& file, const YAML::Node& node, const std::string& key) {
    if (!node.IsScalar()) fail(file, node, key, std::string("expected a number, found ") + kindName(node));
    const std::string& text = node.Scalar();
    double value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars accepts a minus sign but no leading plus, so the plus is stepped over here.
    if (first != last && *first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    // Tested before the general failure below, which would also catch it, so that "1e999" is
    // reported as out of range and not as something other than a number.
    if (error == std::errc::result_out_of_range) fail(file, node, key, "number out of range: " + printable(text));
    // The whole scalar must be used up: "12kg" converts to 12 but stops at the k, so end differs
    // from last and the text is refused.
    if (error != std::errc() || end != last || first == last)
        fail(file, node, key, "expected a number, found \"" + printable(text) + "\"");
    // std::from_chars also converts "inf" and "nan" without an error; this keeps them from the
    // callers.
    if (!std::isfinite(value)) fail(file, node, key, "number must be finite, found \"" + printable(text) + "\"");
    return value;
}

// Same steps as readNumber, but the integer conversion stops at a point or an exponent, so "3.0"
// and "1e3" are refused, not rounded or expanded.
int readInteger(const std::string& file, const YAML::Node& node, const std::string& key) {
    if (!node.IsScalar()) fail(file, node, key, std::string("expected an integer, found ") + kindName(node));
    const std::string& text = node.Scalar();
    int value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc::result_out_of_range) fail(file, node, key, "integer out of range: " + printable(text));
    if (error != std::errc() || end != last || first == last)
        fail(file, node, key, "expected an integer, found \"" + printable(text) + "\"");
    return value;
}

// Compares the exact spelling, so "TRUE", "on" or "1" is an error. There is no return after the
// last fail() because it never returns.
bool readBoolean(const std::string& file, const YAML::Node& node, const std::string& key) {
    if (node.IsScalar()) {
        const std::string& text = node.Scalar();
        if (text == "true" || text == "True" || text == "yes") return true;
        if (text == "false" || text == "False" || text == "no") return false;
        fail(file, node, key, "expected true or false, found \"" + printable(text) + "\"");
    }
    fail(file, node, key, std::string("expected true or false, found ") + kindName(node));
}

// Takes the scalar's text whatever it looks like: an unquoted 12 comes back as "12". A key with no
// value is a null node, not a scalar, and fails.
std::string readText(const std::string& file, const YAML::Node& node, const std::string& key) {
    if (!node.IsScalar()) fail(file, node, key, std::string("expected a text, found ") + kindName(node));
    return node.Scalar();
}

std::vector<YAML::Node> readList(const std::string& file, const YAML::Node& node, const std::string& key) {
    if (!node.IsSequence()) fail(file, node, key, std::string("expected a list, found ") + kindName(node));
    std::vector<YAML::Node> items;
    for (const auto& item : node) items.push_back(item);
    return items;
}

VECTOR3 readVector3(const std::string& file, const YAML::Node& node, const std::string& key) {
    const auto items = readList(file, node, key);
    if (items.size() != 3) fail(file, node, key, "expected a list of three numbers [x, y, z]");
    // Braces evaluate left to right, so with several bad components the first is the one reported,
    // under its own path such as "pos[1]".
    return {readNumber(file, items[0], key + "[0]"), readNumber(file, items[1], key + "[1]"),
            readNumber(file, items[2], key + "[2]")};
}

std::pair<double, double> readRange(const std::string& file, const YAML::Node& node, const std::string& key) {
    // The sequence test must precede size(), since a map with two entries also has size 2.
    if (!node.IsSequence() || node.size() != 2) fail(file, node, key, "expected a range [low, high]");
    const double lo = readNumber(file, node[0], key + "[0]");
    const double hi = readNumber(file, node[1], key + "[1]");
    // Equal ends pass: [3, 3] is a valid range, [5, 2] is not.
    if (lo > hi) fail(file, node, key, "range [low, high] has low above high");
    return {lo, hi};
}

std::string closestKey(const std::string& key, std::initializer_list<const char*> allowed) {
    std::string best;
    // Starting one above the permitted two edits lets the strict comparison below do both jobs: it
    // rejects distant candidates and, on a tie, keeps the one listed first.
    std::size_t bestDistance = 3;
    for (const char* candidate : allowed) {
        const std::size_t distance = editDistance(key, candidate);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }
    return best;
}

MapReader::MapReader(const std::string& file, const YAML::Node& node, std::string path,
                     std::initializer_list<const char*> allowed)
    : file_(file), node_(node), path_(std::move(path)) {
    // The list is passed by pointer for this call only and not stored, as its array may end with
    // the caller's expression.
    readEntries(&allowed);
}

MapReader::MapReader(const std::string& file, const YAML::Node& node, std::string path)
    : file_(file), node_(node), path_(std::move(path)) {
    readEntries(nullptr);
}

// Fills entries_ and throws at the first offending key. Calls to the free function are written
// yaml::fail because the member fail() would hide it.
void MapReader::readEntries(const std::initializer_list<const char*>* allowed) {
    if (!node_.IsMap())
        yaml::fail(file_, node_, path_, std::string("expected a map of keys, found ") + kindName(node_));
    for (const auto& item : node_) {
        if (!item.first.IsScalar()) yaml::fail(file_, item.first, path_, "keys must be plain words");
        std::string key = item.first.Scalar();
        // A null list makes every key known, so the dereference of allowed in the branch below is
        // reached only when there is a list.
        const bool known =
            !allowed || std::any_of(allowed->begin(), allowed->end(), [&](const char* k) { return key == k; });
        if (!known) {
            std::string message = "unknown key \"" + printable(key) + "\"";
            const std::string hint = closestKey(key, *allowed);
            if (!hint.empty()) message += " (did you mean \"" + hint + "\"?)";
            yaml::fail(file_, item.first, keyPath(printable(key)), message);
        }
        // entries_ holds just the keys read so far, so a match means a repeat, and the message
        // points at the later occurrence.
        if (find(key)) yaml::fail(file_, item.first, keyPath(printable(key)), "key given twice");
        entries_.push_back({std::move(key), item.first, item.second});
    }
}

// The pointer refers into entries_, which grows only during construction, so it stays good while
// this reader is alive and not assigned to. A key with an empty value is still found.
const MapReader::Entry* MapReader::find(const std::string& key) const {
    for (const auto& entry : entries_)
        if (entry.key == key) return &entry;
    return nullptr;
}

const MapReader::Entry& MapReader::need(const std::string& key) const {
    const Entry* entry = find(key);
    // An absent key has no node of its own, so the message takes the line of the map.
    if (!entry) yaml::fail(file_, node_, keyPath(key), "missing key");
    return *entry;
}

const MapReader::Entry* MapReader::section(const std::string& key) const {
    const Entry* entry = find(key);
    // A null value counts as absent here, unlike in the typed reads, where it reaches the reader
    // and fails.
    return entry && !entry->value.IsNull() ? entry : nullptr;
}

const YAML::Node& MapReader::where(const std::string& key) const {
    const Entry* entry = find(key);
    return entry ? entry->value : node_;
}

void MapReader::fail(const std::string& key, const std::string& message) const {
    yaml::fail(file_, where(key), keyPath(key), message);
}

double MapReader::number(const std::string& key) const { return readNumber(file_, need(key).value, keyPath(key)); }
// Uses find() and not need(), which would throw on an absent key. The fallback is returned
// unchecked, while a value that is present but malformed still throws. The other optional reads
// below follow the same pattern.
double MapReader::number(const std::string& key, double fallback) const {
    const Entry* entry = find(key);
    return entry ? readNumber(file_, entry->value, keyPath(key)) : fallback;
}
int MapReader::integer(const std::string& key) const { return readInteger(file_, need(key).value, keyPath(key)); }
int MapReader::integer(const std::string& key, int fallback) const {
    const Entry* entry = find(key);
    return entry ? readInteger(file_, entry->value, keyPath(key)) : fallback;
}
bool MapReader::boolean(const std::string& key) const { return readBoolean(file_, need(key).value, keyPath(key)); }
bool MapReader::boolean(const std::string& key, bool fallback) const {
    const Entry* entry = find(key);
    return entry ? readBoolean(file_, entry->value, keyPath(key)) : fallback;
}
std::string MapReader::text(const std::string& key) const { return readText(file_, need(key).value, keyPath(key)); }
std::string MapReader::text(const std::string& key, const std::string& fallback) const {
    const Entry* entry = find(key);
    return entry ? readText(file_, entry->value, keyPath(key)) : fallback;
}
VECTOR3 MapReader::vector3(const std::string& key) const { return readVector3(file_, need(key).value, keyPath(key)); }
VECTOR3 MapReader::vector3(const std::string& key, const VECTOR3& fallback) const {
    const Entry* entry = find(key);
    return entry ? readVector3(file_, entry->value, keyPath(key)) : fallback;
}

}  // namespace vantor::yaml
