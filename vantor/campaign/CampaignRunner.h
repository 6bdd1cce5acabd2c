// Running a campaign: each run of the slice is written out as a scenario
// and flown by a separate `vantor run` process (the modules hold
// process-wide state, so one run per process), up to `jobs` at a time. The
// results go to the output directory:
//
//   campaign.json   what was run: title, fingerprint, seed, runs, shard, parameters
//   runs/NNNNNN/    each run's scenario.yaml, report.json and log.txt
//   results.jsonl   one line per run, appended as each run ends (ResultsFile.h)
//   summary.json    success rate, failures by kind, percentiles; summary.txt the same as text
//   runner.log      one line each time the campaign starts, goes on or stops
//   plots/, report.html   drawn by the plotting script when the campaign is complete
//
// A campaign stopped by a signal, or killed, goes on with `resume`: the
// runs recorded in results.jsonl are kept and only the others are flown,
// which gives the same results as a campaign never stopped.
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
    int64_t done = 0;  // runs recorded, from earlier sessions too
    int64_t total = 0;
    int64_t passed = 0;
    int64_t declined = 0;
    int64_t flownNow = 0;  // runs this session flew
    double elapsedS = 0;   // of this session
};

struct RunnerOptions {
    std::filesystem::path outDir;
    int jobs = 1;
    int shardIndex = 1;  // 1-based
    int shardCount = 1;
    bool resume = false;              // go on with the campaign in outDir
    std::filesystem::path vantorExe;  // the binary that flies a run
    // Polled between runs: a signal number asks the runner to stop the
    // runs in flight, keep what is recorded and return; 0 goes on.
    std::function<int()> stopRequested;
    std::function<void(const RunnerProgress&)> onProgress;
    std::function<void(const std::string&)> onMessage;
};

struct Timing {
    double campaignWallS = 0;  // from the first spawn to the last result, this session
    double runsWallS = 0;      // sum over the runs of spawn to exit, this session
};

// Runs the missing runs of the campaign's slice and writes the output
// directory. The summary holds "missing" (runs of the slice not recorded)
// and, when a signal stopped the campaign, "stopped" (the signal's name).
// Throws InputError when the directory cannot be written, holds another
// campaign, or holds results and `resume` is not set.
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
