/*
 * Claims a results directory for one process and decides whether the results in it may be
 * continued. The constructor takes a file lock first, then reads the recorded results, compares
 * the stored description with the new one and writes the new one last, so a refused directory
 * keeps its description. The lock is held until the destructor closes its descriptor.
 */
#include "campaign/CampaignDirectory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>

#include "InputError.h"
#include "campaign/AtomicFile.h"

namespace vantor::campaign {

using nlohmann::json;

namespace {

// A description without a two-element shard array counts as the whole campaign, "1/1", so it
// matches one that states [1,1]; [2,8] gives "2/8".
std::string shardText(const json& meta) {
    const json& shard = meta.contains("shard") ? meta["shard"] : json(nullptr);
    if (!shard.is_array() || shard.size() != 2) return "1/1";
    return shard[0].dump() + "/" + shard[1].dump();
}

// A directory that holds results may only be gone on with, and only by the
// campaign that wrote them.
void checkExisting(const std::filesystem::path& dir, const json& existing, const json& meta, bool resume,
                   bool haveResults) {
    const std::string name = dir.string();
    if (!resume) {
        if (haveResults)
            throw InputError(name, 0, "--out",
                             "holds the results of a campaign already; go on with it with --resume " + name +
                                 ", or choose another directory");
        return;
    }
    // Null means no description was found. Without results either, --resume simply starts afresh.
    if (existing.is_null()) {
        if (haveResults) throw InputError(name, 0, "--resume", "holds results.jsonl but no campaign.json");
        return;
    }
    // Compared before the fingerprint so that a different seed is reported with both values.
    if (existing.value("seed", json()) != meta.value("seed", json()))
        throw InputError(name, 0, "--resume",
                         "holds the campaign with seed " + existing.value("seed", json()).dump() + ", not seed " +
                             meta.value("seed", json()).dump());
    if (existing.value("fingerprint", "") != meta.value("fingerprint", ""))
        throw InputError(name, 0, "--resume",
                         "holds another campaign (or one whose file, runs or seed changed): fingerprint " +
                             existing.value("fingerprint", "") + ", this one " + meta.value("fingerprint", ""));
    if (shardText(existing) != shardText(meta))
        throw InputError(name, 0, "--resume",
                         "holds shard " + shardText(existing) + " of the campaign, not shard " + shardText(meta));
}

}  // namespace

json readCampaignMeta(const std::filesystem::path& dir) {
    const std::filesystem::path file = dir / "campaign.json";
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return nullptr;
    std::ifstream in(file);
    if (!in) throw InputError(file.string(), 0, "", "cannot read the file");
    try {
        json meta = json::parse(in);
        if (!meta.is_object()) throw InputError(file.string(), 0, "", "not a campaign's description");
        return meta;
    } catch (const json::exception& e) {
        throw InputError(file.string(), 0, "", std::string("not valid JSON: ") + e.what());
    }
}

CampaignDirectory::CampaignDirectory(std::filesystem::path dir, const json& meta, bool resume) : dir_(std::move(dir)) {
    std::error_code error;
    std::filesystem::create_directories(dir_ / "runs", error);
    if (error) throw InputError(dir_.string(), 0, "--out", "cannot create the directory: " + error.message());
    const std::string lockFile = (dir_ / "campaign.lock").string();
    // O_CLOEXEC keeps the descriptor out of executed programs, which could otherwise hold the lock
    // after this process ends.
    lockFd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd_ < 0) throw InputError(lockFile, 0, "", std::string("cannot open the lock: ") + std::strerror(errno));
    // LOCK_NB fails at once instead of waiting. The kernel drops the lock when the descriptor's
    // last copy closes, even after a crash, so a leftover campaign.lock file blocks nobody.
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd_);
        throw InputError(dir_.string(), 0, "", "another campaign is writing to this directory");
    }
    // A constructor that throws never gets its destructor run, so the descriptor has to be closed
    // here.
    try {
        recorded_ = readResults(resultsFile());
        // A partial line that was dropped still counts as results: a file holding nothing else is
        // refused without --resume.
        const bool haveResults = !recorded_.byRun.empty() || recorded_.droppedPartialLine;
        checkExisting(dir_, readCampaignMeta(dir_), meta, resume, haveResults);
        if (!resume) recorded_ = ResultLines{};
        writeFileAtomically(dir_ / "campaign.json", meta.dump(1) + "\n");
    } catch (...) {
        ::close(lockFd_);
        throw;
    }
}

CampaignDirectory::~CampaignDirectory() {
    if (lockFd_ >= 0) ::close(lockFd_);
}

void CampaignDirectory::log(const std::string& line) const {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    // The temporary stream opens in append mode and closes at the end of the statement, so each
    // line is handed to the system before log returns.
    std::ofstream(dir_ / "runner.log", std::ios::app) << stamp << " " << line << "\n";
}

}  // namespace vantor::campaign
