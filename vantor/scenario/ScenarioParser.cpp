// Reading a scenario file into the Scenario model. Only what the file alone
// can tell is checked here (types, ranges, unknown keys, names of vessels
// the file itself defines); names of classes, bodies, bases and pads are
// checked against the world when it is set up (ScenarioSetup.cpp).
#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>

#include "InputError.h"
#include "NavModes.h"
#include "PhysicalRanges.h"
#include "Printable.h"
#include "VesselClass.h"
#include "YamlReader.h"
#include "display/DisplaySystem.h"
#include "scenario/ModuleLoader.h"
#include "scenario/Scenario.h"

namespace vantor::scenario {

namespace {

using namespace vantor::yaml;

// Turns the text of a scenario file into a filled Scenario, or stops at the first error with the
// file, line and key it concerns. loadScenario reads the file and hands its text to parseScenario,
// which checks it as text, parses it as YAML and lets a Parser walk the tree. Parser::parse takes
// the top-level keys in a fixed order, because later sections look up what earlier ones stored:
// vessel names for focus, script, run and expect, and run.goal for expect. Results are written
// straight into the Scenario, many with their line and key, so that later checks can still point
// into the file.
constexpr double kMaxTimeS = 1e8;  // about three years: longer runs are mistakes
// Compared with the length of the vessels list before any entry is read, so an oversized list
// costs no per-vessel work.
constexpr std::size_t kMaxVessels = 10000;

// A text that is not valid UTF-8 or holds NUL bytes is not a scenario.
void checkText(const std::string& text, const std::string& file) {
    if (text.empty()) throw InputError(file, 0, "", "file is empty");
    int line = 1;
    std::size_t i = 0;
    // Steps from character to character, not byte to byte: i stands on a lead byte at the top of
    // each round, so a stray continuation byte matches none of the patterns below and is refused.
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = 0;
        // Tested before the ASCII shortcut, which would otherwise let a NUL through, since it is
        // below 0x80.
        if (c == 0) throw InputError(file, line, "", "not a text file (NUL byte)");
        if (c == '\n') ++line;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The high bits of the lead byte tell how many bytes follow. 0xC0 and 0xC1 could only
        // start overlong forms of ASCII, and lead bytes above 0xF4 would lie beyond U+10FFFF, so
        // both are refused. Example: C3 A9 gives extra = 1, A9 passes the continuation test and i
        // moves on by 2.
        if ((c & 0xE0) == 0xC0 && c >= 0xC2)
            extra = 1;
        else if ((c & 0xF0) == 0xE0)
            extra = 2;
        else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
            extra = 3;
        else
            throw InputError(file, line, "", "not a text file (invalid UTF-8)");
        // i + extra is the index of the character's last byte. A sequence cut off by the end of
        // the text must stop here, or the loop below would read past the string.
        if (i + extra >= text.size()) throw InputError(file, line, "", "not a text file (invalid UTF-8)");
        // Continuation bytes have the form 10xxxxxx, so the top two bits must be exactly 0x80.
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                throw InputError(file, line, "", "not a text file (invalid UTF-8)");
        i += extra + 1;
    }
    // A file of white space alone gets the same message as an empty one. One with only comments is
    // not blank here; it parses to a null root and is answered in Parser::parse.
    const bool blank = std::all_of(text.begin(), text.end(),
                                   [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; });
    if (blank) throw InputError(file, 0, "", "file is empty");
}

// Walks one parsed document and fills the Scenario it was given. It holds both the file name and
// the Scenario by reference, so they must outlive it, and it is meant for a single parse() into a
// fresh Scenario: the sections append to the model's lists, and vesselIndex_ holds positions in
// s_.vessels.
class Parser {
public:
    Parser(const std::string& file, Scenario& scenario) : file_(file), s_(scenario) {}

    // Reads the sections in an order set by what they depend on, not by their order in the file.
    // Moving a call is safe only if everything it looks up has been stored before it.
    void parse(const YAML::Node& root) {
        if (root.IsNull()) throw InputError(file_, 0, "", "file holds no scenario (only comments?)");
        if (!root.IsMap())
            fail(file_, root, "scenario", std::string("expected a map of keys, found ") + kindName(root));
        // The list names the keys accepted at this level. A new section needs its name here as
        // well as its own branch below.
        MapReader top(file_, root, "",
                      {"title", "start", "step", "gravity", "classes", "builtin_bases", "bases", "vessels", "focus",
                       "modules", "displays", "status", "refresh", "script", "run", "expect"});
        // Without a title the file name serves, less folder and extension: "runs/hop.yaml" gives
        // "hop". This relies on parseScenario having set s_.file before the parser runs.
        s_.title = top.text("title", s_.file.stem().string());
        if (const auto* e = top.find("start")) {
            MapReader start(file_, e->value, "start", {"mjd"});
            s_.startMjd = start.number("mjd");
            if (s_.startMjd < -1e6 || s_.startMjd > 1e7)
                fail(file_, start.need("mjd").value, "start.mjd", "out of range");
        }
        // When step is absent the value already in the Scenario stays, and the same holds for
        // gravity and refresh. The defaults therefore live in the model, not here.
        if (const auto* e = top.find("step")) {
            s_.stepS = readNumber(file_, e->value, "step");
            // Written as a negated "inside the range", which also refuses NaN, because every
            // comparison with NaN is false.
            if (!(s_.stepS >= 1e-4 && s_.stepS <= 10))
                fail(file_, e->value, "step", "must lie between 0.0001 and 10 s");
        }
        if (const auto* e = top.find("gravity")) {
            const std::string name = readText(file_, e->value, "gravity");
            // An unknown name comes back as an empty result, not as some default model, so a
            // misspelt gravity stops the load. The name is cut to 60 for the message, since it may
            // be text of any length from the file.
            const auto model = gravityModelFromName(name);
            if (!model)
                fail(file_, e->value, "gravity",
                     "unknown gravity model \"" + printable(name, 60) + "\" (two-body or n-body)");
            s_.gravity = *model;
        }
        if (const auto* e = top.find("classes")) parseClasses(e->value);
        s_.builtinBases = top.boolean("builtin_bases", true);
        if (const auto* e = top.find("bases")) parseBases(e->value);
        if (const auto* e = top.find("vessels")) parseVessels(e->value);
        // Run once the whole vessel list is read, so a docked or attached vessel may name one
        // defined further down. Everything below may then rely on vesselIndex_ being complete and
        // on the joins being free of loops.
        checkVesselReferences();
        if (const auto* e = top.find("focus")) {
            s_.focus = readText(file_, e->value, "focus");
            // The origin is kept beside the name so that a problem found after parsing can still
            // be reported at this line and key.
            s_.focusOrigin = {lineOf(e->value), "focus"};
            requireVessel(s_.focus, e->value, "focus");
        }
        if (const auto* e = top.find("modules")) parseModules(e->value);
        if (const auto* e = top.find("displays")) parseDisplays(e->value);
        if (const auto* e = top.find("status")) parseStatus(e->value);
        if (const auto* e = top.find("refresh")) {
            s_.refreshS = readNumber(file_, e->value, "refresh");
            if (!(s_.refreshS > 0 && s_.refreshS <= 1e6))
                fail(file_, e->value, "refresh", "must be a positive number of seconds");
        }
        if (const auto* e = top.find("script")) parseScript(e->value);
        // Must come before expect: propellant_after_goal is accepted only if s_.goal has been set,
        // wherever the run section stands in the file.
        if (const auto* e = top.find("run")) parseRun(e->value);
        if (const auto* e = top.find("expect")) parseExpect(e->value);
    }

private:
    // A reference, not a copy: it is bound to the name parseScenario received, which lives through
    // the whole parse.
    const std::string& file_;
    Scenario& s_;

    // Vessel name to its position in s_.vessels. It serves for spotting duplicates while the list
    // is read, for checking names in later sections and for following joins in
    // checkVesselReferences.
    std::unordered_map<std::string, std::size_t> vesselIndex_;

    bool hasVessel(const std::string& name) const { return vesselIndex_.count(name) != 0; }
    // Works on the vessels entered so far, so it gives a final answer only after parseVessels has
    // finished. The node is passed for its position in the file, as the name may have come from
    // anywhere.
    void requireVessel(const std::string& name, const YAML::Node& node, const std::string& key) const {
        if (!hasVessel(name)) fail(file_, node, key, "unknown vessel \"" + name + "\"");
    }
    // Turns a display name into its slot number for every section that addresses a display.
    // Callers compare slots rather than names, because different spellings can mean the same
    // display.
    int slotOf(const YAML::Node& node, const std::string& key) const {
        const std::string name = readText(file_, node, key);
        const auto slot = display::slotFromName(name);
        if (!slot) fail(file_, node, key, "unknown display \"" + name + "\" (left, right, 2, 3 ...)");
        return *slot;
    }

    // Inline classes are read in full here, so that a file with a broken
    // class is refused as a whole wherever it is read, not first when a
    // world is set up from it.
    void parseClasses(const YAML::Node& node) {
        // "classes:" with nothing after it is null in YAML and counts as no classes, not as an
        // error.
        if (node.IsNull()) return;
        if (!node.IsMap()) fail(file_, node, "classes", "expected a map of class name to class");
        // No list of accepted keys is given, because the keys are the class names and the author
        // of the scenario chooses them freely.
        const MapReader classes(file_, node, "classes");
        for (const auto& item : classes.entries()) {
            const std::string& name = item.key;
            if (name.empty()) fail(file_, item.keyNode, "classes", "class name is empty");
            if (!item.value.IsMap()) fail(file_, item.value, "classes." + name, "expected a map of class figures");
            // Called for the errors it raises: nothing it returns is used here, and the unparsed
            // node is what goes into the Scenario.
            parseVesselClass(name, item.value, file_);
            s_.classes.push_back({name, item.value, {lineOf(item.keyNode), "classes." + name}});
        }
    }

    // Reads one pad of a base. Its lng and lat are coordinates of its own, not offsets from the
    // base, so they take the same range checks as the base's position.
    PadSpec parsePad(const YAML::Node& node, const std::string& path) {
        MapReader pad(file_, node, path, {"lng", "lat", "radius"});
        PadSpec spec;
        spec.lngDeg = pad.number("lng");
        spec.latDeg = pad.number("lat");
        spec.radiusM = pad.number("radius", 20.0);
        checkLatitude(pad, "lat", spec.latDeg);
        checkRange(pad, "lng", spec.lngDeg, ranges::kLongitudeDeg);
        // The default of 20 m passes, so this can fail only when radius was written in the file,
        // and need("radius") then has a node to point at. The checks of other defaulted values
        // below work in the same way.
        if (!(spec.radiusM > 0 && spec.radiusM <= 1e4))
            fail(file_, pad.need("radius").value, pad.keyPath("radius"), "must lie between 0 and 10000 m");
        return spec;
    }

    // Shared range test for one number. The value is passed in already read; map and key serve to
    // find the node and full key path for the error.
    void checkRange(const MapReader& map, const std::string& key, double value, const PhysicalRange& range) const {
        if (!range.contains(value)) fail(file_, map.need(key).value, map.keyPath(key), range.describe());
    }
    // The same test for a vector. The limit applies to x, y and z separately, not to the length,
    // and the error names the vector's key without saying which component failed.
    void checkRange(const MapReader& map, const std::string& key, const VECTOR3& value,
                    const PhysicalRange& range) const {
        for (double x : {value.x, value.y, value.z})
            if (!range.contains(x))
                fail(file_, map.need(key).value, map.keyPath(key), "each component " + range.describe());
    }

    // Both poles are allowed: exactly -90 and 90 pass.
    void checkLatitude(const MapReader& map, const std::string& key, double latDeg) const {
        if (latDeg < -90 || latDeg > 90)
            fail(file_, map.need(key).value, map.keyPath(key), "latitude must lie between -90 and 90 degrees");
    }

    // Reads the bases in file order, which matters because a base placed with "from" may refer
    // only to one already read.
    void parseBases(const YAML::Node& node) {
        const auto items = readList(file_, node, "bases");
        // Names of the bases read so far, used both to refuse duplicates and to resolve "from".
        std::set<std::string> seen;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::string path = indexed("bases", i);
            MapReader base(file_, items[i], path, {"name", "body", "lng", "lat", "pads", "from"});
            BaseEntry entry;
            entry.spec.name = base.text("name");
            if (entry.spec.name.empty()) fail(file_, base.need("name").value, base.keyPath("name"), "name is empty");
            // The name goes into seen at once, before "from" is looked at, so from here on the set
            // also holds the base being read.
            if (!seen.insert(entry.spec.name).second)
                fail(file_, base.need("name").value, base.keyPath("name"), "base defined twice");
            // A base gets its position in one of two ways. The "from" form stores a distance and
            // bearing and leaves body, lng and lat in entry.spec at their defaults; the other form
            // fills those three and leaves entry.from unset.
            if (const auto* f = base.find("from")) {
                // Placed from another base: its body and place come from there.
                for (const char* key : {"body", "lng", "lat"})
                    if (const auto* e = base.find(key))
                        fail(file_, e->keyNode, base.keyPath(key), "give from or body, lng and lat, not both");
                MapReader from(file_, f->value, base.keyPath("from"), {"base", "distance", "bearing"});
                BaseFrom placed;
                placed.base = from.text("base");
                // The second test is needed because seen already contains this base's own name;
                // without it a base could be placed from itself. With A listed before B, B may be
                // placed from A but A not from B, which also rules out circles of bases.
                if (!seen.count(placed.base) || placed.base == entry.spec.name)
                    fail(file_, from.need("base").value, from.keyPath("base"),
                         "from names a base defined above it in this file");
                placed.distanceM = from.number("distance");
                if (!(placed.distanceM >= 0 && placed.distanceM <= 2e7))
                    fail(file_, from.need("distance").value, from.keyPath("distance"),
                         "distance must lie between 0 and 2e7 m");
                placed.bearingDeg = from.number("bearing");
                checkRange(from, "bearing", placed.bearingDeg, ranges::kLongitudeDeg);
                // Setting the optional is what marks this base as one whose position must still be
                // worked out from another.
                entry.from = placed;
            } else {
                entry.spec.body = base.text("body");
                entry.spec.lngDeg = base.number("lng");
                entry.spec.latDeg = base.number("lat");
                checkLatitude(base, "lat", entry.spec.latDeg);
                checkRange(base, "lng", entry.spec.lngDeg, ranges::kLongitudeDeg);
            }
            // Pads are read alike for both ways of placing the base, so a base given by "from"
            // still lists its pads by their own lng and lat.
            if (const auto* pads = base.find("pads")) {
                const auto padItems = readList(file_, pads->value, base.keyPath("pads"));
                for (std::size_t p = 0; p < padItems.size(); ++p)
                    entry.spec.pads.push_back(parsePad(padItems[p], indexed(base.keyPath("pads"), p)));
            }
            // The node and its origin stay with the entry, so the base can be reported on, or read
            // again, after this function has returned.
            entry.node = items[i];
            entry.origin = {lineOf(items[i]), path};
            s_.bases.push_back(std::move(entry));
        }
    }

    // Reads the vessels one by one and enters each in vesselIndex_. Names of classes, bases and
    // bodies are taken as text here; the targets of docked and attached vessels are checked
    // afterwards in checkVesselReferences.
    void parseVessels(const YAML::Node& node) {
        const auto items = readList(file_, node, "vessels");
        if (items.size() > kMaxVessels)
            fail(file_, node, "vessels", "more than " + std::to_string(kMaxVessels) + " vessels");
        // These names must agree with the keys accepted below and with the branches of
        // parsePlacement. There "attached" is the case left over at the end, so a new name without
        // a branch of its own would be read as an attachment.
        static constexpr const char* kPlacements[] = {"orbit",  "over_base", "state",   "surface",
                                                      "landed", "docked",    "attached"};
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::string path = indexed("vessels", i);
            MapReader v(file_, items[i], path,
                        {"name", "class", "propellant", "orbit", "over_base", "state", "surface", "landed", "docked",
                         "attached", "attitude"});
            VesselEntry entry;
            entry.origin = {lineOf(items[i]), path};
            entry.spec.name = v.text("name");
            if (entry.spec.name.empty()) fail(file_, v.need("name").value, v.keyPath("name"), "name is empty");
            // Finds duplicates because each vessel is entered in the index at the end of its own
            // round: the second of two equal names meets the first.
            if (hasVessel(entry.spec.name))
                fail(file_, v.need("name").value, v.keyPath("name"),
                     "vessel \"" + entry.spec.name + "\" defined twice");
            entry.spec.className = v.text("class");
            // The class has an origin of its own, so that an unknown class can later be reported
            // at its line and not at the start of the vessel.
            entry.classOrigin = {lineOf(v.need("class").value), v.keyPath("class")};
            // A fraction of the full tank, not a mass. Left out, it is 1.0, a full tank.
            entry.spec.propellantFraction = v.number("propellant", 1.0);
            if (entry.spec.propellantFraction < 0 || entry.spec.propellantFraction > 1)
                fail(file_, v.need("propellant").value, v.keyPath("propellant"),
                     "fraction of the tank must lie between 0 and 1");
            // Looks for all placement keys, not just the first, so that a second one is refused
            // instead of ignored. The search follows kPlacements, not the file: with orbit and
            // docked both given, the error points at docked and mentions orbit, whichever was
            // written first.
            const MapReader::Entry* placement = nullptr;
            for (const char* key : kPlacements) {
                if (const auto* e = v.find(key)) {
                    if (placement)
                        fail(file_, e->keyNode, v.keyPath(key),
                             "a vessel takes one placement, found \"" + placement->key + "\" too");
                    placement = e;
                }
            }
            if (!placement)
                fail(file_, items[i], path,
                     "missing placement (orbit, over_base, state, surface, landed, docked or attached)");
            // The key, node and origin are kept next to the parsed placement.
            // checkVesselReferences builds its own error positions from placementOrigin.
            entry.placementKey = placement->key;
            entry.placementNode = placement->value;
            entry.placementOrigin = {lineOf(placement->value), v.keyPath(placement->key)};
            entry.spec.placement = parsePlacement(placement->key, placement->value, v.keyPath(placement->key));
            // Without this key entry.spec.attitude is not touched, so "no attitude given" stays
            // distinct from an attitude of three zeros. If the key is there, angles left out count
            // as 0.
            if (const auto* e = v.find("attitude")) {
                MapReader a(file_, e->value, v.keyPath("attitude"), {"pitch", "heading", "bank"});
                AttitudeSpec attitude;
                attitude.pitchDeg = a.number("pitch", 0);
                attitude.headingDeg = a.number("heading", 0);
                attitude.bankDeg = a.number("bank", 0);
                if (attitude.pitchDeg < -90 || attitude.pitchDeg > 90)
                    fail(file_, a.need("pitch").value, a.keyPath("pitch"), "pitch must lie between -90 and 90 degrees");
                entry.spec.attitude = attitude;
            }
            // Must come before the push_back: the current size is the position this vessel is
            // about to take, and the name has to be read before entry is moved away.
            vesselIndex_.emplace(entry.spec.name, s_.vessels.size());
            s_.vessels.push_back(std::move(entry));
        }
    }

    // Turns one placement node into the alternative of Placement that fits its kind. Each kind
    // opens its own MapReader, so a key that belongs to another kind is not in the accepted list.
    Placement parsePlacement(const std::string& kind, const YAML::Node& node, const std::string& path) {
        if (kind == "orbit") {
            MapReader m(file_, node, path, {"body", "a", "alt", "e", "i", "lan", "aop", "ta"});
            OrbitPlacement p;
            p.body = m.text("body");
            // An orbit's size is given by alt or by a. The body's radius is not known while the
            // file is read, so alt is stored as it is and aM stays unset; altM being set tells the
            // two forms apart.
            if (m.has("alt")) {
                // A circular or nearly circular orbit by its altitude: a = mean radius + alt.
                if (m.has("a")) fail(file_, m.need("alt").value, m.keyPath("alt"), "give either a or alt");
                p.altM = m.number("alt");
                // p.altM is an optional, hence the dereference; it has been filled on the line
                // above.
                if (!(*p.altM > 0)) fail(file_, m.need("alt").value, m.keyPath("alt"), "altitude must be positive");
                p.e = m.number("e", 0);
                // Only closed orbits are taken here, because alt is required to be positive and
                // stands for a semi-major axis above the body's radius, while an open orbit has a
                // negative one.
                if (p.e < 0 || p.e >= 1)
                    fail(file_, m.need("e").value, m.keyPath("e"),
                         "an orbit given by alt is closed: e must be 0 ... 1 (excluded)");
                p.iDeg = m.number("i", 0);
                p.lanDeg = m.number("lan", 0);
                p.aopDeg = m.number("aop", 0);
                p.taDeg = m.number("ta", 0);
                if (p.iDeg < 0 || p.iDeg > 180)
                    fail(file_, m.need("i").value, m.keyPath("i"), "inclination must lie between 0 and 180 degrees");
                return p;
            }
            // From here on the orbit is given by a, and a and e have to agree: the sign of the
            // semi-major axis depends on whether the orbit is closed or open.
            p.aM = m.number("a");
            p.e = m.number("e", 0);
            p.iDeg = m.number("i", 0);
            p.lanDeg = m.number("lan", 0);
            p.aopDeg = m.number("aop", 0);
            p.taDeg = m.number("ta", 0);
            if (p.e < 0) fail(file_, m.need("e").value, m.keyPath("e"), "eccentricity must not be negative");
            // Taken out before the two sign tests, which cover e < 1 and e > 1 and would both let
            // e = 1 pass with any value of a.
            if (p.e == 1)
                fail(file_, m.need("e").value, m.keyPath("e"),
                     "a parabolic orbit (e = 1) has no semi-major axis; give state vectors");
            if (p.e < 1 && !(p.aM > 0))
                fail(file_, m.need("a").value, m.keyPath("a"), "semi-major axis of a closed orbit must be positive");
            // From a = rp / (1 - e): a periapsis radius of 7e6 m with e = 1.2 gives a = 7e6 / -0.2
            // = -3.5e7 m. A positive a with such an e describes no orbit.
            if (p.e > 1 && !(p.aM < 0))
                fail(file_, m.need("a").value, m.keyPath("a"),
                     "semi-major axis of an open orbit (e > 1) must be negative");
            if (p.iDeg < 0 || p.iDeg > 180)
                fail(file_, m.need("i").value, m.keyPath("i"), "inclination must lie between 0 and 180 degrees");
            // Applied to the signed value after the sign tests, so a wrong sign gets its more
            // telling message first.
            checkRange(m, "a", p.aM, ranges::kPositionM);
            return p;
        }
        if (kind == "over_base") return parseOverBase(node, path);
        // Position and velocity are required in full; there is no default for either, and both are
        // held to their ranges component by component.
        if (kind == "state") {
            MapReader m(file_, node, path, {"body", "r", "v"});
            StatePlacement p;
            p.body = m.text("body");
            p.rM = m.vector3("r");
            p.vMps = m.vector3("v");
            checkRange(m, "r", p.rM, ranges::kPositionM);
            checkRange(m, "v", p.vMps, ranges::kVelocityMps);
            return p;
        }
        if (kind == "surface") {
            MapReader m(file_, node, path, {"body", "lng", "lat", "alt", "heading"});
            SurfacePlacement p;
            p.body = m.text("body");
            p.lngDeg = m.number("lng");
            p.latDeg = m.number("lat");
            p.altM = m.number("alt", 0);
            p.headingDeg = m.number("heading", 0);
            checkLatitude(m, "lat", p.latDeg);
            checkRange(m, "lng", p.lngDeg, ranges::kLongitudeDeg);
            if (p.altM < 0) fail(file_, m.need("alt").value, m.keyPath("alt"), "altitude must not be negative");
            // Skipped when alt is left out: an error would have to point at the node of alt, and
            // then there is none.
            if (m.has("alt")) checkRange(m, "alt", p.altM, ranges::kAltitudeM);
            return p;
        }
        // Gives one of two types: LandedAtBase if base is written, otherwise LandedAtPoint. The
        // presence of base alone decides, and keys of the other form are refused so that no
        // coordinate is silently dropped.
        if (kind == "landed") {
            MapReader m(file_, node, path, {"base", "pad", "body", "lng", "lat", "heading"});
            if (m.has("base")) {
                for (const char* key : {"body", "lng", "lat"})
                    if (m.has(key))
                        fail(file_, m.find(key)->keyNode, m.keyPath(key),
                             "give either base and pad or body, lng and lat");
                LandedAtBase p;
                p.base = m.text("base");
                // 0 is the value when no pad is named, which is why only negative numbers are
                // refused although pads count from 1.
                p.pad = m.integer("pad", 0);
                p.headingDeg = m.number("heading", 0);
                if (p.pad < 0) fail(file_, m.need("pad").value, m.keyPath("pad"), "pads count from 1");
                return p;
            }
            // Reached only without a base. A pad number has no meaning on bare ground, so it gets
            // its own message before body, lng and lat are asked for.
            if (m.has("pad")) fail(file_, m.find("pad")->keyNode, m.keyPath("pad"), "a pad needs its base");
            LandedAtPoint p;
            p.body = m.text("body");
            p.lngDeg = m.number("lng");
            p.latDeg = m.number("lat");
            p.headingDeg = m.number("heading", 0);
            checkLatitude(m, "lat", p.latDeg);
            checkRange(m, "lng", p.lngDeg, ranges::kLongitudeDeg);
            return p;
        }
        if (kind == "docked") {
            MapReader m(file_, node, path, {"to", "port", "their_port"});
            DockedPlacement p;
            // Stored unchecked, as the vessel named may come later in the list.
            // checkVesselReferences verifies it once all are known, and does the same for attached
            // vessels.
            p.to = m.text("to");
            p.port = m.integer("port", 0);
            p.theirPort = m.integer("their_port", 0);
            // Ports count from 0, unlike pads, so the default 0 here is a real port, the first
            // one.
            if (p.port < 0) fail(file_, m.need("port").value, m.keyPath("port"), "ports count from 0");
            if (p.theirPort < 0) fail(file_, m.need("their_port").value, m.keyPath("their_port"), "ports count from 0");
            return p;
        }
        // Not tested by name: the kinds above have all returned, and parseVessels passes only
        // names from kPlacements, so "attached" is what remains.
        MapReader m(file_, node, path, {"to", "point"});
        AttachedPlacement p;
        p.to = m.text("to");
        p.point = m.integer("point", 0);
        if (p.point < 0) fail(file_, m.need("point").value, m.keyPath("point"), "attachment points count from 0");
        return p;
    }

    // over_base: {base, pad, alt | periapsis_alt with e or v_inf, ta_at_base,
    //             i, pass: ascending | descending, lead | time}
    OverBasePlacement parseOverBase(const YAML::Node& node, const std::string& path) {
        // Reads a pass over a base. Several keys are alternatives to each other, so all are read
        // first and their combinations are checked afterwards; the orbit itself is not worked out
        // here.
        MapReader m(file_, node, path,
                    {"base", "pad", "alt", "periapsis_alt", "e", "v_inf", "ta_at_base", "i", "pass", "lead", "time"});
        OverBasePlacement p;
        p.base = m.text("base");
        p.pad = m.integer("pad", 0);
        if (p.pad < 0) fail(file_, m.need("pad").value, m.keyPath("pad"), "pads count from 1 (0: the base itself)");
        // Keeps "not given" apart from a given 0. That matters for lead and time, where 0 is
        // allowed and must still count as the one that was chosen.
        auto optional = [&](const char* key) -> std::optional<double> {
            if (!m.has(key)) return std::nullopt;
            return m.number(key);
        };
        p.altM = optional("alt");
        p.periapsisAltM = optional("periapsis_alt");
        p.e = optional("e");
        p.vInfMps = optional("v_inf");
        p.leadDeg = optional("lead");
        p.timeS = optional("time");
        p.taAtBaseDeg = m.number("ta_at_base", 0);
        p.iDeg = m.number("i", 0);
        // Equal answers mean both or neither were given, and either is an error. Exactly one of
        // the two must set the height.
        if (p.altM.has_value() == p.periapsisAltM.has_value())
            fail(file_, node, path, "give either alt (over the base) or periapsis_alt");
        if (p.altM && !(*p.altM > 0)) fail(file_, m.need("alt").value, m.keyPath("alt"), "altitude must be positive");
        if (p.periapsisAltM && !(*p.periapsisAltM > 0))
            fail(file_, m.need("periapsis_alt").value, m.keyPath("periapsis_alt"), "altitude must be positive");
        // Both describe the shape of the orbit, so giving both could contradict. Giving neither
        // passes here.
        if (p.e && p.vInfMps) fail(file_, m.need("v_inf").value, m.keyPath("v_inf"), "give either e or v_inf");
        // Excess speed fixes the shape only together with the periapsis radius rp: e = 1 + rp *
        // v^2 / mu. Around Earth, rp = 7e6 m and 3000 m/s give about 1 + 6.3e13 / 3.986e14 =
        // 1.158.
        if (p.vInfMps && p.altM) fail(file_, m.need("v_inf").value, m.keyPath("v_inf"), "v_inf needs periapsis_alt");
        if (p.vInfMps && !(*p.vInfMps > 0))
            fail(file_, m.need("v_inf").value, m.keyPath("v_inf"), "excess speed must be positive");
        // Open orbits are welcome here, unlike in an orbit given by alt; just the parabola and
        // negative values are refused.
        if (p.e && (*p.e < 0 || *p.e == 1))
            fail(file_, m.need("e").value, m.keyPath("e"), "eccentricity must be 0 ... 1 (excluded) or above 1");
        if (p.iDeg < 0 || p.iDeg > 180)
            fail(file_, m.need("i").value, m.keyPath("i"), "inclination must lie between 0 and 180 degrees");
        const std::string pass = m.text("pass", "ascending");
        if (pass != "ascending" && pass != "descending")
            fail(file_, m.need("pass").value, m.keyPath("pass"), "pass is ascending or descending");
        p.ascending = pass == "ascending";
        // The same both-or-neither test as for the altitudes: where the vessel starts before the
        // base is given as an angle or as a time, not as both.
        if (p.leadDeg.has_value() == p.timeS.has_value())
            fail(file_, node, path, "give either lead (degrees) or time (seconds)");
        if (p.leadDeg && !(*p.leadDeg >= 0))
            fail(file_, m.need("lead").value, m.keyPath("lead"), "lead angle must not be negative");
        if (p.timeS && !(*p.timeS >= 0))
            fail(file_, m.need("time").value, m.keyPath("time"), "time must not be negative");
        return p;
    }

    // Docked and attached vessels must name another vessel of the file and
    // must not form a loop. Each chain is walked once (linear in the vessels).
    void checkVesselReferences() {
        // First pass: every join must name a known vessel other than itself. The walk below
        // depends on this, since it looks targets up with at(), which throws for an unknown name.
        for (const auto& v : s_.vessels) {
            // A null target means the vessel is placed by itself, in orbit or on the ground for
            // example, and joins nothing.
            const std::string* target = joinTarget(v.spec);
            if (!target) continue;
            const std::string key = v.placementOrigin.key + ".to";
            if (*target == v.spec.name)
                throw InputError(file_, v.placementOrigin.line, key, "a vessel cannot join itself");
            if (!hasVessel(*target))
                throw InputError(file_, v.placementOrigin.line, key, "unknown vessel \"" + *target + "\"");
        }
        // None: not visited yet. OnPath: on the chain being followed now. Done: on a chain already
        // found to end properly, so a later walk may stop there.
        enum class Mark { None, OnPath, Done };
        std::vector<Mark> marks(s_.vessels.size(), Mark::None);
        for (std::size_t start = 0; start < s_.vessels.size(); ++start) {
            std::vector<std::size_t> path;
            std::size_t i = start;
            // Follows the joins until the chain ends or meets a vessel already marked. With A to
            // B, B to C and C in orbit, the walk from A marks all three and breaks at C; the later
            // starts at B and C find Done and do nothing.
            while (marks[i] == Mark::None) {
                marks[i] = Mark::OnPath;
                path.push_back(i);
                const std::string* target = joinTarget(s_.vessels[i].spec);
                if (!target) break;
                i = vesselIndex_.at(*target);
            }
            // Meeting an OnPath vessel closes a loop, as when A joins B and B joins A. The second
            // condition is needed because a chain that ends by the break also leaves i on an
            // OnPath vessel, but on one without a target.
            if (marks[i] == Mark::OnPath && joinTarget(s_.vessels[i].spec)) {
                // The error is placed at the vessel where the walk began. That vessel may merely
                // lead into the loop without being part of it.
                const auto& o = s_.vessels[start].placementOrigin;
                throw InputError(file_, o.line, o.key + ".to", "docked or attached vessels form a loop");
            }
            // Done is set only after the loop test, which needs OnPath to tell this chain from
            // earlier ones.
            for (std::size_t k : path) marks[k] = Mark::Done;
        }
    }

    // Collects the module names in file order, without loading anything. The origin of the section
    // is stored first, so it is set for an empty list too.
    void parseModules(const YAML::Node& node) {
        s_.modulesOrigin = {lineOf(node), "modules"};
        const auto items = readList(file_, node, "modules");
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::string name = readText(file_, items[i], indexed("modules", i));
            // The restriction to letters, digits and _ keeps path separators and dots out of a
            // name before it is stored.
            if (!isValidModuleName(name))
                fail(file_, items[i], indexed("modules", i), "module names are letters, digits and _ only");
            // Compared exactly, so names that differ in case count as different modules.
            if (std::find(s_.modules.begin(), s_.modules.end(), name) != s_.modules.end())
                fail(file_, items[i], indexed("modules", i), "module \"" + name + "\" listed twice");
            s_.modules.push_back(name);
        }
    }

    void parseDisplays(const YAML::Node& node) {
        if (!node.IsMap()) fail(file_, node, "displays", "expected a map of display to mode, e.g. {left: VeyraMFD}");
        // Holds slot numbers, not names, so that two spellings of one display are caught as a
        // duplicate.
        std::set<int> seen;
        const MapReader displays(file_, node, "displays");
        for (const auto& item : displays.entries()) {
            DisplayEntry entry;
            // The key of the map is itself a display name, so its node is handed to slotOf and an
            // unknown display is reported at the key, not at the mode.
            entry.slot = slotOf(item.keyNode, "displays");
            entry.slotName = item.key;
            // "left" and "0" name one display.
            if (!seen.insert(entry.slot).second)
                fail(file_, item.keyNode, "displays." + entry.slotName, "display given twice");
            // The mode name is stored as text without a check; its origin, set next, points at the
            // value and not at the display.
            entry.mode = readText(file_, item.value, "displays." + entry.slotName);
            entry.origin = {lineOf(item.value), "displays." + entry.slotName};
            s_.displays.push_back(std::move(entry));
        }
    }

    // Built like parseDisplays but with a separate seen set, so one display may appear in both
    // sections.
    void parseStatus(const YAML::Node& node) {
        if (!node.IsMap()) fail(file_, node, "status", "expected a map of display to a list of lines");
        std::set<int> seen;
        const MapReader status(file_, node, "status");
        for (const auto& item : status.entries()) {
            StatusEntry entry;
            entry.slot = slotOf(item.keyNode, "status");
            entry.slotName = item.key;
            const std::string key = "status." + entry.slotName;
            if (!seen.insert(entry.slot).second) fail(file_, item.keyNode, key, "display given twice");
            // An empty list is not refused here: it yields an entry for the display with no lines.
            const auto lines = readList(file_, item.value, key);
            for (std::size_t i = 0; i < lines.size(); ++i)
                entry.lines.push_back(readText(file_, lines[i], indexed(key, i)));
            s_.status.push_back(std::move(entry));
        }
    }

    // --- script -----------------------------------------------------------------
    void parseScript(const YAML::Node& node) {
        const auto items = readList(file_, node, "script");
        std::vector<TimedAction> actions;
        // The entries are read and checked in file order before any sorting, so key paths such as
        // script[2] count the way the author wrote them.
        for (std::size_t i = 0; i < items.size(); ++i) actions.push_back(parseAction(items[i], indexed("script", i)));
        // Sorted through indices: assigning one YAML::Node to another writes
        // into the node it refers to, so sorting the actions themselves would
        // leave some of them holding another action's node.
        std::vector<std::size_t> order(actions.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        // Stable, so entries with the same time run in the order in which they were written. Times
        // of 10, 5 and 10 s give the order 1, 0, 2.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return actions[a].atNs < actions[b].atNs; });
        s_.script.reserve(actions.size());
        // push_back copy-constructs each action, which gives a new handle to the same node; unlike
        // an assignment it does not write into a node.
        for (std::size_t i : order) s_.script.push_back(actions[i]);
    }

    // One entry of the script: its time, and the pilot's action in the
    // script's words.
    TimedAction parseAction(const YAML::Node& node, const std::string& path) {
        // Besides the time this finds the single action key, checks that mfd or vessel is present
        // exactly where it belongs, and then reads the value in the branch of that action. A new
        // action has to be added to this list, to the search below and to the branches.
        MapReader m(file_, node, path,
                    {"at", "mfd", "keys", "button", "input", "focus", "warp", "command", "dialog", "view", "vessel",
                     "throttle", "rot", "lin", "nav"});
        TimedAction t;
        t.node = node;
        t.origin = {lineOf(node), path};
        t.atS = m.number("at");
        // The bound also protects the conversion below: 1e8 s is 1e17 ns, well inside a 64-bit
        // integer, whose limit is about 9.2e18.
        if (t.atS < 0 || t.atS > kMaxTimeS)
            fail(file_, m.need("at").value, m.keyPath("at"), "time must lie between 0 and 1e8 s");
        // Whole nanoseconds make times comparable without rounding noise, and rounding instead of
        // cutting makes 0.1 s exactly 100000000. The script is sorted by this value, while atS
        // keeps the number as written.
        t.atNs = std::llround(t.atS * 1e9);

        // Exactly one action per entry; mfd and vessel name what the action acts on.
        std::vector<std::string> actions;
        for (const char* key :
             {"keys", "button", "input", "focus", "warp", "command", "dialog", "view", "throttle", "rot", "lin", "nav"})
            if (m.has(key)) actions.emplace_back(key);
        if (actions.empty())
            fail(file_, node, path,
                 "missing action (keys, button, input, focus, warp, command, dialog, view, throttle, rot, lin or nav)");
        // Which key counts as the second follows the list above, not the file. Its position is
        // used for the error and the other key is named in the text.
        if (actions.size() > 1)
            fail(file_, m.find(actions[1])->keyNode, m.keyPath(actions[1]),
                 "one action per entry, found \"" + actions[0] + "\" too");
        const std::string action = actions[0];
        // focus also concerns a vessel, but names it in its own value, so it is not among the
        // actions that need the vessel key.
        const bool needsMfd = action == "keys" || action == "button";
        const bool needsVessel = action == "throttle" || action == "rot" || action == "lin" || action == "nav";
        // The unequal test catches both mistakes at once: keys without mfd (true against false)
        // and warp with mfd (false against true). The message is then chosen by needsMfd. The test
        // for vessel works in the same way.
        if (needsMfd != m.has("mfd"))
            fail(file_, node, m.keyPath("mfd"),
                 needsMfd ? "missing key (which display: left, right ...)" : "mfd goes only with keys or button");
        if (needsVessel != m.has("vessel"))
            fail(file_, node, m.keyPath("vessel"),
                 needsVessel ? "missing key (which vessel)" : "vessel goes only with throttle, rot, lin or nav");
        PilotAction& a = t.action;
        if (needsMfd) a.slot = slotOf(m.need("mfd").value, m.keyPath("mfd"));
        if (needsVessel) {
            a.vessel = m.text("vessel");
            requireVessel(a.vessel, m.need("vessel").value, m.keyPath("vessel"));
        }
        const auto& value = m.need(action).value;
        const std::string key = m.keyPath(action);
        if (action == "keys") {
            a.kind = PilotAction::Kind::Keys;
            // One key may be written plainly or several as a list; a single value is wrapped so
            // that both go through the same loop.
            std::vector<YAML::Node> keys =
                value.IsSequence() ? readList(file_, value, key) : std::vector<YAML::Node>{value};
            if (keys.empty()) fail(file_, value, key, "no keys given");
            for (std::size_t k = 0; k < keys.size(); ++k) a.scanCodes.push_back(readKey(keys[k], indexed(key, k)));
        } else if (action == "button") {
            a.kind = PilotAction::Kind::Button;
            a.button = readInteger(file_, value, key);
            if (a.button < 0 || a.button > kMaxButton) fail(file_, value, key, "buttons count 0 ... 11");
        } else if (action == "input") {
            a.kind = PilotAction::Kind::Input;
            // Taken as text without further checks, as is the text of command.
            a.text = readText(file_, value, key);
        } else if (action == "focus") {
            a.kind = PilotAction::Kind::Focus;
            a.text = readText(file_, value, key);
            // Possible at this point because the vessels are read before the script.
            requireVessel(a.text, value, key);
        } else if (action == "warp") {
            a.kind = PilotAction::Kind::Warp;
            a.warp = readNumber(file_, value, key);
            if (a.warp < kMinWarp || a.warp > kMaxWarp)
                fail(file_, value, key, "time acceleration must lie between 0.1 and 100000");
        } else if (action == "command") {
            a.kind = PilotAction::Kind::Command;
            a.text = readText(file_, value, key);
        } else if (action == "dialog") {
            a.kind = PilotAction::Kind::Dialog;
            MapReader d(file_, value, key, {"click", "check", "uncheck", "type", "hold", "release", "text"});
            std::vector<std::string> kinds;
            for (const char* k : kDialogKinds)
                if (d.has(k)) kinds.emplace_back(k);
            // Zero and several kinds are both refused, so kinds[0] below exists and is the only
            // choice. text is not a kind and does not count.
            if (kinds.size() != 1)
                fail(file_, value, key, "give one of click, check, uncheck, type, hold or release with a control id");
            a.dialogKind = kinds[0];
            // The kind's own key carries the control id: {click: 12} gives dialogKind "click" and
            // controlId 12.
            a.controlId = d.integer(a.dialogKind);
            // text is required with type and refused with the rest, so that it cannot be given to
            // a click and be lost.
            if (a.dialogKind == "type")
                a.text = d.text("text");
            else if (d.has("text"))
                fail(file_, d.find("text")->keyNode, d.keyPath("text"), "text goes only with type");
        } else if (action == "view") {
            a.kind = PilotAction::Kind::View;
            const std::string view = readText(file_, value, key);
            if (view != "cockpit" && view != "external") fail(file_, value, key, "view is cockpit or external");
            // One flag holds the view: true for cockpit, false for external. Other words have been
            // refused above, so false cannot stem from a misspelling.
            a.flag = view == "cockpit";
        } else if (action == "throttle") {
            a.kind = PilotAction::Kind::Throttle;
            MapReader th(file_, value, key, {"group", "level"});
            const auto& group = th.need("group").value;
            const std::string groupText = readText(file_, group, th.keyPath("group"));
            // Names are tried first, and anything else has to read as a number. A misspelt name
            // therefore ends in the error of readInteger.
            if (const auto named = throttleGroupByName(groupText)) {
                a.group = *named;
            } else {
                a.group = readInteger(file_, group, th.keyPath("group"));
                if (a.group < 0 || a.group >= THGROUP_COUNT)
                    fail(file_, group, th.keyPath("group"), "group is main, retro, hover or a number 0 ... 14");
            }
            a.level = th.number("level");
            if (a.level < 0 || a.level > 1)
                fail(file_, th.need("level").value, th.keyPath("level"), "level must lie between 0 and 1");
        } else if (action == "nav") {
            parseNav(value, key, a);
        } else {
            // What is left here is rot or lin, since the action comes from the fixed list above
            // and the others have their branches. Both take a vector of levels and differ in kind
            // alone.
            a.kind = action == "rot" ? PilotAction::Kind::Rot : PilotAction::Kind::Lin;
            a.levels = readVector3(file_, value, key);
            for (double l : {a.levels.x, a.levels.y, a.levels.z})
                if (l < -1 || l > 1) fail(file_, value, key, "levels must lie between -1 and 1");
        }
        return t;
    }

    // nav: {on: NAMES, off: NAMES or all, altitude: M}; NAMES is one name or a list.
    void parseNav(const YAML::Node& value, const std::string& key, PilotAction& a) {
        a.kind = PilotAction::Kind::Nav;
        MapReader n(file_, value, key, {"on", "off", "altitude"});
        // An empty map would be an action that does nothing, so it is refused.
        if (n.entries().empty()) fail(file_, value, key, "give on, off or altitude");
        // on and off go into two separate sets of bits and may be given together. "all" is allowed
        // just for off, which is the purpose of the last argument.
        if (n.has("on")) a.navOn = readNavModes(n.need("on").value, n.keyPath("on"), false);
        if (n.has("off")) a.navOff = readNavModes(n.need("off").value, n.keyPath("off"), true);
        if (n.has("altitude")) {
            // An optional, so holding at 0 m can be told from giving no altitude.
            a.holdAltitudeM = n.number("altitude");
            if (!(*a.holdAltitudeM >= 0 && *a.holdAltitudeM <= kMaxHoldAltitudeM))
                fail(file_, n.need("altitude").value, n.keyPath("altitude"), "altitude must lie between 0 and 1e9 m");
        }
    }

    // Reads one mode name or a list into a set of bits. Repeating a name changes nothing, as its
    // bit is already set.
    unsigned readNavModes(const YAML::Node& node, const std::string& key, bool allowAll) {
        const std::vector<YAML::Node> names =
            node.IsSequence() ? readList(file_, node, key) : std::vector<YAML::Node>{node};
        // Only an empty list can get here; a single value always makes one name.
        if (names.empty()) fail(file_, node, key, "no navigation mode given");
        unsigned bits = 0;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string itemKey = node.IsSequence() ? indexed(key, i) : key;
            const std::string name = readText(file_, names[i], itemKey);
            // "all" must stand alone, either plain or as a list of one, and sets every bit. Next
            // to other names it is looked up like any other name.
            if (allowAll && name == "all" && names.size() == 1) return ~0u;
            const int mode = navmodeByName(name);
            // navmodeByName answers 0 for a name it does not know, so 0 cannot be used as a mode.
            if (mode == 0)
                fail(file_, names[i], itemKey,
                     "unknown navigation mode \"" + name +
                         "\" (killrot, level, prograde, retrograde, normal, antinormal, holdalt" +
                         (allowAll ? " or all)" : ")"));
            // The bit number is the mode number: mode 3 sets bit 3, which is 8. As 0 was refused
            // above, bit 0 can be set only through "all".
            bits |= 1u << mode;
        }
        return bits;
    }

    // A key is a name or a scan code in digits. The digits are taken as a code, not as the key
    // with that digit: 5 is scan code 5, while the 5 key is KEY5.
    int readKey(const YAML::Node& node, const std::string& key) {
        const std::string name = readText(file_, node, key);
        // The test for an empty name is needed because all_of is true for an empty range; without
        // it an empty text would be read as a number.
        if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            const int code = readInteger(file_, node, key);
            if (code < 1 || code > 255) fail(file_, node, key, "scan codes lie between 1 and 255");
            return code;
        }
        const auto code = keyCode(name);
        if (!code)
            fail(file_, node, key,
                 "unknown key name \"" + name +
                     "\" (UP, DOWN, LEFT, RIGHT, MINUS, EQUALS, KEY0 ... KEY9, A ... Z, NUMPAD2/4/6/8 or a scan code)");
        return *code;
    }

    // --- run and expectations ----------------------------------------------------
    void parseRun(const YAML::Node& node) {
        // The whole section is kept as well, beside the values taken from it.
        s_.runNode = node;
        MapReader run(file_, node, "run", {"until", "max_time", "allow_long", "goal", "after_goal"});
        // The limit already in the Scenario serves as the default, so leaving max_time out changes
        // nothing.
        s_.maxTimeS = run.number("max_time", s_.maxTimeS);
        // Without a max_time of its own the origin falls back to the line of the run section, so
        // an error about the limit still has a place to point at.
        s_.maxTimeOrigin = {run.has("max_time") ? lineOf(run.need("max_time").value) : lineOf(node), "run.max_time"};
        s_.allowLong = run.boolean("allow_long", false);
        if (!(s_.maxTimeS > 0 && s_.maxTimeS <= kMaxTimeS))
            fail(file_, run.need("max_time").value, "run.max_time", "must lie between 0 and 1e8 s");
        if (const auto* e = run.find("until")) {
            // until may be one condition or a list, and both end up in s_.until. A list entry gets
            // its index in the key path, while a single condition is called plain run.until.
            if (e->value.IsSequence()) {
                const auto items = readList(file_, e->value, "run.until");
                for (std::size_t i = 0; i < items.size(); ++i)
                    s_.until.push_back(parseUntil(items[i], indexed("run.until", i)));
            } else {
                s_.until.push_back(parseUntil(e->value, "run.until"));
            }
        }
        if (const auto* e = run.find("goal")) {
            // A goal has the same form as an until condition, but there is just one and no list is
            // accepted.
            s_.goal = parseUntil(e->value, "run.goal");
        }
        if (run.has("after_goal")) {
            s_.afterGoalS = run.number("after_goal");
            // Works because goal has been read just above; the order of the two keys in the file
            // does not matter.
            if (!s_.goal) fail(file_, run.need("after_goal").value, "run.after_goal", "give run.goal with it");
            if (!(s_.afterGoalS > 0 && s_.afterGoalS <= kMaxTimeS))
                fail(file_, run.need("after_goal").value, "run.after_goal", "must lie between 0 and 1e8 s");
        }
    }

    // Reads one condition for until or goal. It takes one of three forms: any crash, a text on a
    // display, or a vessel with exactly one condition. for and after may be added to each of them,
    // so they are read first.
    UntilCondition parseUntil(const YAML::Node& node, const std::string& path) {
        MapReader m(file_, node, path,
                    {"vessel", "landed", "altitude_below", "altitude_above", "distance_to", "below", "crash", "mfd",
                     "shows", "for", "after"});
        UntilCondition u;
        u.origin = {lineOf(node), path};
        if (m.has("for")) {
            // 0 is allowed for both for and after, and their fields keep the defaults of
            // UntilCondition when the keys are absent.
            u.forS = m.number("for");
            if (!(u.forS >= 0 && u.forS <= kMaxTimeS))
                fail(file_, m.need("for").value, m.keyPath("for"), "must lie between 0 and 1e8 s");
        }
        if (m.has("after")) {
            u.afterS = m.number("after");
            if (!(u.afterS >= 0 && u.afterS <= kMaxTimeS))
                fail(file_, m.need("after").value, m.keyPath("after"), "must lie between 0 and 1e8 s");
        }
        // The number of keys apart from for and after, used to see whether a form stands alone.
        // {crash: true, for: 5} has two entries, less one for "for", which leaves 1 as the crash
        // form demands.
        const std::size_t ownKeys = m.entries().size() - (m.has("for") ? 1 : 0) - (m.has("after") ? 1 : 0);
        if (m.has("crash")) {
            // crash: false is refused too, as it would name no event to wait for.
            if (ownKeys != 1 || !m.boolean("crash"))
                fail(file_, node, path, "crash: true stands alone (with for: and after: at most)");
            u.kind = UntilCondition::Kind::AnyCrash;
            return u;
        }
        if (m.has("mfd") || m.has("shows")) {
            if (ownKeys != 2 || !m.has("mfd") || !m.has("shows"))
                fail(file_, node, path, "mfd and shows go together and alone (with for: and after: at most)");
            u.kind = UntilCondition::Kind::MfdShows;
            // The slot is for finding the display; slotName keeps the author's spelling of it.
            u.slot = slotOf(m.need("mfd").value, m.keyPath("mfd"));
            u.slotName = m.text("mfd");
            u.text = m.text("shows");
            // An empty text is contained in any text, so such a condition would tell nothing about
            // the display.
            if (u.text.empty()) fail(file_, m.need("shows").value, m.keyPath("shows"), "give the text to look for");
            return u;
        }
        u.vessel = m.text("vessel");
        requireVessel(u.vessel, m.need("vessel").value, m.keyPath("vessel"));
        // Counts the conditions while they are read. With two of them u.kind would hold the later
        // one, but the test at the end refuses every count other than 1, so such a mixture is not
        // returned.
        int conditions = 0;
        if (m.has("landed")) {
            ++conditions;
            // landed: false is a condition of its own, waiting for the vessel to be in flight, not
            // the absence of one.
            u.kind = m.boolean("landed") ? UntilCondition::Kind::Landed : UntilCondition::Kind::InFlight;
        }
        if (m.has("altitude_below")) {
            ++conditions;
            u.kind = UntilCondition::Kind::AltitudeBelow;
            u.valueM = m.number("altitude_below");
        }
        if (m.has("altitude_above")) {
            ++conditions;
            u.kind = UntilCondition::Kind::AltitudeAbove;
            u.valueM = m.number("altitude_above");
        }
        if (m.has("distance_to")) {
            ++conditions;
            u.kind = UntilCondition::Kind::DistanceBelow;
            u.other = m.text("distance_to");
            requireVessel(u.other, m.need("distance_to").value, m.keyPath("distance_to"));
            // below is the distance limit and is required here. It counts as part of distance_to
            // and not as a second condition.
            u.valueM = m.number("below");
        } else if (m.has("below")) {
            fail(file_, m.find("below")->keyNode, m.keyPath("below"), "below goes with distance_to");
        }
        if (conditions != 1)
            fail(file_, node, path, "give one of landed, altitude_below, altitude_above or distance_to with below");
        return u;
    }

    void parseExpect(const YAML::Node& node) {
        const auto items = readList(file_, node, "expect");
        for (std::size_t i = 0; i < items.size(); ++i)
            s_.expect.push_back(parseExpectation(items[i], indexed("expect", i)));
    }

    // One entry may hold several expectations about one vessel, and each becomes a separate Check.
    // The mfd/shows and no_crash forms return early with a single one. The combinations of keys
    // are checked before any vessel check is built, so the blocks below may rely on them.
    ExpectEntry parseExpectation(const YAML::Node& node, const std::string& path) {
        MapReader m(file_, node, path,
                    {"vessel", "landed", "pad", "within", "max_touchdown_speed", "no_crash", "orbit", "distance_to",
                     "relative_speed_to", "plane_angle_to", "below", "delta_v", "mfd", "shows", "pass_over",
                     "propellant_after_goal"});
        ExpectEntry entry;
        entry.node = node;
        const Origin origin{lineOf(node), path};
        // Gives every check the origin of the whole entry, so the checks of one entry share a line
        // and key.
        auto add = [&](Check check) {
            check.origin = origin;
            entry.checks.push_back(std::move(check));
        };
        // The key list above accepts the keys of all forms together; this narrows it for the forms
        // that stand alone, and points at the first key that does not fit.
        auto onlyKeys = [&](std::initializer_list<const char*> keys, const std::string& what) {
            for (const auto& e : m.entries())
                if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return e.key == k; }))
                    fail(file_, e.keyNode, m.keyPath(e.key), "does not go with " + what);
        };
        if (m.has("mfd") || m.has("shows")) {
            onlyKeys({"mfd", "shows"}, "mfd/shows");
            Check c;
            c.kind = Check::Kind::MfdShows;
            c.slot = slotOf(m.need("mfd").value, m.keyPath("mfd"));
            c.slotName = m.text("mfd");
            c.text = m.text("shows");
            add(c);
            return entry;
        }
        if (m.has("no_crash")) {
            onlyKeys({"no_crash"}, "no_crash");
            // no_crash: false is refused because a crash cannot be demanded this way.
            if (!m.boolean("no_crash"))
                fail(file_, m.need("no_crash").value, m.keyPath("no_crash"), "only no_crash: true can be expected");
            Check c;
            c.kind = Check::Kind::NoCrash;
            add(c);
            return entry;
        }
        const std::string vessel = m.text("vessel");
        requireVessel(vessel, m.need("vessel").value, m.keyPath("vessel"));
        // Starts a check with its kind and the entry's vessel. Bounds that a block does not set
        // keep the defaults of Check.
        auto check = [&](Check::Kind kind) {
            Check c;
            c.kind = kind;
            c.vessel = vessel;
            return c;
        };
        const bool withinUsed = m.has("within");
        const bool belowUsed = m.has("below");
        // pad, distance_to and pass_over all take their limit from the one within of the entry, so
        // at most one of them may be present. The same holds for below with relative_speed_to and
        // plane_angle_to.
        if (m.has("pad") && m.has("distance_to"))
            fail(file_, m.find("distance_to")->keyNode, m.keyPath("distance_to"),
                 "within would be ambiguous: give pad and distance_to in separate entries");
        if (m.has("relative_speed_to") && m.has("plane_angle_to"))
            fail(file_, m.find("plane_angle_to")->keyNode, m.keyPath("plane_angle_to"),
                 "below would be ambiguous: give relative_speed_to and plane_angle_to in separate entries");
        if (static_cast<int>(m.has("pad")) + static_cast<int>(m.has("distance_to")) +
                static_cast<int>(m.has("pass_over")) >
            1) {
            const char* key = m.has("pass_over") ? "pass_over" : "distance_to";
            fail(file_, m.find(key)->keyNode, m.keyPath(key),
                 "within would be ambiguous: give pad, distance_to and pass_over in separate entries");
        }
        // A within or below that no key would read is refused, since the author would otherwise
        // believe in a limit that is not checked.
        if (withinUsed && !m.has("pad") && !m.has("distance_to") && !m.has("pass_over"))
            fail(file_, m.find("within")->keyNode, m.keyPath("within"),
                 "within goes with pad, distance_to or pass_over");
        // This concerns below at the level of the entry. The below inside delta_v or
        // propellant_after_goal belongs to their own maps and is not seen here.
        if (belowUsed && !m.has("relative_speed_to") && !m.has("plane_angle_to"))
            fail(file_, m.find("below")->keyNode, m.keyPath("below"),
                 "below goes with relative_speed_to or plane_angle_to");

        if (m.has("landed")) {
            Check c = check(Check::Kind::Landed);
            // Both values make a check: false expects the vessel not to be landed.
            c.wantLanded = m.boolean("landed");
            add(c);
        }
        if (const auto* e = m.find("pad")) {
            MapReader p(file_, e->value, m.keyPath("pad"), {"base", "pad"});
            Check c = check(Check::Kind::Pad);
            c.base = p.text("base");
            // Required, and at least 1: unlike in a placement, 0 cannot stand for "no particular
            // pad" here.
            c.pad = p.integer("pad");
            if (c.pad < 1) fail(file_, p.need("pad").value, p.keyPath("pad"), "pads count from 1");
            c.lo = 0;
            c.hi = m.number("within");
            if (c.hi < 0) fail(file_, m.need("within").value, m.keyPath("within"), "distance must not be negative");
            add(c);
        }
        // max_touchdown_speed has two forms. A map sets vertical and horizontal limits apart, one
        // check for each key given; a plain number, read in the other branch, sets one limit as a
        // check of a different kind.
        if (const auto* e = m.find("max_touchdown_speed"); e != nullptr && e->value.IsMap()) {
            // Vertical and horizontal limits of their own.
            MapReader t(file_, e->value, m.keyPath("max_touchdown_speed"), {"vertical", "horizontal"});
            if (t.entries().empty())
                fail(file_, e->value, m.keyPath("max_touchdown_speed"), "give a vertical or horizontal limit, m/s");
            for (const auto& te : t.entries()) {
                // Safe as a two-way choice because the map accepts only these two keys. The
                // choices for orbit and delta_v below rest on their key lists in the same way.
                Check c = check(te.key == "vertical" ? Check::Kind::MaxTouchdownVertical
                                                     : Check::Kind::MaxTouchdownHorizontal);
                c.hi = t.number(te.key);
                if (c.hi < 0) fail(file_, te.value, t.keyPath(te.key), "speed must not be negative");
                add(c);
            }
        } else if (m.has("max_touchdown_speed")) {
            Check c = check(Check::Kind::MaxTouchdownSpeed);
            c.hi = m.number("max_touchdown_speed");
            if (c.hi < 0)
                fail(file_, m.need("max_touchdown_speed").value, m.keyPath("max_touchdown_speed"),
                     "speed must not be negative");
            add(c);
        }
        if (const auto* e = m.find("orbit")) {
            MapReader o(file_, e->value, m.keyPath("orbit"), {"apoapsis_alt", "periapsis_alt", "inclination"});
            if (o.entries().empty())
                fail(file_, e->value, m.keyPath("orbit"), "give apoapsis_alt, periapsis_alt or inclination ranges");
            // Each range becomes a check of its own, so an orbit with apoapsis_alt and inclination
            // adds two, both with a lower and an upper bound.
            for (const auto& oe : o.entries()) {
                Check c = check(oe.key == "apoapsis_alt"    ? Check::Kind::ApoapsisAlt
                                : oe.key == "periapsis_alt" ? Check::Kind::PeriapsisAlt
                                                            : Check::Kind::Inclination);
                std::tie(c.lo, c.hi) = readRange(file_, oe.value, o.keyPath(oe.key));
                add(c);
            }
        }
        if (const auto* e = m.find("distance_to")) {
            Check c = check(Check::Kind::DistanceTo);
            c.other = readText(file_, e->value, m.keyPath("distance_to"));
            requireVessel(c.other, e->value, m.keyPath("distance_to"));
            const auto& within = m.need("within").value;
            // A list gives a lower and an upper bound, a single number the upper bound alone. With
            // within: 500 just c.hi is set and c.lo keeps its default.
            if (within.IsSequence())
                std::tie(c.lo, c.hi) = readRange(file_, within, m.keyPath("within"));
            else
                c.hi = readNumber(file_, within, m.keyPath("within"));
            add(c);
        }
        // The two share their form, a vessel to compare with and an upper limit in below, and
        // differ only in kind. Having both was refused above, so below belongs to one of them.
        for (const char* key : {"relative_speed_to", "plane_angle_to"}) {
            if (const auto* e = m.find(key)) {
                Check c = check(std::string(key) == "relative_speed_to" ? Check::Kind::RelativeSpeedTo
                                                                        : Check::Kind::PlaneAngleTo);
                c.other = readText(file_, e->value, m.keyPath(key));
                requireVessel(c.other, e->value, m.keyPath(key));
                c.hi = m.number("below");
                add(c);
            }
        }
        if (const auto* e = m.find("pass_over")) {
            Check c = check(Check::Kind::PassOver);
            // The base is stored by name without a lookup, as is the base of a pad; in contrast to
            // vessels, bases need not come from this file.
            c.base = readText(file_, e->value, m.keyPath("pass_over"));
            c.hi = m.number("within");
            if (c.hi < 0) fail(file_, m.need("within").value, m.keyPath("within"), "distance must not be negative");
            add(c);
        }
        if (const auto* e = m.find("delta_v")) {
            // An upper bound, a lower bound or both; each is its own check.
            MapReader d(file_, e->value, m.keyPath("delta_v"), {"below", "above"});
            if (d.entries().empty()) fail(file_, e->value, m.keyPath("delta_v"), "give below or above, m/s");
            for (const auto& de : d.entries()) {
                Check c = check(de.key == "below" ? Check::Kind::DeltaVBelow : Check::Kind::DeltaVAbove);
                (de.key == "below" ? c.hi : c.lo) = d.number(de.key);
                add(c);
            }
        }
        if (const auto* e = m.find("propellant_after_goal")) {
            // Propellant spent since run.goal was reached, kg.
            MapReader d(file_, e->value, m.keyPath("propellant_after_goal"), {"below"});
            // s_.goal is final here because parse() reads run before expect. Without a goal there
            // would be no moment to count from.
            if (!s_.goal) fail(file_, e->value, m.keyPath("propellant_after_goal"), "needs run.goal");
            Check c = check(Check::Kind::PropellantAfterGoal);
            c.hi = d.number("below");
            add(c);
        }
        // Reached with a vessel and no expectation about it. Such an entry would look like a test
        // and check nothing.
        if (entry.checks.empty())
            fail(file_, node, path,
                 "nothing to check (landed, pad, max_touchdown_speed, orbit, distance_to, relative_speed_to, "
                 "plane_angle_to, pass_over, delta_v or propellant_after_goal)");
        return entry;
    }
};

}  // namespace

// Entry point for text already in memory; loadScenario ends here too. The name is used in errors
// and becomes scenario.file, so it need not be an existing file. Errors leave as exceptions, and
// since the Scenario is local, a caller does not get a half-filled one.
Scenario parseScenario(const std::string& text, const std::string& name) {
    if (text.size() > kMaxScenarioBytes) throw InputError(name, 0, "", "file is larger than 16 MiB");
    // Has to come before the YAML parser, so that binary data is answered as "not a text file" and
    // not with a syntax error.
    checkText(text, name);
    const YAML::Node root = parseDocument(text, name);
    Scenario scenario;
    // Set before parsing, because the default title is taken from it.
    scenario.file = name;
    guarded(name, [&] { Parser(name, scenario).parse(root); });
    return scenario;
}

// Checks the path step by step to give each failure its own message, then leaves everything about
// the content to parseScenario.
Scenario loadScenario(const std::filesystem::path& file) {
    const std::string name = file.string();
    // With an error_code the filesystem calls report failures through it instead of throwing their
    // own exceptions, so what leaves here is an InputError with the file's name.
    std::error_code error;
    if (!std::filesystem::exists(file, error)) throw InputError(name, 0, "", "no such file");
    if (!std::filesystem::is_regular_file(file, error)) throw InputError(name, 0, "", "not a regular file");
    const auto size = std::filesystem::file_size(file, error);
    // Must precede the size test: on failure file_size returns the largest possible value, which
    // would be reported as a file that is too large.
    if (error) throw InputError(name, 0, "", "cannot read the file: " + error.message());
    // Tested before the buffer is allocated. parseScenario repeats the limit for callers that
    // bring their own text.
    if (size > kMaxScenarioBytes) throw InputError(name, 0, "", "file is larger than 16 MiB");
    // Binary mode keeps the bytes as they are on disk, so the number read can match the size and
    // line ends are not converted.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw InputError(name, 0, "", "cannot open the file");
    std::string text;
    text.resize(static_cast<std::size_t>(size));
    in.read(text.data(), static_cast<std::streamsize>(size));
    // Cuts the buffer to what was really read. Should the file have shrunk since its size was
    // taken, the rest would be NUL bytes and checkText would refuse the text.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return parseScenario(text, name);
}

}  // namespace vantor::scenario
