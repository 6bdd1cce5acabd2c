// The world thread of `vantor serve`. Its lifecycle follows the run loop of
// `vantor run` (scenario/Runner.cpp):
//
//   set-up    world from the scenario, modules loaded, init, viewport,
//             focus, status lines, the scenario's displays
//   each host step (not while paused)
//             commands      queued commands, in arrival order
//             script        the scenario's actions due at this sim time
//             held buttons  the "pressed" event to each held display button
//             pre-step, physics, time-step, display refreshes
//             snapshot      when a display redrew, input came or the state is due
//   while paused: commands and snapshots only
//   tear-down saved scenario (--save), displays closed, viewport closed,
//             modules exited and unloaded
#include "serve/Cockpit.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "InputError.h"
#include "NavModes.h"
#include "World.h"
#include "WorldState.h"
#include "display/Cp1252.h"
#include "display/DisplayState.h"
#include "display/PanelRenderer.h"
#include "scenario/ModuleLoader.h"
#include "scenario/PassWatch.h"
#include "scenario/Runner.h"
#include "scenario/ScriptDispatch.h"
#include "serve/FlightData.h"

namespace vantor::serve {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using scenario::ScriptAction;

constexpr unsigned kViewportWidth = 1280, kViewportHeight = 800;
constexpr std::size_t kMaxLog = 500;        // event log lines kept
constexpr std::size_t kMaxSamples = 20000;  // plot samples kept (oldest dropped)
constexpr double kSampleEveryWallS = 0.5;   // plot sample interval at any warp
constexpr double kMaxLagS = 0.25;           // wall time the world may fall behind before it stops catching up
// After input, redraws within this wall time answer it: they go out at once
// instead of at the picture interval (a key redraws its display on the next step).
constexpr double kAnswerInputWallS = 0.25;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class CurrentWorld {
public:
    explicit CurrentWorld(World& world) : previous_(World::current()) { World::setCurrent(&world); }
    ~CurrentWorld() { World::setCurrent(previous_); }
    CurrentWorld(const CurrentWorld&) = delete;
    CurrentWorld& operator=(const CurrentWorld&) = delete;

private:
    World* previous_;
};

struct LogLine {
    double t = 0;
    std::string kind;  // touchdown, crash, docking, verdict, note
    std::string text;
    bool good = true;
};

// The last PNG of a display and what it showed.
struct EncodedDisplay {
    const void* mfd = nullptr;
    int refreshCount = -1;
    uint64_t version = 0;
    std::shared_ptr<const std::string> png;
    Clock::time_point encodedAt{};
};

std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

}  // namespace

class Cockpit::Run {
public:
    Run(Cockpit& owner) : c_(owner), s_(owner.scenario_), current_(world_) {}

    ~Run() { tearDown(); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    void setUp() {
        scenario::setUpWorld(s_, world_);
        auto& displays = display::DisplaySystem::instance();
        displays.reset();
        display::Options options;
        options.refreshInterval = s_.refreshS;
        displays.configure(options);
        try {
            modules_ = std::make_unique<scenario::ModuleSet>(
                s_.modules, c_.options_.modulesDir ? *c_.options_.modulesDir : scenario::modulesDirectory());
        } catch (const std::runtime_error& error) {
            throw InputError(s_.file.string(), s_.modulesOrigin.line, "modules", error.what());
        }
        modules_->initAll();
        initialised_ = true;
        modules_->openViewport(kViewportWidth, kViewportHeight);
        viewportOpen_ = true;
        if (world_.focus()) modules_->focusChanged(world_.focus(), nullptr);
        for (const auto& status : s_.status) displays.setStatusLines(status.slot, status.lines);
        for (const auto& d : s_.displays) {
            const auto result = displays.open(d.slot, d.mode);
            if (!result.ok)
                note(s_.file.string() + ":" + std::to_string(d.origin.line) + ": display " + d.mode +
                     " not opened: " + result.message);
        }
        logDockings();
        publish(true);
    }

    // Runs until the cockpit stops.
    void loop() {
        auto next = Clock::now();
        auto lastState = Clock::now();
        auto lastSample = Clock::now() - std::chrono::hours(1);
        auto answerUntil = Clock::now();
        for (;;) {
            std::deque<Pending> pending;
            {
                std::unique_lock lock(c_.mutex_);
                // Sleep until the next step is due (or, paused, until the state is due),
                // waking early for commands and for the stop.
                const auto until = paused_ ? lastState + std::chrono::duration_cast<Clock::duration>(
                                                             std::chrono::duration<double>(c_.options_.stateEveryWallS))
                                           : next;
                c_.wake_.wait_until(lock, until, [&] { return c_.stopping_ || !c_.queue_.empty(); });
                if (c_.stopping_) return;
                pending.swap(c_.queue_);
            }
            bool input = !pending.empty();
            for (auto& p : pending) {
                CommandReply reply = apply(p.command);
                if (p.done) p.done(std::move(reply));
            }
            const auto now = Clock::now();
            if (!paused_ && now >= next) {
                step();
                next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(world_.baseStep()));
                if (seconds(now - next) > kMaxLagS) next = now;
            }
            if (paused_) next = Clock::now();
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
            const bool redrawn = anyRedrawn();
            const bool answer = input || (redrawn && now < answerUntil);
            const double every = redrawn ? c_.options_.pngEveryWallS : c_.options_.stateEveryWallS;
            if (answer || seconds(now - lastState) >= every) {
                publish(answer);
                lastState = now;
            }
        }
    }

    void save() {
        if (!c_.options_.savePath.empty()) scenario::saveScenario(s_, world_, nextAction_, c_.options_.savePath);
    }

    void tearDown() {
        if (!modules_) return;
        display::DisplaySystem::instance().closeAll();
        if (viewportOpen_) modules_->closeViewport();
        if (initialised_) modules_->exitAll();
        modules_->unloadAll();
        modules_.reset();
    }

private:
    Cockpit& c_;
    const scenario::Scenario& s_;
    World world_;
    CurrentWorld current_;
    std::unique_ptr<scenario::ModuleSet> modules_;
    bool initialised_ = false, viewportOpen_ = false;
    bool paused_ = false;
    std::size_t nextAction_ = 0;
    std::map<int, int> held_;  // display slot -> button held down
    std::deque<LogLine> log_;
    std::size_t eventsSeen_ = 0;
    scenario::PassWatch passes_{s_};  // the ground tracks the pass_over expectations judge
    uint64_t version_ = 0;
    uint64_t pngVersion_ = 0;
    std::map<int, EncodedDisplay> encoded_;
    std::vector<std::unique_ptr<VESSEL>> interfaces_;

    void note(const std::string& line) {
        addLog("note", line, true);
        if (c_.options_.onMessage) c_.options_.onMessage(line);
    }

    void addLog(const std::string& kind, const std::string& text, bool good) {
        log_.push_back({world_.simTime(), kind, text, good});
        while (log_.size() > kMaxLog) log_.pop_front();
    }

    void step() {
        auto& displays = display::DisplaySystem::instance();
        if (c_.options_.runScript) runDueActions();
        for (const auto& [slot, button] : held_) displays.button(slot, button, PANEL_MOUSE_LBPRESSED);
        const StepInfo info = world_.nextStep();
        modules_->preStep(info.simt, info.dt, info.mjd);
        world_.step();
        modules_->timestep(world_.simTime(), info.dt, world_.mjd());
        displays.afterStep(world_.simTime());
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
                if (!other || at == vessels.end() || static_cast<std::size_t>(at - vessels.begin()) < i) continue;
                const VESSEL them(other);
                uint32_t theirPort = 0;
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
        if (events.size() == eventsSeen_) return;
        for (; eventsSeen_ < events.size(); ++eventsSeen_) {
            const TouchdownEvent& e = events[eventsSeen_];
            std::string text = e.vessel + (e.crashed ? " crashed on " : " touched down on ") + e.body + ": vertical " +
                               fixed(e.verticalSpeedMps, 2) + " m/s, horizontal " + fixed(e.horizontalSpeedMps, 2) +
                               " m/s, tilt " + fixed(e.tiltDeg, 1) + " deg";
            if (!e.base.empty())
                text += ", " + e.base + (e.pad > 0 ? " pad " + std::to_string(e.pad) : "") + " at " +
                        fixed(e.padDistanceM, 1) + " m";
            addLog(e.crashed ? "crash" : "touchdown", text, !e.crashed);
        }
        // The scenario's expectations, judged at each touchdown as at the end of a run.
        for (const auto& r : scenario::evaluateExpectations(s_, world_, &passes_))
            addLog("verdict", (r.passed ? "PASS  " : "FAIL  ") + r.text, r.passed);
    }

    void runDueActions() {
        const scenario::ScriptTargets targets{[this](OBJHANDLE to) { changeFocus(to); },
                                              [this](const ScriptAction& a) { return vessel(a.vessel); }};
        while (nextAction_ < s_.script.size() && s_.script[nextAction_].atNs <= world_.simTimeNs()) {
            const ScriptAction& a = s_.script[nextAction_++];
            const display::ActionResult result = scenario::applyScriptAction(world_, a, targets);
            if (!result.ok)
                note(s_.file.string() + ":" + std::to_string(a.origin.line) + ": " + a.describe() +
                     " refused: " + result.message);
        }
    }

    // The named vessel's interface (the focus vessel for an empty name); null when unknown.
    VESSEL* vessel(const std::string& name) {
        const OBJHANDLE handle = name.empty() ? world_.focus() : world_.findVessel(name);
        if (!handle) return nullptr;
        if (VESSEL* v = vapiGetVesselInterface(handle)) return v;
        interfaces_.push_back(std::make_unique<VESSEL>(handle));
        return interfaces_.back().get();
    }

    void changeFocus(OBJHANDLE to) {
        const OBJHANDLE from = world_.focus();
        if (!to || to == from) return;
        world_.setFocus(to);
        modules_->focusChanged(to, from);
        display::DisplaySystem::instance().reopenForFocus();
        held_.clear();
    }

    static CommandReply fromAction(const display::ActionResult& r) { return {r.ok, r.message}; }
    static CommandReply refused(std::string why) { return {false, std::move(why)}; }

    CommandReply apply(const Command& c) {
        auto& displays = display::DisplaySystem::instance();
        using K = Command::Kind;
        switch (c.kind) {
            case K::Button: {
                if (!displays.mfdHost().display(c.slot))
                    return refused("no display open at " + display::slotName(c.slot));
                if (c.event == ButtonEvent::Release) {
                    held_.erase(c.slot);
                    return {};
                }
                const auto r = displays.button(c.slot, c.button, PANEL_MOUSE_LBDOWN);
                if (c.event == ButtonEvent::Hold && r.ok) held_[c.slot] = c.button;
                return fromAction(r);
            }
            case K::Keys:
                return fromAction(displays.keys(c.slot, c.scanCodes));
            case K::Mode: {
                const auto modes = displays.modeNames();
                if (std::find(modes.begin(), modes.end(), c.text) == modes.end())
                    return refused("no display mode \"" + c.text + "\" is loaded");
                if (displays.mfdHost().display(c.slot)) displays.close(c.slot);
                held_.erase(c.slot);
                return fromAction(displays.open(c.slot, c.text));
            }
            case K::Close:
                held_.erase(c.slot);
                return fromAction(displays.close(c.slot));
            case K::Pause:
                paused_ = c.flag;
                return {};
            case K::Warp:
                world_.setTimeAcceleration(c.value);
                return {};
            case K::Focus: {
                const OBJHANDLE to = world_.findVessel(c.text);
                if (!to) return refused("no vessel \"" + c.text + "\"");
                changeFocus(to);
                return {};
            }
            case K::Throttle:
            case K::Rot:
            case K::Lin:
            case K::NavMode: {
                VESSEL* v = vessel(c.vessel);
                if (!v) return refused(c.vessel.empty() ? "no focus vessel" : "no vessel \"" + c.vessel + "\"");
                if (c.kind == K::Throttle)
                    v->SetThrusterGroupLevel(static_cast<THGROUP_TYPE>(c.group), c.value);
                else if (c.kind == K::Rot)
                    v->SetAttitudeRotLevel(c.levels);
                else if (c.kind == K::Lin)
                    v->SetAttitudeLinLevel(c.levels);
                else {
                    const bool on = c.toggle ? !v->GetNavmodeState(c.navMode) : c.flag;
                    if (on)
                        v->ActivateNavmode(c.navMode);
                    else
                        v->DeactivateNavmode(c.navMode);
                }
                return {};
            }
            case K::Input:
                return fromAction(displays.input(c.text));
            case K::InputCancel: {
                auto& box = displays.state().inputBox;
                if (!box.isOpen()) return refused("no input box is open");
                box.close();
                return {};
            }
            case K::CustomCommand:
                return fromAction(displays.command(c.text));
            case K::Dialog:
                return fromAction(displays.dialog(c.dialogAction, c.controlId, c.text));
            case K::View:
                return fromAction(displays.view(c.flag));
        }
        return refused("command not handled");
    }

    void sample() {
        const json s = plotSample(world_);
        if (s.is_null()) return;
        std::array<double, 6> row{};
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = s[i].get<double>();
        std::lock_guard lock(c_.mutex_);
        auto& h = c_.history_;
        if (!h.empty() && h.back()[0] == row[0]) return;  // paused: nothing new
        h.push_back(row);
        if (h.size() > kMaxSamples) h.erase(h.begin(), h.begin() + kMaxSamples / 10);
    }

    bool anyRedrawn() const {
        for (const display::HostedDisplay* d : display::DisplaySystem::instance().mfdHost().displays()) {
            auto it = encoded_.find(d->slot);
            if (it == encoded_.end() || it->second.mfd != d->mfd.get() || it->second.refreshCount != d->refreshCount)
                return true;
        }
        return encoded_.size() != display::DisplaySystem::instance().mfdHost().displays().size();
    }

    // Encodes the displays that changed; a display that redraws faster than
    // the PNG interval waits, unless the redraw answers input.
    void encodeDisplays(bool afterInput, Clock::time_point now) {
        auto& host = display::DisplaySystem::instance().mfdHost();
        std::map<int, EncodedDisplay> kept;
        for (const display::HostedDisplay* d : host.displays()) {
            EncodedDisplay e;
            if (auto it = encoded_.find(d->slot); it != encoded_.end()) e = std::move(it->second);
            const bool changed = e.mfd != d->mfd.get() || e.refreshCount != d->refreshCount;
            const bool due = afterInput || !e.png || seconds(now - e.encodedAt) >= c_.options_.pngEveryWallS;
            if (changed && due) {
                std::string png, error;
                if (display::renderUnitPng(*d, png, error)) {
                    e.png = std::make_shared<const std::string>(std::move(png));
                    e.version = ++pngVersion_;
                } else {
                    note(error);
                }
                e.mfd = d->mfd.get();
                e.refreshCount = d->refreshCount;
                e.encodedAt = now;
            }
            kept.emplace(d->slot, std::move(e));
        }
        encoded_ = std::move(kept);
    }

    json displaysJson() const {
        json list = json::array();
        for (const display::HostedDisplay* d : display::DisplaySystem::instance().mfdHost().displays()) {
            const auto it = encoded_.find(d->slot);
            const display::UnitLayout layout = display::unitLayout(d->widthPx, d->heightPx);
            json buttons = json::array();
            for (int b = 0; b < static_cast<int>(layout.caps.size()); ++b) {
                const auto& cap = layout.caps[b];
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
                            {"held", held_.count(d->slot) ? held_.at(d->slot) : -1},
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
                static const char* kinds[] = {"checkbox", "group", "label", "label_right", "edit", "button"};
                const int k = static_cast<int>(c.kind);
                controls.push_back({{"id", c.id},
                                    {"kind", k >= 0 && k < 6 ? kinds[k] : "label"},
                                    {"text", display::utf8FromCp1252(c.text)},
                                    {"x", c.x},
                                    {"y", c.y},
                                    {"w", c.width},
                                    {"h", c.height},
                                    {"checked", c.checked},
                                    {"enabled", c.enabled}});
            }
            list.push_back({{"handle", dialog->handle},
                            {"caption", display::utf8FromCp1252(dialog->layout.caption)},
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
                      {"paused", paused_},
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
                      {"log", logJson()}};
        auto snap = std::make_shared<Snapshot>();
        snap->version = version_;
        snap->stateJson = state.dump(-1, ' ', false, json::error_handler_t::replace);
        for (const auto& [slot, e] : encoded_)
            if (e.png) snap->pngs[display::slotName(slot)] = e.png;
        {
            std::lock_guard lock(c_.mutex_);
            c_.snapshot_ = std::move(snap);
        }
        std::lock_guard lock(c_.publishMutex_);
        if (c_.onPublish_) c_.onPublish_();
    }
};

Cockpit::Cockpit(scenario::Scenario scenario, CockpitOptions options)
    : scenario_(std::move(scenario)), options_(std::move(options)), snapshot_(std::make_shared<Snapshot>()) {}

Cockpit::~Cockpit() {
    try {
        stop();
    } catch (...) {
    }
}

void Cockpit::start() {
    auto ready = started_.get_future();
    thread_ = std::thread([this] { threadMain(); });
    try {
        ready.get();
    } catch (...) {
        thread_.join();
        throw;
    }
}

void Cockpit::threadMain() {
    std::unique_ptr<Run> run;
    try {
        run = std::make_unique<Run>(*this);
        run->setUp();
    } catch (...) {
        run.reset();
        started_.set_exception(std::current_exception());
        return;
    }
    started_.set_value();
    run->loop();
    try {
        run->save();
    } catch (...) {
        stopError_ = std::current_exception();
    }
    run.reset();
    // Commands that came after the stop are refused, not left waiting.
    std::deque<Pending> left;
    {
        std::lock_guard lock(mutex_);
        left.swap(queue_);
    }
    for (auto& p : left)
        if (p.done) p.done({false, "the world has stopped"});
}

void Cockpit::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (stopError_) std::rethrow_exception(std::exchange(stopError_, nullptr));
}

void Cockpit::submit(Command command, std::function<void(CommandReply)> done) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_ && queue_.size() < kMaxQueued) {
            queue_.push_back({std::move(command), std::move(done)});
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
        rows = history_;
    }
    return nlohmann::json(rows).dump();
}

std::shared_ptr<const Snapshot> Cockpit::snapshot() const {
    std::lock_guard lock(mutex_);
    return snapshot_;
}

void Cockpit::setOnPublish(std::function<void()> onPublish) {
    std::lock_guard lock(publishMutex_);
    onPublish_ = std::move(onPublish);
}

}  // namespace vantor::serve
