// Reading campaign files, drawing each run's values and writing them into
// the scenario document.
#include "campaign/Campaign.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <tuple>

#include "InputError.h"
#include "YamlReader.h"
#include "scenario/Scenario.h"

namespace vantor::campaign {

namespace {

using yaml::fail;
using yaml::lineOf;
using yaml::MapReader;

constexpr double kTwoPi = 6.283185307179586476925;

std::string readText(const std::filesystem::path& file, std::uintmax_t limit) {
    const std::string name = file.string();
    std::error_code error;
    if (!std::filesystem::exists(file, error)) throw InputError(name, 0, "", "no such file");
    if (!std::filesystem::is_regular_file(file, error)) throw InputError(name, 0, "", "not a regular file");
    const auto size = std::filesystem::file_size(file, error);
    if (error) throw InputError(name, 0, "", "cannot read the file: " + error.message());
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > limit) throw InputError(name, 0, "", "file is too large");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw InputError(name, 0, "", "cannot open the file");
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    // The file may have shrunk since its size was taken; keep only the bytes that were read, not
    // trailing zeros.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// 64-bit FNV-1a, printed in hex: tells shards of one campaign from another's.
std::string fingerprintOf(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    // Sixteen hex digits and the terminator.
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(h));
    return buffer;
}

// Shortest text that reads back as the same double.
std::string numberText(double value) {
    char buffer[40];
    // to_chars ignores the locale, so the decimal sign is a point on each machine, as the YAML
    // reader needs.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("nan");
}

// A number in a message: plain digits where they fit.
std::string shown(double value) {
    char buffer[40];
    // Ten digits hide rounding noise, so 0.1 + 0.2 shows as 0.3. That loses precision, so values
    // written into a scenario go through numberText.
    std::snprintf(buffer, sizeof buffer, "%.10g", value);
    return buffer;
}

// A key path split into map keys and list indices: "vessels.0.orbit.a" or
// "vessels[0].orbit.a" (brackets need quotes inside YAML flow maps).
struct Step {
    // Holds a name only when index is negative; list steps leave it empty.
    std::string key;
    long index = -1;  // >= 0: a list index
};

std::optional<std::vector<Step>> splitPath(const std::string& path) {
    // One part between dots: a name followed by any number of bracketed indices.
    // "vessels[0].orbit.a" gives the steps vessels, 0, orbit, a.
    static const std::regex token(R"(([A-Za-z_][A-Za-z0-9_]*)((\[[0-9]+\])*))");
    std::vector<Step> steps;
    std::size_t start = 0;
    // The comparison includes the end, so an empty path or one ending in a dot still yields an
    // empty part, which the pattern below refuses.
    while (start <= path.size()) {
        const std::size_t dot = path.find('.', start);
        const std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        std::smatch m;
        // Fewer than ten digits means at most 999999999, which fits a long even where it has 32
        // bits. Longer digit runs fall to the pattern, which wants a letter or underscore first,
        // and are refused.
        if (!part.empty() && part.size() < 10 &&
            std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            steps.push_back({"", std::stol(part)});  // vessels.0.orbit: an index written as a key
            if (dot == std::string::npos) break;
            start = dot + 1;
            continue;
        }
        if (!std::regex_match(part, m, token)) return std::nullopt;
        steps.push_back({m[1].str(), -1});
        std::string rest = m[2].str();
        while (!rest.empty()) {
            const std::size_t close = rest.find(']');
            // Takes the digits between the brackets and cuts them off: "[12][3]" adds 12 and
            // leaves "[3]".
            steps.push_back({"", std::stol(rest.substr(1, close - 1))});
            rest = rest.substr(close + 1);
        }
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return steps;
}

// The node at a path, or an undefined node naming where the walk stopped.
YAML::Node find(const YAML::Node& root, const std::vector<Step>& steps, std::string& missing) {
    YAML::Node node;
    // Moving along the tree uses reset, not =. Assigning to a yaml-cpp node writes into the tree
    // it points at, so = would overwrite the scenario while walking it.
    node.reset(root);
    std::string walked;
    for (const auto& s : steps) {
        if (s.index >= 0) {
            walked += "[" + std::to_string(s.index) + "]";
            // The step is added to walked before the test, so missing names the first part that
            // failed: "vessels[3]", not the full path.
            if (!node.IsSequence() || static_cast<std::size_t>(s.index) >= node.size()) {
                missing = walked;
                return YAML::Node(YAML::NodeType::Undefined);
            }
            node.reset(node[static_cast<std::size_t>(s.index)]);
        } else {
            walked += (walked.empty() ? "" : ".") + s.key;
            // Lookup through a const node only reads. The non-const operator[] of yaml-cpp can add
            // a missing key to the map.
            const YAML::Node& constNode = node;
            if (!node.IsMap() || !constNode[s.key].IsDefined()) {
                missing = walked;
                return YAML::Node(YAML::NodeType::Undefined);
            }
            node.reset(constNode[s.key]);
        }
    }
    return node;
}

// Fills a Campaign from the parsed YAML. It holds references to the file name and the campaign, so
// both must outlive it. Parameters are handled in file order, and a later one may refer to earlier
// ones by their index in c_.parameters.
class Parser {
public:
    Parser(const std::string& file, Campaign& c) : file_(file), c_(c) {}

    void parse(const YAML::Node& root, const std::filesystem::path& baseDir) {
        if (!root.IsMap())
            throw InputError(file_, lineOf(root), "", "a campaign file is a map (scenario, parameters, runs, seed)");
        MapReader top(file_, root, "",
                      {"title", "scenario", "parameters", "runs", "seed", "timeout", "pass_rate", "declines"});
        c_.title = top.text("title", c_.file.stem().string());
        std::string scenarioText;
        const auto& s = top.need("scenario");
        if (s.value.IsScalar()) {
            // A relative scenario path counts from the campaign file's directory, not the working
            // directory; an absolute path replaces the base.
            const std::filesystem::path path = baseDir / s.value.as<std::string>();
            scenarioText = readText(path, scenario::kMaxScenarioBytes);
            c_.scenarioName = path.string();
            c_.scenario = yaml::parseDocument(scenarioText, c_.scenarioName);
        } else if (s.value.IsMap()) {
            // A deep copy, so the campaign's scenario does not share nodes with the document it
            // was read from.
            c_.scenario = YAML::Clone(s.value);
            c_.scenarioName = file_ + " (inline scenario)";
        } else {
            fail(file_, s.value, "scenario", "give a scenario file or the scenario itself as a map");
        }
        c_.runs = readRuns(top.need("runs").value);
        c_.seed = readSeed(top.need("seed").value);
        c_.timeoutS = top.number("timeout", 900);
        // Written as a negation so that NaN fails as well.
        if (!(c_.timeoutS > 0))
            fail(file_, top.need("timeout").value, "timeout", "must be a positive number of seconds");
        c_.passRate = top.number("pass_rate", 1.0);
        if (!(c_.passRate >= 0 && c_.passRate <= 1))
            fail(file_, top.need("pass_rate").value, "pass_rate", "must lie between 0 and 1");
        // Must come after the scenario is loaded, because parseTargets looks up each target path
        // in it.
        if (const auto* p = top.find("parameters")) parseParameters(p->value);
        if (const auto* d = top.find("declines")) readDeclines(d->value);
        // Both texts count, so an edit to a separate scenario file changes the fingerprint too. An
        // inline scenario is already part of the dump of root.
        c_.textFingerprint = fingerprintOf(YAML::Dump(root) + "\n---\n" + scenarioText);
        c_.fingerprint = c_.textFingerprint;
        // The file's own values are remembered so that setRunsAndSeed can tell an override from
        // the original.
        c_.fileRuns = c_.runs;
        c_.fileSeed = c_.seed;
    }

private:
    const std::string& file_;
    Campaign& c_;

    void readDeclines(const YAML::Node& node) {
        if (!node.IsSequence()) fail(file_, node, "declines", "give a list of texts, e.g. [\"Not Enough Propellant\"]");
        for (const auto& item : node) {
            if (!item.IsScalar() || item.as<std::string>().empty())
                fail(file_, item, "declines", "each entry is a text the page shows");
            c_.declines.push_back(item.as<std::string>());
        }
    }

    int64_t readRuns(const YAML::Node& node) {
        const double value = yaml::readNumber(file_, node, "runs");
        // NaN is unequal to itself and fails here. Infinity would pass this test but fails the
        // upper limit, so the cast below only sees whole numbers in range.
        if (value != std::floor(value)) fail(file_, node, "runs", "must be a whole number");
        if (value < 1) fail(file_, node, "runs", "a campaign needs at least 1 run");
        if (value > static_cast<double>(kMaxRuns))
            fail(file_, node, "runs", "more than " + std::to_string(kMaxRuns) + " runs");
        return static_cast<int64_t>(value);
    }

    uint64_t readSeed(const YAML::Node& node) {
        // The seed is read as text because a double holds whole numbers exactly only up to 2^53. A
        // list or map becomes an empty text, which parseSeed refuses.
        const auto seed = parseSeed(node.IsScalar() ? node.as<std::string>() : std::string());
        if (!seed) fail(file_, node, "seed", "expected a whole number 0 ... 2^64-1");
        return *seed;
    }

    int parameterIndex(const std::string& name) const {
        // Searches only the parameters finished so far. A parameter is added after its bounds and
        // targets are read, so it can refer neither to itself nor to a later one, and no cycle can
        // arise.
        for (std::size_t i = 0; i < c_.parameters.size(); ++i)
            if (c_.parameters[i].name == name) return static_cast<int>(i);
        return -1;
    }

    Bound readBound(const YAML::Node& node, const std::string& key) {
        Bound b;
        if (node.IsScalar()) {
            const std::string text = node.as<std::string>();
            // A bound may be a number or follow an earlier parameter: an optional minus, a name or
            // abs(name), and an optional offset. "-abs(x) + 5" sets negate, magnitude and value 5;
            // with x = -3 drawRun gets -3 + 5 = 2.
            static const std::regex reference(
                R"(\s*(-)?(?:([A-Za-z_][A-Za-z0-9_]*)|abs\(([A-Za-z_][A-Za-z0-9_]*)\))\s*(?:([+-])\s*([0-9][0-9.eE+-]*))?\s*)");
            std::smatch m;
            // "inf" and "nan" look like names to the pattern, so they are kept out and go to the
            // number reader.
            if (std::regex_match(text, m, reference) && text != "inf" && text != "nan") {
                const std::string name = m[2].matched ? m[2].str() : m[3].str();
                if (m[5].matched) {
                    const std::string number = m[5].str();
                    double offset = 0;
                    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), offset);
                    // The pattern lets through digit strings that are no number, such as "1.2.3".
                    // from_chars stops after 1.2, and the unread rest is reported.
                    if (error != std::errc() || end != number.data() + number.size())
                        fail(file_, node, key, "not a number after the parameter: \"" + number + "\"");
                    b.value = m[4].str() == "-" ? -offset : offset;
                }
                b.parameter = parameterIndex(name);
                if (b.parameter < 0)
                    fail(file_, node, key, "\"" + name + "\" is not a parameter defined above this one");
                // A choice has no numeric value: its entry among the drawn numbers stays 0, so a
                // bound on it would mean nothing.
                if (c_.parameters[static_cast<std::size_t>(b.parameter)].kind == Parameter::Kind::Choice)
                    fail(file_, node, key, "a bound cannot follow the choice parameter \"" + name + "\"");
                b.negate = m[1].matched;
                b.magnitude = m[3].matched;
                return b;
            }
        }
        b.value = yaml::readNumber(file_, node, key);
        return b;
    }

    std::pair<Bound, Bound> readPair(const YAML::Node& node, const std::string& key, const char* first,
                                     const char* second) {
        // Accepts the list form [lo, hi] as well as a map with both names; the key passed on makes
        // a message point at the exact bound.
        if (node.IsSequence() && node.size() == 2)
            return {readBound(node[0], key + "[0]"), readBound(node[1], key + "[1]")};
        if (node.IsMap()) {
            MapReader m(file_, node, key, {first, second});
            return {readBound(m.need(first).value, m.keyPath(first)),
                    readBound(m.need(second).value, m.keyPath(second))};
        }
        fail(file_, node, key, std::string("expected [") + first + ", " + second + "]");
    }

    void parseParameters(const YAML::Node& node) {
        const auto items = yaml::readList(file_, node, "parameters");
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::string path = "parameters[" + std::to_string(i) + "]";
            MapReader m(file_, items[i], path, {"name", "path", "paths", "uniform", "log_uniform", "normal", "choice"});
            Parameter p;
            p.line = lineOf(items[i]);
            p.name = m.text("name");
            static const std::regex identifier("[A-Za-z_][A-Za-z0-9_]*");
            if (!std::regex_match(p.name, identifier))
                fail(file_, m.need("name").value, m.keyPath("name"),
                     "a name is letters, digits and _ (it may be used as a bound)");
            // Drawn values are stored by name, so a second parameter of the same name would
            // overwrite the first.
            if (parameterIndex(p.name) >= 0)
                fail(file_, m.need("name").value, m.keyPath("name"), "parameter \"" + p.name + "\" defined twice");

            // Counted and not chained with else, so that two distributions in one entry are
            // reported instead of the first quietly winning.
            int kinds = 0;
            if (const auto* e = m.find("uniform")) {
                ++kinds;
                p.kind = Parameter::Kind::Uniform;
                std::tie(p.a, p.b) = readPair(e->value, m.keyPath("uniform"), "lo", "hi");
                // Only two fixed bounds can be compared now. If either follows a parameter,
                // drawRun makes the check for each run. Equal bounds are allowed and give a
                // constant.
                if (p.a.parameter < 0 && p.b.parameter < 0 && p.a.value > p.b.value)
                    fail(file_, e->value, m.keyPath("uniform"),
                         "impossible distribution: lo " + shown(p.a.value) + " is above hi " + shown(p.b.value));
            }
            if (const auto* e = m.find("log_uniform")) {
                ++kinds;
                p.kind = Parameter::Kind::LogUniform;
                std::tie(p.a, p.b) = readPair(e->value, m.keyPath("log_uniform"), "lo", "hi");
                // Each fixed bound is checked on its own, even when the other one follows a
                // parameter. Zero is refused because its logarithm is taken.
                if ((p.a.parameter < 0 && !(p.a.value > 0)) || (p.b.parameter < 0 && !(p.b.value > 0)))
                    fail(file_, e->value, m.keyPath("log_uniform"),
                         "impossible distribution: log-uniform bounds must be positive");
                if (p.a.parameter < 0 && p.b.parameter < 0 && p.a.value > p.b.value)
                    fail(file_, e->value, m.keyPath("log_uniform"),
                         "impossible distribution: lo " + shown(p.a.value) + " is above hi " + shown(p.b.value));
            }
            if (const auto* e = m.find("normal")) {
                ++kinds;
                p.kind = Parameter::Kind::Normal;
                std::tie(p.a, p.b) = readPair(e->value, m.keyPath("normal"), "mean", "sd");
                // A deviation of 0 is accepted and gives the mean in each run.
                if (p.b.parameter < 0 && p.b.value < 0)
                    fail(file_, e->value, m.keyPath("normal"), "impossible distribution: negative standard deviation");
            }
            if (const auto* e = m.find("choice")) {
                ++kinds;
                p.kind = Parameter::Kind::Choice;
                if (!e->value.IsSequence() || e->value.size() == 0)
                    fail(file_, e->value, m.keyPath("choice"),
                         "impossible distribution: a choice needs a list of at least one value");
                for (const auto& choice : e->value) p.choices.push_back(YAML::Clone(choice));
            }
            if (kinds != 1)
                fail(file_, items[i], path, "give exactly one distribution: uniform, log_uniform, normal or choice");

            // Runs while p is still outside the list, so plus cannot name the parameter itself,
            // and after the choices are filled, since the key check walks them.
            parseTargets(m, p);
            c_.parameters.push_back(std::move(p));
        }
    }

    void parseTargets(const MapReader& m, Parameter& p) {
        // The two are equal when both or neither are given; both cases are errors.
        if (m.has("path") == m.has("paths"))
            fail(file_, m.node(), m.path(), "give path or paths (where the value goes in the scenario)");
        std::vector<std::pair<YAML::Node, std::string>> nodes;
        if (const auto* e = m.find("path")) nodes.emplace_back(e->value, m.keyPath("path"));
        if (const auto* e = m.find("paths")) {
            const auto items = yaml::readList(file_, e->value, m.keyPath("paths"));
            if (items.empty()) fail(file_, e->value, m.keyPath("paths"), "an empty list");
            for (std::size_t k = 0; k < items.size(); ++k)
                nodes.emplace_back(items[k], m.keyPath("paths") + "[" + std::to_string(k) + "]");
        }
        for (const auto& [node, key] : nodes) {
            Target t;
            // A target is either a plain path or a map that adds options to it.
            if (node.IsMap()) {
                MapReader tm(file_, node, key, {"path", "add", "plus", "key"});
                t.path = tm.text("path");
                t.add = tm.number("add", 0);
                if (p.kind == Parameter::Kind::Choice && (tm.has("add") || tm.has("plus")))
                    fail(file_, tm.node(), key, "add and plus apply to numbers, not to a choice");
                if (const auto* e = tm.find("plus")) {
                    const std::string name = yaml::readText(file_, e->value, tm.keyPath("plus"));
                    // Kept as an index, with the same rule as bounds: numeric and defined earlier.
                    t.plus = parameterIndex(name);
                    if (t.plus < 0 || c_.parameters[static_cast<std::size_t>(t.plus)].kind == Parameter::Kind::Choice)
                        fail(file_, e->value, tm.keyPath("plus"),
                             "\"" + name + "\" is not a numeric parameter defined above this one");
                }
                if (const auto* e = tm.find("key")) {
                    t.key = yaml::readText(file_, e->value, tm.keyPath("key"));
                    if (p.kind != Parameter::Kind::Choice)
                        fail(file_, e->value, tm.keyPath("key"), "key picks a part of a choice among maps");
                    // Any choice may be drawn in some run, so each one must have the key;
                    // otherwise a campaign could fail half way.
                    for (const auto& choice : p.choices)
                        if (!choice.IsMap() || !choice[t.key].IsDefined())
                            fail(file_, choice, tm.keyPath("key"), "a choice without the key \"" + t.key + "\"");
                }
            } else {
                t.path = yaml::readText(file_, node, key);
            }
            const auto steps = splitPath(t.path);
            if (!steps) fail(file_, node, key, "not a key path (like vessels[0].orbit.a): \"" + t.path + "\"");
            std::string missing;
            const YAML::Node target = find(c_.scenario, *steps, missing);
            // A campaign can only replace what the scenario already spells out, so a mistyped path
            // is reported here and does not create an unused key.
            if (!target.IsDefined())
                fail(file_, node, key,
                     "unknown parameter: the scenario has no " + missing + " (for \"" + t.path + "\")");
            // A number may only replace a single value, while a choice may replace a whole map or
            // list.
            if (p.kind != Parameter::Kind::Choice && !target.IsScalar())
                fail(file_, node, key, "\"" + t.path + "\" is not a single value in the scenario");
            p.targets.push_back(t);
        }
    }
};

// splitmix64: a small generator whose stream is fixed by its state alone,
// the same on every platform and standard library.
struct Generator {
    uint64_t state;
    uint64_t next() {
        // The state only ever advances by a constant; the shifts and multiplications scramble a
        // copy. Changing any constant changes each value drawn from an existing seed.
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1) with 53 random bits.
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
};

}  // namespace

Campaign parseCampaign(const std::string& text, const std::filesystem::path& file) {
    const std::string name = file.string();
    // Measured before the YAML parser sees the text; loadCampaign has the same limit on the file,
    // but callers may pass text directly.
    if (text.size() > kMaxCampaignBytes) throw InputError(name, 0, "", "file is too large");
    Campaign c;
    c.file = file;
    const YAML::Node root = yaml::parseDocument(text, name);
    if (!root.IsDefined() || root.IsNull()) throw InputError(name, 0, "", "file is empty");
    yaml::guarded(name, [&] { Parser(name, c).parse(root, file.parent_path()); });
    // The scenario with the first possible run's values must read as a scenario.
    for (int64_t run = 0; run < std::min<int64_t>(c.runs, 100); ++run) {
        // Bounds that follow other parameters can make single draws impossible, so up to 100 runs
        // are tried. The first possible one is checked and ends the loop; only when the last of
        // them fails too is the campaign refused.
        const Draw draw = drawRun(c, run);
        if (!draw.error.empty()) {
            if (run + 1 == std::min<int64_t>(c.runs, 100))
                throw InputError(name, 0, "parameters", "no possible draw in the first runs: " + draw.error);
            continue;
        }
        // The parsed scenario is thrown away; the call is made for the errors it raises, so a bad
        // value shows before any run starts.
        scenario::parseScenario(YAML::Dump(runScenario(c, draw)), c.scenarioName);
        break;
    }
    return c;
}

void setRunsAndSeed(Campaign& campaign, int64_t runs, uint64_t seed) {
    campaign.runs = runs;
    campaign.seed = seed;
    // Starts again from the text fingerprint, so repeated calls do not pile up suffixes. With 1000
    // runs in the file, asking for 500 appends "-500", and asking for 1000 again restores the
    // plain form.
    campaign.fingerprint = campaign.textFingerprint;
    if (runs != campaign.fileRuns) campaign.fingerprint += "-" + std::to_string(runs);
    if (seed != campaign.fileSeed) campaign.fingerprint += "-seed" + std::to_string(seed);
}

std::optional<uint64_t> parseSeed(const std::string& text) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "12x" is refused. A minus sign, a leading space and a
    // number above 2^64-1 fail inside from_chars.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

Campaign loadCampaign(const std::filesystem::path& file) {
    return parseCampaign(readText(file, kMaxCampaignBytes), file);
}

Draw drawRun(const Campaign& campaign, int64_t run) {
    Draw draw;
    draw.run = run;
    // The generator depends only on the seed and the run number, so any shard can draw any run
    // alone and in any order. Using run + 1 keeps run 0 from starting on the bare seed.
    Generator g{campaign.seed ^ (0xD1B54A32D192ED03ull * static_cast<uint64_t>(run + 1))};
    g.next();
    // Numeric values by parameter index. Bounds refer only to lower indices, so the entries they
    // read are already filled.
    std::vector<double> numbers(campaign.parameters.size(), 0.0);
    draw.choiceIndex.assign(campaign.parameters.size(), 0);
    auto resolve = [&](const Bound& b) {
        if (b.parameter < 0) return b.value;
        double v = numbers[static_cast<std::size_t>(b.parameter)];
        // Magnitude first, then sign, then offset: for "-abs(x) + 5" and x = -3 this gives 3, -3
        // and 2.
        if (b.magnitude) v = std::fabs(v);
        return (b.negate ? -v : v) + b.value;
    };
    for (std::size_t i = 0; i < campaign.parameters.size(); ++i) {
        const Parameter& p = campaign.parameters[i];
        // Every kind takes the same draws whatever the bounds, so one
        // parameter's values never shift another's.
        const double u1 = g.uniform();
        // Only the normal distribution uses the second number, but it is drawn for each kind.
        const double u2 = g.uniform();
        const double a = resolve(p.a), b = resolve(p.b);
        double value = 0;
        switch (p.kind) {
            case Parameter::Kind::Uniform:
                // Only the first error is kept, and drawing goes on, so an impossible run still
                // has a value for each parameter to report.
                if (a > b && draw.error.empty()) draw.error = p.name + ": lo " + shown(a) + " is above hi " + shown(b);
                // With bounds 10 and 20, u1 = 0.25 gives 12.5.
                value = a + (b - a) * u1;
                break;
            case Parameter::Kind::LogUniform:
                if (!(a > 0 && b > 0 && a <= b) && draw.error.empty())
                    draw.error = p.name + ": log-uniform needs 0 < lo <= hi, got " + shown(a) + ", " + shown(b);
                // Uniform in the logarithm: bounds 1 and 100 with u1 = 0.5 give 10. With a bound
                // that is not positive the value falls back to a, so no logarithm of zero or less
                // is taken; the error is already set.
                value = a > 0 && b > 0 ? std::exp(std::log(a) + (std::log(b) - std::log(a)) * u1) : a;
                break;
            case Parameter::Kind::Normal:
                if (b < 0 && draw.error.empty()) draw.error = p.name + ": negative standard deviation " + shown(b);
                // Box-Muller transform. u1 can be 0 but not 1, so 1 - u1 stays above 0 and the
                // logarithm is finite. u1 = 0 gives exactly the mean.
                value = a + b * std::sqrt(-2 * std::log(1 - u1)) * std::cos(kTwoPi * u2);
                break;
            case Parameter::Kind::Choice: {
                // Scales u1 to the list: 0.7 with three choices gives 2.1, so index 2. The min
                // keeps the index inside the list.
                const auto index = std::min(p.choices.size() - 1,
                                            static_cast<std::size_t>(u1 * static_cast<double>(p.choices.size())));
                const YAML::Node& choice = p.choices[index];
                // A choice that is a map with a "name" is recorded by that name alone, which keeps
                // the run's values short; runScenario takes the full choice through choiceIndex.
                draw.values[p.name] =
                    choice.IsMap() && choice["name"].IsDefined() ? yamlToJson(choice["name"]) : yamlToJson(choice);
                draw.choiceIndex[i] = index;
                // Leaves the loop pass here, so the numeric store below does not overwrite the
                // recorded choice.
                continue;
            }
        }
        numbers[i] = value;
        draw.values[p.name] = value;
    }
    return draw;
}

YAML::Node runScenario(const Campaign& campaign, const Draw& draw) {
    // A deep copy per run; writing into the campaign's own scenario would carry one run's values
    // into the next.
    YAML::Node doc = YAML::Clone(campaign.scenario);
    for (std::size_t i = 0; i < campaign.parameters.size(); ++i) {
        const Parameter& p = campaign.parameters[i];
        const nlohmann::json& value = draw.values.at(p.name);
        for (const auto& t : p.targets) {
            std::string missing;
            // The node found shares its data with doc, so the assignments below change doc itself.
            // The path is dereferenced without a test because parseTargets has already split it
            // once. Parameters are applied in order, so a later one wins at the same path.
            YAML::Node node = find(doc, *splitPath(t.path), missing);
            if (p.kind == Parameter::Kind::Choice) {
                const YAML::Node& choice = p.choices[draw.choiceIndex[i]];
                // Cloned so that this run's document does not share nodes with the campaign's list
                // of choices.
                node = YAML::Clone(t.key.empty() ? choice : choice[t.key]);
            } else {
                // The drawn value plus the fixed add plus the value of another parameter: a draw
                // of 5 with add 100 and a plus parameter of 20 writes 125. The recorded draw stays
                // 5.
                double number = value.get<double>() + t.add;
                if (t.plus >= 0)
                    number += draw.values.at(campaign.parameters[static_cast<std::size_t>(t.plus)].name).get<double>();
                // Written as the shortest exact text, so the scenario reader gets the same double
                // back.
                node = numberText(number);
            }
        }
    }
    return doc;
}

Slice shardSlice(int64_t runs, int index, int count) {
    // Shard k ends where shard k + 1 begins, so the slices cover each run once. Ten runs in three
    // shards start at 0, 3 and 6 and end at 10, giving 3, 3 and 4 runs. The product is taken in
    // 128 bits because runs * k could overflow 64. The count must not be 0, which parseShard
    // ensures.
    const auto begin = [&](int k) { return static_cast<int64_t>((static_cast<__int128>(runs) * k) / count); };
    return {begin(index - 1), begin(index)};
}

std::pair<int, int> parseShard(const std::string& text) {
    // At most six digits each, so stoi cannot overflow.
    static const std::regex form(R"(([0-9]{1,6})/([0-9]{1,6}))");
    std::smatch m;
    if (!std::regex_match(text, m, form))
        throw InputError("--shard", 0, "", "expected i/n, like 2/8, found \"" + text + "\"");
    const int i = std::stoi(m[1].str()), n = std::stoi(m[2].str());
    // n is tested for 0 here because shardSlice divides by it.
    if (n < 1 || i < 1 || i > n)
        throw InputError("--shard", 0, "", "shard " + text + " does not exist: i counts from 1 to n");
    return {i, n};
}

nlohmann::json yamlToJson(const YAML::Node& node) {
    using nlohmann::json;
    if (node.IsSequence()) {
        json list = json::array();
        for (const auto& item : node) list.push_back(yamlToJson(item));
        return list;
    }
    if (node.IsMap()) {
        json map = json::object();
        // JSON keys are texts, so a YAML key such as 3 becomes "3".
        for (const auto& item : node) map[item.first.as<std::string>()] = yamlToJson(item.second);
        return map;
    }
    // A null or undefined node becomes JSON null.
    if (!node.IsScalar()) return nullptr;
    const std::string& text = node.Scalar();
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // A number only if the whole text is one, so "12 km" stays text. Infinity and NaN stay text
    // too, as JSON has no such numbers. yaml-cpp tags a quoted scalar with "!", so a quoted "007"
    // keeps its zeros.
    if (!text.empty() && error == std::errc() && end == text.data() + text.size() && std::isfinite(number) &&
        node.Tag() != "!")
        return number;
    // Only these exact lower-case spellings become booleans; "yes" or "True" stay text.
    if (text == "true" || text == "false") return text == "true";
    return text;
}

}  // namespace vantor::campaign
