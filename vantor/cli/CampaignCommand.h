// `vantor campaign FILE` and `vantor campaign merge`: options and output of
// dispersion campaigns; the runner lives in vantor/campaign.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace vantor::cli {

struct CampaignArguments {
    std::string file;
    int jobs = 0;          // 0: all cores
    long long runs = 0;    // 0: the file's number of runs
    double passRate = -1;  // < 0: the file's pass rate
    std::string shard;     // "i/n"
    std::string seed;      // empty: the file's seed
    std::string out;
    std::string resume;  // a campaign directory to go on with
    bool noPlots = false;
    bool quiet = false;
    std::vector<std::string> mergeDirs;
    std::string mergeOut;
};

// Adds the subcommand; `merge` is set to its merge subcommand.
CLI::App* addCampaignCommand(CLI::App& app, CampaignArguments& args, CLI::App*& merge);

// Exit status: 0 the campaign's pass rate is met, 1 it is not, 2 bad input,
// 128 + the signal's number when a signal stopped it before its end (130
// for Ctrl-C). Throws InputError for a bad campaign file or option.
int runCampaignCommand(const CampaignArguments& args, bool merging);

}  // namespace vantor::cli
