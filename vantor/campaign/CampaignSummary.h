// What a campaign's result lines add up to: the success rate, the failures
// grouped by kind, percentiles of the main figures; and joining the results
// of shards into the campaign's.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vantor::campaign {

// An expectation's text without its numeric range ("apoapsis altitude in
// [97000, 103000] m" becomes "... in [..] m"), so runs whose ranges follow a
// varied parameter group together.
std::string genericText(const std::string& text);

// Figures of a result line that the summary and the plots take: delta-v,
// sim time, the touchdown's figures and each expectation's measured value.
std::vector<std::pair<std::string, double>> lineFigures(const nlohmann::json& line);

nlohmann::json summarize(const nlohmann::json& meta, const std::vector<nlohmann::json>& lines);
std::string summaryText(const nlohmann::json& summary);

void writeSummary(const std::filesystem::path& outDir, const nlohmann::json& summary);

// Joins shard directories into outDir: same campaign (fingerprint, and so
// the same seed), no run twice. Throws InputError otherwise. Gives the
// summary; runs missing from the shards (a shard left out or stopped part
// way) are counted in its "missing".
nlohmann::json mergeShards(const std::filesystem::path& outDir, const std::vector<std::filesystem::path>& shards);

}  // namespace vantor::campaign
