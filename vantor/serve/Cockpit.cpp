// The world thread of `vantor serve`. Set-up, focus changes and tear-down
// are the Session's (scenario/Session.h), as for `vantor run`; the loop:
//
//   each host step (not while paused)
//             commands      queued actions, in arrival order (applyPilotAction)
//             script        the scenario's actions due at this sim time (unless --no-script)
//             host step     Session::step: held buttons, pre-step, physics, time-step, displays
//             snapshot      when a display redrew, input came or the state is due
//   while paused: commands and snapshots only
//   at the end: the saved scenario (--save), then the Session tears down
#include "serve/Cockpit.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "Cp1252.h"
#include "RunError.h"
#include "World.h"
#include "display/DisplayState.h"
#include "display/PanelRenderer.h"
#include "scenario/PassWatch.h"
#include "scenario/Runner.h"
#include "scenario/Session.h"
#include "serve/ActionJson.h"
#include "serve/FlightData.h"

namespace vantor::serve {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxLog = 500;        // event log lines kept
constexpr std::size_t kMaxSamples = 20000;  // plot samples kept (oldest dropped)
constexpr double kSampleEveryWallS = 0.5;   // plot sample interval at any warp
constexpr double kMaxLagS = 0.25;           // wall time the world may fall behind before it stops catching up
// After input, redraws within this wall time answer it: they go out at once
// instead of at the picture interval (a key redraws its display on the next step).
constexpr double kAnswerInputWallS = 0.25;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One entry of the event log. The time is sim time, or 0 for entries made while the session is
// still being set up.
struct LogLine {
    double t = 0;
    std::string kind;  // touchdown, crash, docking, verdict, note
    std::string text;
    bool good = true;
};

// The last PNG of a display and what it showed.
struct EncodedDisplay {
    // Compared only, never followed: a different pointer in the same slot means that another
    // display has taken the slot. The defaults, null and -1, make a new slot count as changed, so
    // it gets its first picture.
    const void* mfd = nullptr;
    int refreshCount = -1;
    uint64_t version = 0;
    // Shared with the published snapshots, so an unchanged picture goes into the next snapshot
    // without copying its bytes.
    std::shared_ptr<const std::string> png;
    Clock::time_point encodedAt{};
};

// Formats with a fixed number of decimals, so 1.256 with 2 decimals gives "1.26". snprintf cuts
// the text to the buffer if a value is too long for it.
std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

}  // namespace

// Holds the session, the log and the encoded pictures, and is built, used and destroyed on the
// world thread by threadMain. Its own members therefore need no lock; what it shares with other
// threads (queue, stop flag, snapshot, plot history) lives in the Cockpit under mutex_. The
// constructor publishes a first snapshot, then loop() takes commands, steps, samples and publishes
// until the stop, and save() must come before destruction because it reads the world.
class Cockpit::Run {
public:
    explicit Run(Cockpit& owner)
        : c_(owner), s_(owner.scenario_), session_(s_, sessionOptions(owner, *this)), world_(session_.world()) {
        // From here world_ is bound, so addLog may ask it for the time. This has to come before
        // logDockings, whose entries should carry the scenario's sim time.
        ready_ = true;
        logDockings();
        publish(true);
    }
    // The session's message callback holds a reference to this object, so a copy would leave
    // messages going to the original.
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Runs until the cockpit stops.
    void loop() {
        auto next = Clock::now();
        auto lastState = Clock::now();
        // An hour back, so that the first pass takes a plot sample at once.
        auto lastSample = Clock::now() - std::chrono::hours(1);
        auto answerUntil = Clock::now();
        for (;;) {
            std::deque<Pending> pending;
            {
                // Held only for the wait and the swap below. Commands are applied after it is
                // released, so submit() and snapshot() do not wait for a step.
                std::unique_lock lock(c_.mutex_);
                // Sleep until the next step is due (or, paused, until the state is due),
                // waking early for commands and for the stop.
                const auto until = paused()
                                       ? lastState + std::chrono::duration_cast<Clock::duration>(
                                                         std::chrono::duration<double>(c_.options_.stateEveryWallS))
                                       : next;
                c_.wake_.wait_until(lock, until, [&] { return c_.stopping_ || !c_.queue_.empty(); });
                // The stop is looked at before the queue: commands still waiting are not applied
                // but left for threadMain to refuse.
                if (c_.stopping_) return;
                pending.swap(c_.queue_);
            }
            bool input = !pending.empty();
            for (auto& p : pending) {
                // Runs even while paused, which is how a command to resume gets through. The reply
                // goes out with mutex_ free, so a callback may submit again.
                const display::ActionResult result = scenario::applyPilotAction(session_, p.action);
                if (p.done) p.done({result.ok, result.message});
            }
            const auto now = Clock::now();
            if (!paused() && now >= next) {
                step();
                // The due time moves on by one base step from the last due time, not from now, so
                // small delays are made up by the next steps and do not add up.
                next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(world_.baseStep()));
                // With a base step of 0.02 s and a step due at 10.00 but reached at 10.20, next is
                // 10.02, a lag of 0.18 s, and steps run back to back to catch up. Reached at 10.30
                // the lag is 0.28 s, over the limit, so next becomes 10.30 and the lost time is
                // given up.
                if (seconds(now - next) > kMaxLagS) next = now;
            }
            // Keeps the due time current during a pause; otherwise the pause itself would count as
            // lag when the world resumes.
            if (paused()) next = Clock::now();
            if (seconds(now - lastSample) >= kSampleEveryWallS) {
                sample();
                lastSample = now;
            }
            // A redrawn display is shown as soon as its picture may be encoded
            // again (at high warp displays redraw on every step), or at once
            // when it answers input.
            if (input)
                answerUntil =
                    now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kAnswerInputWallS));
            // Asked after the step, so that a redraw made by this step is seen in the same pass.
            const bool redrawn = anyRedrawn();
            // Input at 5.00 sets answerUntil to 5.25: a redraw at 5.02 is published at once, one
            // at 5.30 waits for the picture interval. Input is itself published at once, whether
            // or not a display redrew.
            const bool answer = input || (redrawn && now < answerUntil);
            const double every = redrawn ? c_.options_.pngEveryWallS : c_.options_.stateEveryWallS;
            if (answer || seconds(now - lastState) >= every) {
                publish(answer);
                lastState = now;
            }
        }
    }

    // The state now as a scenario (--save); without the script when it did not run.
    void save() {
        if (c_.options_.savePath.empty()) return;
        // The script position the save starts from. When the script was not run, its full length
        // is passed, so no entry counts as still to come.
        const std::size_t next = c_.options_.runScript ? session_.nextAction() : s_.script.size();
        scenario::saveScenario(s_, world_, next, c_.options_.savePath);
    }

private:
    Cockpit& c_;
    const scenario::Scenario& s_;
    // Declared, like ready_, before session_: setting up the session can already send messages,
    // and note() writes them here. Members are initialised in the order they are declared.
    std::deque<LogLine> log_;
    bool ready_ = false;  // the session is set up (notes before that are at t = 0)
    scenario::Session session_;
    // Refers into session_, so it must be declared after it and is valid only as long as the
    // session lives.
    World& world_;
    bool stopped_ = false;  // the world can step no more (a state that is not finite)
    // How many of the world's touchdown events are already in the log; the next new one has this
    // index.
    std::size_t eventsSeen_ = 0;
    scenario::PassWatch passes_{s_};  // the ground tracks the pass_over expectations judge
    uint64_t version_ = 0;
    // One counter for all displays, so a slot that is closed and opened again gets a higher number
    // than before and its picture address does not repeat.
    uint64_t pngVersion_ = 0;
    std::map<int, EncodedDisplay> encoded_;

    // Static because it runs while the Run is still being initialised. It only stores the
    // reference to the Run; the callback uses it later.
    static scenario::SessionOptions sessionOptions(Cockpit& owner, Run& run) {
        scenario::SessionOptions options;
        options.modulesDir = owner.options_.modulesDir;
        options.onMessage = [&run](const std::string& line) { run.note(line); };
        return options;
    }

    // A world that has stopped counts as paused: the loop then handles commands and snapshots
    // only. As stopped_ is never cleared, a command to resume cannot restart it.
    bool paused() const { return session_.paused() || stopped_; }

    void note(const std::string& line) {
        addLog("note", line, true);
        if (c_.options_.onMessage) c_.options_.onMessage(line);
    }

    void addLog(const std::string& kind, const std::string& text, bool good) {
        // Until ready_ is set, world_ is not bound yet and must not be asked for the time.
        log_.push_back({ready_ ? world_.simTime() : 0.0, kind, text, good});
        while (log_.size() > kMaxLog) log_.pop_front();
    }

    void step() {
        // Due actions come before the step, so they take effect in the step that starts at this
        // sim time.
        if (c_.options_.runScript) session_.runDueActions();
        try {
            session_.step();
        } catch (const RunError& error) {
            // The error ends the stepping but not the thread, so the page can still show the last
            // state and the reason, and the run can still be stopped and saved.
            stopped_ = true;
            addLog("note", std::string("the world stops: ") + error.what(), false);
        }
        // Sampled before the events are logged, because a new touchdown is judged with the passes
        // seen up to and including this step.
        passes_.sample(world_);
        logNewEvents();
    }

    // The joints of the scenario's docked assemblies, once each. Vessels dock
    // only where the scenario places them, so these are all the log will see.
    void logDockings() {
        const auto vessels = world_.vessels();
        for (std::size_t i = 0; i < vessels.size(); ++i) {
            const VESSEL own(vessels[i]);
            for (uint32_t port = 0; port < own.DockCount(); ++port) {
                const OBJHANDLE other = own.GetDockStatus(own.GetDockHandle(port));
                const auto at = std::find(vessels.begin(), vessels.end(), other);
                // Skips free ports, partners that are not in the list, and joints already logged
                // from the other side. With vessels 0 and 2 docked, i = 0 finds index 2 and logs
                // the joint; i = 2 finds index 0, which is less than 2, and skips it.
                if (!other || at == vessels.end() || static_cast<std::size_t>(at - vessels.begin()) < i) continue;
                const VESSEL them(other);
                uint32_t theirPort = 0;
                // Searches the partner's ports for the one that points back to this vessel, since
                // the dock status gives only the vessel and not its port.
                while (theirPort < them.DockCount() && them.GetDockStatus(them.GetDockHandle(theirPort)) != vessels[i])
                    ++theirPort;
                addLog("docking",
                       std::string(own.GetName()) + " port " + std::to_string(port) + " docked to " + them.GetName() +
                           " port " + std::to_string(theirPort),
                       true);
            }
        }
    }

    void logNewEvents() {
        const auto& events = world_.events();
        // Without a new event nothing is judged, so verdicts are logged per touchdown and not on
        // every step.
        if (events.size() == eventsSeen_) return;
        for (; eventsSeen_ < events.size(); ++eventsSeen_) {
            const TouchdownEvent& e = events[eventsSeen_];
            std::string text = e.vessel + (e.crashed ? " crashed on " : " touched down on ") + e.body + ": vertical " +
                               fixed(e.verticalSpeedMps, 2) + " m/s, horizontal " + fixed(e.horizontalSpeedMps, 2) +
                               " m/s, tilt " + fixed(e.tiltDeg, 1) + " deg";
            // The base part is added only when the event names a base, and the pad only when its
            // number is above 0.
            if (!e.base.empty())
                text += ", " + e.base + (e.pad > 0 ? " pad " + std::to_string(e.pad) : "") + " at " +
                        fixed(e.padDistanceM, 1) + " m";
            addLog(e.crashed ? "crash" : "touchdown", text, !e.crashed);
        }
        // The scenario's expectations, judged at each touchdown as at the end of a run.
        for (const auto& r : scenario::evaluateExpectations(s_, world_, &passes_))
            addLog("verdict", (r.passed ? "PASS  " : "FAIL  ") + r.text, r.passed);
    }

    void sample() {
        const json s = plotSample(world_);
        // No sample to take now; the history stays as it is.
        if (s.is_null()) return;
        std::array<double, 6> row{};
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = s[i].get<double>();
        // Only the history needs the lock, since historyJson() copies it from other threads. The
        // row is built before.
        std::lock_guard lock(c_.mutex_);
        auto& h = c_.history_;
        if (!h.empty() && h.back()[0] == row[0]) return;  // paused: nothing new
        h.push_back(row);
        // Drops a tenth at once, because erasing at the front moves all the rows behind it. At
        // 20001 rows the oldest 2000 go and 18001 stay, so the next erase is 2000 samples away.
        if (h.size() > kMaxSamples) h.erase(h.begin(), h.begin() + kMaxSamples / 10);
    }

    bool anyRedrawn() const {
        for (const display::HostedDisplay* d : display::DisplaySystem::instance().mfdHost().displays()) {
            auto it = encoded_.find(d->slot);
            if (it == encoded_.end() || it->second.mfd != d->mfd.get() || it->second.refreshCount != d->refreshCount)
                return true;
        }
        // Every open display has a current picture by now, so a different count means that one was
        // closed and the page must be told.
        return encoded_.size() != display::DisplaySystem::instance().mfdHost().displays().size();
    }

    // Encodes the displays that changed; a display that redraws faster than
    // the PNG interval waits, unless the redraw answers input.
    void encodeDisplays(bool afterInput, Clock::time_point now) {
        auto& host = display::DisplaySystem::instance().mfdHost();
        // Filled only from the displays open now, so the entries of closed ones are dropped at the
        // swap below.
        std::map<int, EncodedDisplay> kept;
        for (const display::HostedDisplay* d : host.displays()) {
            EncodedDisplay e;
            if (auto it = encoded_.find(d->slot); it != encoded_.end()) e = std::move(it->second);
            // A changed display that is not yet due keeps its old count, so anyRedrawn() goes on
            // reporting it until it is encoded.
            const bool changed = e.mfd != d->mfd.get() || e.refreshCount != d->refreshCount;
            const bool due = afterInput || !e.png || seconds(now - e.encodedAt) >= c_.options_.pngEveryWallS;
            if (changed && due) {
                std::string png, error;
                if (display::renderUnitPng(*d, png, error)) {
                    e.png = std::make_shared<const std::string>(std::move(png));
                    e.version = ++pngVersion_;
                } else {
                    // The previous picture, if there is one, stays in use.
                    note(error);
                }
                // Recorded after a failure too, so the same redraw is not tried again and noted on
                // every publish; the next redraw gets a new try.
                e.mfd = d->mfd.get();
                e.refreshCount = d->refreshCount;
                e.encodedAt = now;
            }
            kept.emplace(d->slot, std::move(e));
        }
        encoded_ = std::move(kept);
    }

    json displaysJson() const {
        const auto& held = session_.heldButtons();
        json list = json::array();
        for (const display::HostedDisplay* d : display::DisplaySystem::instance().mfdHost().displays()) {
            const auto it = encoded_.find(d->slot);
            const display::UnitLayout layout = display::unitLayout(d->widthPx, d->heightPx);
            json buttons = json::array();
            for (int b = 0; b < static_cast<int>(layout.caps.size()); ++b) {
                const auto& cap = layout.caps[b];
                // A display may have fewer labels or menu entries than its unit has buttons; the
                // rest get empty text.
                buttons.push_back({{"x", cap.x},
                                   {"y", cap.y},
                                   {"w", cap.width},
                                   {"h", cap.height},
                                   {"label", b < static_cast<int>(d->labels.size()) ? d->labels[b] : ""},
                                   {"menu", b < static_cast<int>(d->menu.size()) ? d->menu[b].line1 : ""}});
            }
            json text = json::array(), items = json::array();
            for (const auto& t : d->texts) {
                text.push_back(t.text);
                items.push_back({t.x, t.y});
            }
            const std::string slot = display::slotName(d->slot);
            // The version in the image address changes with each new picture, so a browser fetches
            // it again instead of showing a cached one. Without a picture the address is empty. A
            // "held" of -1 means that no button is held.
            list.push_back({{"slot", slot},
                            {"mode", d->modeName},
                            {"image", it != encoded_.end() && it->second.png
                                          ? "/api/display/" + slot + ".png?v=" + std::to_string(it->second.version)
                                          : ""},
                            {"version", it != encoded_.end() ? it->second.version : 0},
                            {"refreshes", d->refreshCount},
                            {"width", layout.widthPx},
                            {"height", layout.heightPx},
                            {"buttons", buttons},
                            {"held", held.count(d->slot) ? held.at(d->slot) : -1},
                            {"text", text},
                            {"at", items}});
        }
        return list;
    }

    json dialogsJson() const {
        json list = json::array();
        for (const ui::Dialog* dialog : display::DisplaySystem::instance().state().dialogs.openDialogs()) {
            json controls = json::array();
            for (const auto& c : dialog->layout.controls) {
                // Indexed by the control's kind, so the order must match that enum. A value
                // outside the table is sent as "label".
                static const char* kinds[] = {"checkbox", "group", "label", "label_right", "edit", "button"};
                const int k = static_cast<int>(c.kind);
                controls.push_back({{"id", c.id},
                                    {"kind", k >= 0 && k < 6 ? kinds[k] : "label"},
                                    {"text", utf8FromCp1252(c.text)},
                                    {"x", c.x},
                                    {"y", c.y},
                                    {"w", c.width},
                                    {"h", c.height},
                                    {"checked", c.checked},
                                    {"enabled", c.enabled}});
            }
            list.push_back({{"handle", dialog->handle},
                            {"caption", utf8FromCp1252(dialog->layout.caption)},
                            {"w", dialog->layout.width},
                            {"h", dialog->layout.height},
                            {"controls", controls}});
        }
        return list;
    }

    json logJson() const {
        json list = json::array();
        for (const auto& l : log_) list.push_back({{"t", l.t}, {"kind", l.kind}, {"text", l.text}, {"good", l.good}});
        return list;
    }

    void publish(bool afterInput) {
        const auto now = Clock::now();
        // Must come before displaysJson(), which puts the new picture versions into the state, so
        // that the state and the pictures of one snapshot belong together.
        encodeDisplays(afterInput, now);
        auto& displays = display::DisplaySystem::instance();
        const auto& box = displays.state().inputBox;
        json commands = json::array();
        for (const auto& c : displays.state().commands.list()) commands.push_back(c.label);
        json vessels = vesselsJson(world_);
        json state = {{"type", "state"},
                      {"version", ++version_},
                      {"title", s_.title},
                      {"t", world_.simTime()},
                      {"mjd", world_.mjd()},
                      {"warp", world_.timeAcceleration()},
                      {"paused", paused()},
                      {"focus", world_.focus() ? world_.summarize(world_.focus()).name : ""},
                      {"view", displays.cockpitView() ? "cockpit" : "external"},
                      {"debug", displays.debugString()},
                      {"modes", displays.modeNames()},
                      {"commands", commands},
                      {"displays", displaysJson()},
                      {"dialogs", dialogsJson()},
                      {"input", box.isOpen() ? json{{"title", box.title()}, {"text", box.text()}} : json(nullptr)},
                      {"vessels", vessels},
                      {"map", mapJson(world_)},
                      {"sample", plotSample(world_)},
                      {"log", logJson()},
                      {"tables", pageTables()}};
        auto snap = std::make_shared<Snapshot>();
        snap->version = version_;
        // Module texts may hold bytes that are not valid UTF-8. They are replaced, where the
        // default handling would throw on this thread.
        snap->stateJson = state.dump(-1, ' ', false, json::error_handler_t::replace);
        for (const auto& [slot, e] : encoded_)
            if (e.png) snap->pngs[display::slotName(slot)] = e.png;
        {
            std::lock_guard lock(c_.mutex_);
            // Only the pointer is exchanged under the lock. Readers that hold the previous
            // snapshot keep it alive, and a published one is never changed.
            c_.snapshot_ = std::move(snap);
        }
        // mutex_ is free again here, so the callback may call snapshot(). It must not call
        // setOnPublish(), which takes this same lock.
        std::lock_guard lock(c_.publishMutex_);
        if (c_.onPublish_) c_.onPublish_();
    }
};

// Starts with an empty snapshot of version 0, so snapshot() never returns null, even before
// start().
Cockpit::Cockpit(scenario::Scenario scenario, CockpitOptions options)
    : scenario_(std::move(scenario)), options_(std::move(options)), snapshot_(std::make_shared<Snapshot>()) {}

// A destructor must not throw, so an error from the save is dropped here. Call stop() first to
// receive it.
Cockpit::~Cockpit() {
    try {
        stop();
    } catch (...) {
    }
}

// May be called once per Cockpit, because the promise gives out its future only once. When it
// returns, the first snapshot is already published, as the Run's constructor does that.
void Cockpit::start() {
    auto ready = started_.get_future();
    thread_ = std::thread([this] { threadMain(); });
    try {
        ready.get();
    } catch (...) {
        // The thread ends by itself after a failed set-up; it must be joined before the error goes
        // on, since destroying a joinable thread ends the program.
        thread_.join();
        throw;
    }
}

void Cockpit::threadMain() {
    std::unique_ptr<Run> run;
    try {
        run = std::make_unique<Run>(*this);
    } catch (...) {
        run.reset();
        started_.set_exception(std::current_exception());
        return;
    }
    started_.set_value();
    run->loop();
    try {
        // Must run while the Run still exists, because it reads the world that the reset below
        // tears down.
        run->save();
    } catch (...) {
        // Needs no lock: stop() reads it only after joining this thread.
        stopError_ = std::current_exception();
    }
    run.reset();
    // Commands that came after the stop are refused, not left waiting.
    std::deque<Pending> left;
    {
        std::lock_guard lock(mutex_);
        // Nothing can be added after this swap: stopping_ was set before the loop ended, and
        // submit() checks it under the same lock.
        left.swap(queue_);
    }
    for (auto& p : left)
        if (p.done) p.done({false, "the world has stopped"});
}

void Cockpit::stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so the world thread cannot miss it between checking its condition
        // and going to sleep.
        stopping_ = true;
    }
    wake_.notify_all();
    // Must not be called from the world thread, so not from a reply or publish callback: a thread
    // cannot join itself. A second call finds nothing to join.
    if (thread_.joinable()) thread_.join();
    // The exchange clears the error, so it is thrown once and a later stop(), such as the
    // destructor's, ends quietly.
    if (stopError_) std::rethrow_exception(std::exchange(stopError_, nullptr));
}

// A queued command is answered on the world thread, a refused one at once on the caller's thread.
// Either way done runs without mutex_ held, and it may be empty.
void Cockpit::submit(PilotAction action, std::function<void(CommandReply)> done) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_ && queue_.size() < kMaxQueued) {
            // action and done are moved only when the command is accepted, so done is still usable
            // for the refusal below.
            queue_.push_back({std::move(action), std::move(done)});
            wake_.notify_all();
            return;
        }
    }
    bool stopped = false;
    {
        std::lock_guard lock(mutex_);
        stopped = stopping_;
    }
    if (done) done({false, stopped ? "the world has stopped" : "too many commands waiting"});
}

std::string Cockpit::historyJson() const {
    std::vector<std::array<double, 6>> rows;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock and turned into text after it, so the world thread does not wait
        // for the formatting of up to 20000 rows.
        rows = history_;
    }
    return nlohmann::json(rows).dump();
}

std::shared_ptr<const Snapshot> Cockpit::snapshot() const {
    std::lock_guard lock(mutex_);
    return snapshot_;
}

void Cockpit::setOnPublish(std::function<void()> onPublish) {
    // Waits for a callback in progress. Once this returns, the old callback will not run again,
    // and what it refers to may be destroyed.
    std::lock_guard lock(publishMutex_);
    onPublish_ = std::move(onPublish);
}

}  // namespace vantor::serve
