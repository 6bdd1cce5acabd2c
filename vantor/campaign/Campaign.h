// A dispersion campaign: a scenario, the parameters varied in it with their
// distributions, the number of runs and a seed. Each run is the scenario
// with that run's values written into it; its `expect:` list is the run's
// verdict.
//
// A run's values depend only on the seed and the run's index, never on how
// many runs go in parallel or how the campaign is split into shards.
#pragma once

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vantor::campaign {

// A bound of a distribution: a number, or an earlier parameter's value
// ("lat"), its negation ("-lat") or its magnitude ("abs(lat)"), with a
// constant added ("-alt + 20e3").
struct Bound {
    double value = 0;    // the number, or the constant added to the parameter's value
    int parameter = -1;  // index of the earlier parameter; -1: the number
    bool negate = false;
    bool magnitude = false;
};

// Where a value goes in the scenario document: a key path such as
// "vessels.0.over_base.alt" (or "vessels[0].over_base.alt"). A number may have a constant and an earlier
// parameter's value added; of a choice among maps, one key's value may be
// taken.
struct Target {
    std::string path;
    double add = 0;
    int plus = -1;    // index of the earlier parameter added; -1: none
    std::string key;  // of a map choice; empty: the whole value
};

struct Parameter {
    enum class Kind { Uniform, LogUniform, Normal, Choice };
    std::string name;
    Kind kind = Kind::Uniform;
    Bound a, b;  // lo/hi, or mean/standard deviation
    std::vector<YAML::Node> choices;
    std::vector<Target> targets;
    int line = 0;
};

struct Campaign {
    std::filesystem::path file;
    std::string title;
    YAML::Node scenario;       // the scenario document
    std::string scenarioName;  // its file, or "<file> (inline scenario)"
    std::vector<Parameter> parameters;
    int64_t runs = 0;
    uint64_t seed = 0;
    double timeoutS = 900;  // wall time of one run before it is stopped
    double passRate = 1.0;  // fraction of runs that must pass for exit 0
    // Texts with which a program declines a start on its page: a run that
    // fails without a crash and ends showing one counts as declined.
    std::vector<std::string> declines;
    // Tells one campaign from another: a hash of the campaign and scenario
    // text, with the number of runs and the seed appended where they differ
    // from the file's.
    std::string fingerprint;
    std::string textFingerprint;  // the hash alone
    int64_t fileRuns = 0;         // runs and seed as the file gives them
    uint64_t fileSeed = 0;
};

// Flies `runs` runs with `seed` instead of the file's figures (a cut of the
// campaign, or the same campaign with another seed) and sets the
// fingerprint to match.
void setRunsAndSeed(Campaign& campaign, int64_t runs, uint64_t seed);

// A seed as text: a whole number 0 ... 2^64-1; nothing when it is not one.
std::optional<uint64_t> parseSeed(const std::string& text);

// Files larger than this are refused.
inline constexpr std::uintmax_t kMaxCampaignBytes = std::uintmax_t{4} * 1024 * 1024;
inline constexpr int64_t kMaxRuns = 10'000'000;

// Reads and checks a campaign file: every parameter's paths exist in the
// scenario, every distribution is possible, and the scenario with the first
// run's values is a valid scenario. Throws InputError naming file, line and key.
Campaign loadCampaign(const std::filesystem::path& file);
Campaign parseCampaign(const std::string& text, const std::filesystem::path& file);

// One run's drawn values.
struct Draw {
    int64_t run = 0;
    // Parameter name -> value; a choice among maps that have a `name` key
    // is recorded by that name.
    nlohmann::json values = nlohmann::json::object();
    std::vector<std::size_t> choiceIndex;  // per parameter; 0 for numbers
    std::string error;                     // a bound that came out impossible (lo > hi ...); empty when none
};

Draw drawRun(const Campaign& campaign, int64_t run);

// The scenario document of a run: the campaign's scenario with the drawn
// values written at their targets.
YAML::Node runScenario(const Campaign& campaign, const Draw& draw);

// Run indices of shard `index` (1-based) of `count`: contiguous, disjoint,
// together all runs.
struct Slice {
    int64_t first = 0;
    int64_t end = 0;  // one past the last
};
Slice shardSlice(int64_t runs, int index, int count);

// "i/n" with 1 <= i <= n; throws InputError otherwise.
std::pair<int, int> parseShard(const std::string& text);

// YAML value as JSON (numbers stay numbers, maps and lists keep their shape).
nlohmann::json yamlToJson(const YAML::Node& node);

}  // namespace vantor::campaign
