// The output directory of a campaign or of one shard. One runner at a time
// writes it (a lock that the system drops when the runner ends, however it
// ends). A new campaign starts only in a directory without results, so
// nothing finished is overwritten; going on with one (resume) needs the
// directory to hold the same campaign: same fingerprint (file, runs, seed)
// and same shard.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "campaign/ResultsFile.h"

namespace vantor::campaign {

class CampaignDirectory {
public:
    // Creates the directory, takes its lock and reads what it holds; writes
    // `meta` as campaign.json. Throws InputError.
    CampaignDirectory(std::filesystem::path dir, const nlohmann::json& meta, bool resume);
    ~CampaignDirectory();
    CampaignDirectory(const CampaignDirectory&) = delete;
    CampaignDirectory& operator=(const CampaignDirectory&) = delete;

    const std::filesystem::path& path() const { return dir_; }
    std::filesystem::path resultsFile() const { return dir_ / "results.jsonl"; }
    // The runs recorded before this runner started.
    const ResultLines& recorded() const { return recorded_; }

    // Appends a dated line to runner.log; a log that cannot be written is
    // not worth stopping a campaign for.
    void log(const std::string& line) const;

private:
    std::filesystem::path dir_;
    int lockFd_ = -1;
    ResultLines recorded_;
};

// campaign.json of a directory; null when there is none. Throws InputError
// when it is there but not readable JSON.
nlohmann::json readCampaignMeta(const std::filesystem::path& dir);

}  // namespace vantor::campaign
