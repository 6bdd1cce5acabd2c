// Running a campaign: each run of the slice is written out as a scenario
// and flown by a separate `vantor run` process (the modules hold
// process-wide state, so one run per process), up to `jobs` at a time. The
// results go to the output directory:
//
//   campaign.json   what was run: title, fingerprint, seed, runs, shard, parameters
//   runs/NNNNNN/    each run's scenario.yaml, report.json and log.txt
//   results.jsonl   one line per run, in run order
//   summary.json    success rate, failures by kind, percentiles; summary.txt the same as text
//   plots/          histograms and figure-against-parameter plots (when the plotter is there)
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "campaign/Campaign.h"

namespace vantor::campaign {

struct RunnerProgress {
    int64_t done = 0;
    int64_t total = 0;
    int64_t passed = 0;
    double elapsedS = 0;
};

struct RunnerOptions {
    std::filesystem::path outDir;
    int jobs = 1;
    int shardIndex = 1;  // 1-based
    int shardCount = 1;
    std::filesystem::path vantorExe;  // the binary that flies a run
    std::function<void(const RunnerProgress&)> onProgress;
    std::function<void(const std::string&)> onMessage;
};

struct Timing {
    double campaignWallS = 0;  // from the first spawn to the last result
    double runsWallS = 0;      // sum over the runs of spawn to exit
};

// Runs the campaign's slice and writes the output directory. Throws
// InputError when the directory cannot be written.
nlohmann::json runCampaign(const Campaign& campaign, const RunnerOptions& options, Timing& timing);

// The result line of one run from its exit, its report (null when none)
// and the first line of its log.
struct RunExit {
    int exitCode = -1;  // -1 when ended by a signal
    int signal = 0;
    bool timedOut = false;
};
nlohmann::json resultLine(const Draw& draw, const RunExit& exit, const nlohmann::json& report,
                          const std::string& logLine, const std::vector<std::string>& declines = {});

// campaign.json of a campaign's slice.
nlohmann::json campaignMeta(const Campaign& campaign, int shardIndex, int shardCount);

}  // namespace vantor::campaign
