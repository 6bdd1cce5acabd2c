// Summaries of result lines, and merging shards.
#include "campaign/CampaignSummary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include "InputError.h"
#include "campaign/AtomicFile.h"
#include "campaign/ResultsFile.h"

namespace vantor::campaign {

namespace {

using nlohmann::json;

// Linear interpolation between order statistics (the common "type 7" rule).
double percentile(const std::vector<double>& sorted, double p) {
    // Also guards the next line, where size() - 1 would wrap around for an empty vector.
    if (sorted.empty()) return NAN;
    // The input must be sorted ascending. For 10, 20, 30, 40 and p = 95, `at` is 0.95 * 3 = 2.85,
    // so the result lies between 30 and 40: 30 + 10 * 0.85 = 38.5.
    const double at = p / 100 * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(at));
    // Keeps the upper neighbour inside the vector when `at` is the last position, as for p = 100
    // or a single value; both neighbours are then the same element.
    const std::size_t above = std::min(sorted.size() - 1, below + 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (at - static_cast<double>(below));
}

std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

json readJson(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw InputError(file.string(), 0, "", "cannot read the file");
    try {
        return json::parse(in);
    } catch (const json::exception& error) {
        throw InputError(file.string(), 0, "", std::string("not valid JSON: ") + error.what());
    }
}

}  // namespace

// Replaces each bracketed part, so texts that differ only in the numbers inside share one key:
// "altitude in [100, 200] m" becomes "altitude in [..] m". Failures are grouped and expectation
// figures are named by this form.
std::string genericText(const std::string& text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('[', i);
        const std::size_t close = open == std::string::npos ? std::string::npos : text.find(']', open);
        // True when no bracket opens any more and also when one opens without closing; the rest is
        // then kept as it stands.
        if (close == std::string::npos) {
            out += text.substr(i);
            break;
        }
        out += text.substr(i, open - i) + "[..]";
        // Goes on after the first closing bracket, so nesting is not followed: "a [1 [2] 3]" gives
        // "a [..] 3]".
        i = close + 1;
    }
    return out;
}

// Collects the numbers of one result line under the names used in the percentile table. Fields
// that are absent or null are left out, so a figure may cover fewer runs than the summary. Two
// expectations with the same generic text share a name, and such a run then adds two values.
std::vector<std::pair<std::string, double>> lineFigures(const json& line) {
    std::vector<std::pair<std::string, double>> figures;
    auto add = [&](const std::string& name, const json& value) {
        if (value.is_number()) figures.emplace_back(name, value.get<double>());
    };
    if (line.contains("delta_v")) add("delta_v", line["delta_v"]);
    if (line.contains("sim_time")) add("sim_time", line["sim_time"]);
    if (line.contains("touchdown") && line["touchdown"].is_object()) {
        const json& t = line["touchdown"];
        for (const char* key : {"vertical_speed", "horizontal_speed", "pad_distance", "tilt"})
            if (t.contains(key)) add(std::string("touchdown.") + key, t[key]);
    }
    if (line.contains("expectations"))
        for (const auto& e : line["expectations"])
            if (e.contains("value")) add("expect: " + genericText(e.value("text", "")), e["value"]);
    return figures;
}

// Works from the metadata and the lines alone, so a single shard, a resumed campaign and a merge
// are summarized in the same way. The lines are expected in run order, which makes the example
// runs of a failure the lowest-numbered ones.
json summarize(const json& meta, const std::vector<json>& lines) {
    int64_t passed = 0;
    std::map<std::string, std::vector<int64_t>> failures;
    std::map<std::string, std::vector<double>> figures;
    std::map<std::string, int64_t> statuses;
    for (const auto& line : lines) {
        if (line.value("passed", false)) ++passed;
        ++statuses[line.value("status", "unknown")];
        if (line.contains("failure") && line["failure"].is_string())
            failures[line["failure"].get<std::string>()].push_back(line["run"].get<int64_t>());
        for (const auto& [name, value] : lineFigures(line))
            if (std::isfinite(value)) figures[name].push_back(value);
    }
    json summary;
    summary["title"] = meta.value("title", "");
    summary["fingerprint"] = meta.value("fingerprint", "");
    summary["seed"] = meta.contains("seed") ? meta["seed"] : json(nullptr);
    summary["runs_in_campaign"] = meta.value("runs", 0);
    summary["runs"] = static_cast<int64_t>(lines.size());
    // Runs of the slice (or, merged, of the shards) not recorded yet: a
    // campaign stopped part way, or shards missing from a merge.
    const auto slice = meta.value("end", meta.value("runs", int64_t{0})) - meta.value("first", int64_t{0});
    // With first 100, end 200 and 80 lines, 20 runs are missing. The limit at 0 keeps a surplus of
    // lines from giving a negative number.
    summary["missing"] = std::max<int64_t>(0, slice - static_cast<int64_t>(lines.size()));
    summary["passed"] = passed;
    // Measured against the recorded runs, not the whole slice: 60 passed of 80 recorded gives 0.75
    // even if 20 are missing. With no lines the rate is 0, which avoids dividing by zero.
    summary["success_rate"] = lines.empty() ? 0.0 : static_cast<double>(passed) / static_cast<double>(lines.size());
    summary["pass_rate_required"] = meta.value("pass_rate", 1.0);
    summary["statuses"] = statuses;
    std::vector<std::pair<std::string, std::vector<int64_t>>> grouped(failures.begin(), failures.end());
    // The map delivers the failures in alphabetical order, and the stable sort keeps that order
    // among equal counts, so the same lines give the same list.
    std::stable_sort(grouped.begin(), grouped.end(),
                     [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
    json failureList = json::array();
    for (const auto& [kind, runs] : grouped) {
        // At most ten run numbers are listed for each kind; `count` holds the full number.
        const std::vector<int64_t> examples(runs.begin(),
                                            runs.begin() + static_cast<long>(std::min<std::size_t>(runs.size(), 10)));
        failureList.push_back({{"kind", kind}, {"count", runs.size()}, {"runs", examples}});
    }
    summary["failures"] = failureList;
    json percentiles = json::object();
    for (auto& [name, values] : figures) {
        // The percentiles as well as front() and back() rely on this order. A figure enters the
        // map only together with a finite value, so no vector here is empty, and no NaN can upset
        // the sort.
        std::sort(values.begin(), values.end());
        double sum = 0;
        for (double v : values) sum += v;
        percentiles[name] = {{"n", values.size()},
                             {"min", values.front()},
                             {"p5", percentile(values, 5)},
                             {"p50", percentile(values, 50)},
                             {"p95", percentile(values, 95)},
                             {"p99", percentile(values, 99)},
                             {"max", values.back()},
                             {"mean", sum / static_cast<double>(values.size())}};
    }
    summary["percentiles"] = percentiles;
    return summary;
}

// Formats a summary made by summarize. `failures` and `percentiles` are read directly and must be
// present, while `stopped` and `timing` are optional because only runCampaign adds them.
std::string summaryText(const json& s) {
    std::string text = s.value("title", "") + "\n";
    const auto runs = s.value("runs", int64_t{0});
    text += "  " + std::to_string(s.value("passed", int64_t{0})) + " of " + std::to_string(runs) + " runs passed (" +
            fixed(100 * s.value("success_rate", 0.0), 1) + " %)";
    if (s.value("runs_in_campaign", int64_t{0}) != runs)
        text += ", " + std::to_string(s.value("runs_in_campaign", int64_t{0})) + " in the whole campaign";
    const int64_t declined = s.contains("statuses") ? s["statuses"].value("declined", int64_t{0}) : 0;
    if (declined > 0) text += "; " + std::to_string(declined) + " declined on the page";
    text += "\n";
    if (const auto missing = s.value("missing", int64_t{0}); missing > 0)
        text += "  " + std::to_string(missing) + " runs not flown yet" +
                (s.contains("stopped") ? " (stopped by " + s.value("stopped", "") + ")" : "") + "\n";
    if (!s["failures"].empty()) text += "  failures by kind:\n";
    for (const auto& f : s["failures"]) {
        std::string examples;
        for (const auto& r : f["runs"]) examples += (examples.empty() ? "" : " ") + std::to_string(r.get<int64_t>());
        // The dots show that more runs failed this way than are listed: a count of 12 prints ten
        // numbers and then " ...".
        text += "    " + std::to_string(f["count"].get<int64_t>()) + "  " + f["kind"].get<std::string>() + "  (runs " +
                examples + (f["count"].get<std::size_t>() > f["runs"].size() ? " ..." : "") + ")\n";
    }
    if (!s["percentiles"].empty()) {
        char header[200];
        std::snprintf(header, sizeof header, "  %-44s %6s %11s %11s %11s %11s %11s\n", "figure", "n", "min", "p5",
                      "p50", "p95", "max");
        text += header;
    }
    for (const auto& [name, p] : s["percentiles"].items()) {
        char row[400];
        // The name is both padded and cut to 44 characters, so a long expectation text cannot push
        // the columns out of line with the header. The mean and p99 appear only in summary.json.
        std::snprintf(row, sizeof row, "  %-44.44s %6lld %11.4g %11.4g %11.4g %11.4g %11.4g\n", name.c_str(),
                      static_cast<long long>(p["n"].get<int64_t>()), p["min"].get<double>(), p["p5"].get<double>(),
                      p["p50"].get<double>(), p["p95"].get<double>(), p["max"].get<double>());
        text += row;
    }
    if (s.contains("timing")) {
        const auto& t = s["timing"];
        text += "  wall " + fixed(t.value("campaign_wall_s", 0.0), 1) + " s at -j " +
                std::to_string(t.value("jobs", 1)) + ", runs " + fixed(t.value("runs_wall_s", 0.0), 1) + " s summed\n";
    }
    return text;
}

void writeSummary(const std::filesystem::path& outDir, const json& summary) {
    writeFileAtomically(outDir / "summary.json", summary.dump(1) + "\n");
    writeFileAtomically(outDir / "summary.txt", summaryText(summary));
}

// Reads and checks the shards before creating or writing anything, so a refused merge leaves the
// output directory as it was. The first shard's metadata is the reference for the others and the
// basis of the merged campaign.json.
json mergeShards(const std::filesystem::path& outDir, const std::vector<std::filesystem::path>& shards) {
    if (shards.empty()) throw InputError("merge", 0, "", "name the shard directories to merge");
    json meta;
    std::map<int64_t, json> lines;
    for (const auto& dir : shards) {
        const json m = readJson(dir / "campaign.json");
        if (meta.is_null()) {
            meta = m;
        } else if (m.value("seed", json()) != meta.value("seed", json())) {
            throw InputError(dir.string(), 0, "",
                             "a shard of seed " + m.value("seed", json()).dump() + ", the others are of seed " +
                                 meta.value("seed", json()).dump() + ": shards of two seeds are two campaigns");
        } else if (m.value("fingerprint", "") != meta.value("fingerprint", "")) {
            throw InputError(dir.string(), 0, "", "a shard of another campaign (or of a changed campaign file)");
        }
        const ResultLines shard = readResults(dir / "results.jsonl");
        for (const auto& [run, line] : shard.byRun) {
            // Within one shard the run numbers are unique keys of a map, so a repeat means
            // overlapping shards or the same directory named twice.
            if (lines.count(run))
                throw InputError(dir.string(), 0, "", "run " + std::to_string(run) + " is in two shards");
            lines[run] = line;
        }
    }
    std::error_code error;
    std::filesystem::create_directories(outDir, error);
    if (error) throw InputError(outDir.string(), 0, "--out", "cannot create the directory: " + error.message());
    meta["shard"] = {1, 1};
    // The range is widened from the first shard's slice to the whole campaign, so shards left out
    // of the merge count as missing: with 300 runs and two full shards of 100 each, summarize
    // reports 100.
    meta["first"] = 0;
    meta["end"] = meta.value("runs", int64_t{0});
    meta["merged_from"] = static_cast<int64_t>(shards.size());
    writeFileAtomically(outDir / "campaign.json", meta.dump(1) + "\n");
    std::vector<json> ordered;
    ordered.reserve(lines.size());
    for (auto& [run, line] : lines) ordered.push_back(std::move(line));
    writeResultsInOrder(outDir / "results.jsonl", ordered);
    json summary = summarize(meta, ordered);
    writeSummary(outDir, summary);
    return summary;
}

}  // namespace vantor::campaign
