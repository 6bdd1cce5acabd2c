// The world of `vantor serve`: a scenario run in real time on its own thread.
//
// The thread owns everything the modules touch (world, modules, displays,
// dialogs); nothing else calls into them. Pages reach it in two ways only:
// - commands go into a queue and are applied in arrival order at the next
//   step boundary, each answered through its callback (on the world thread);
// - after steps and commands the thread publishes an immutable snapshot
//   (state as JSON, a PNG per open display, the plot history) that the
//   server hands out without ever waiting for the world.
//
// Pacing: one host step (base step x warp of sim time) per base step of
// wall time, so sim time runs at real time x warp. A world that cannot keep
// up falls behind instead of piling up steps.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "scenario/PilotAction.h"
#include "scenario/Scenario.h"

namespace vantor::serve {

using scenario::PilotAction;

struct CommandReply {
    bool ok = true;
    std::string message;  // why it was refused, or a note (a key the display did not use)
};

struct Snapshot {
    uint64_t version = 0;
    std::string stateJson;  // see Cockpit.cpp for the fields
    // Per slot name ("left", "right", "2" ...); shared with later snapshots.
    std::map<std::string, std::shared_ptr<const std::string>> pngs;
};

struct CockpitOptions {
    std::filesystem::path savePath;                   // empty: nothing saved at the end
    std::optional<std::filesystem::path> modulesDir;  // default: modulesDirectory()
    bool runScript = true;         // apply the scenario's timed actions (and save what is left of them)
    double stateEveryWallS = 0.2;  // state published at least this often
    double pngEveryWallS = 0.1;    // a display re-encoded at most this often, except after input
    std::function<void(const std::string&)> onMessage;  // notes of the run, one line each
};

// Where commands go; the server and the tests talk to this.
class CommandSink {
public:
    virtual ~CommandSink() = default;
    // Queues the command; done is called once it was applied or refused.
    virtual void submit(PilotAction action, std::function<void(CommandReply)> done) = 0;
    virtual std::shared_ptr<const Snapshot> snapshot() const = 0;
    // The plot samples so far as a JSON array of [t, alt, vs, hs, propellant, dv_left].
    virtual std::string historyJson() const = 0;
};

class Cockpit : public CommandSink {
public:
    Cockpit(scenario::Scenario scenario, CockpitOptions options);
    ~Cockpit() override;  // stops the thread
    Cockpit(const Cockpit&) = delete;
    Cockpit& operator=(const Cockpit&) = delete;

    // Starts the world thread and waits until the scenario is set up. Throws
    // what set-up threw (InputError for a bad scenario).
    void start();
    // Ends the run: the world thread saves (when asked), tears down and ends.
    // Throws what the save threw.
    void stop();

    void submit(PilotAction action, std::function<void(CommandReply)> done) override;
    std::shared_ptr<const Snapshot> snapshot() const override;
    std::string historyJson() const override;
    // Called on the world thread after each new snapshot.
    void setOnPublish(std::function<void()> onPublish);

    static constexpr std::size_t kMaxQueued = 1000;

private:
    struct Pending {
        PilotAction action;
        std::function<void(CommandReply)> done;
    };
    class Run;  // what lives on the world thread

    void threadMain();

    scenario::Scenario scenario_;
    CockpitOptions options_;
    std::thread thread_;
    std::promise<void> started_;
    std::exception_ptr stopError_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Pending> queue_;
    bool stopping_ = false;
    std::shared_ptr<const Snapshot> snapshot_;
    std::mutex publishMutex_;  // held while onPublish_ runs, so that clearing it waits for a call in flight
    std::function<void()> onPublish_;
    std::vector<std::array<double, 6>> history_;  // plot samples, guarded by mutex_

    friend class Run;
};

}  // namespace vantor::serve
