#include "FuzzDisplays.h"

#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "World.h"
#include "display/DisplaySystem.h"

namespace vantor::fuzz {

namespace {

using display::DisplaySystem;

constexpr unsigned kViewportWidthPx = 1280, kViewportHeightPx = 800;
constexpr int kSlots = 3;

// Three vessels: one in low Earth orbit (the focus), a station above it to
// rendezvous with, and a lander standing on a lunar base.
void populate(World& world) {
    world.setStart(51544.5, 0.02);
    VesselSpec ship{"Ship", "hover-lander", 1.0, OrbitPlacement{"Earth", 6371e3 + 300e3, 0.001, 28.5, 10, 0, 0}, {}};
    VesselSpec station{"Station", "station", 1.0, OrbitPlacement{"Earth", 6371e3 + 400e3, 0, 28.5, 12, 0, 20}, {}};
    VesselSpec lander{"Lander", "tail-sitter", 0.5, LandedAtBase{"Hadley", 1}, {}};
    world.setFocus(world.addVessel(ship));
    world.addVessel(station);
    world.addVessel(lander);
}

// The world is made once: loading it costs more than a whole session. What a
// session may have changed (focus, engines, attitude holds) is put back before
// the next one; nothing steps the world, so positions never change.
World& sharedWorld() {
    static const std::unique_ptr<World> world = [] {
        auto w = std::make_unique<World>(VANTOR_FUZZ_DATA_DIR);
        World::setCurrent(w.get());
        populate(*w);
        return w;
    }();
    World::setCurrent(world.get());
    world->setFocus(world->findVessel("Ship"));
    world->setTimeAcceleration(1);
    for (OBJHANDLE handle : world->vessels()) {
        VESSEL* vessel = vapiGetVesselInterface(handle);
        for (int group = 0; group < THGROUP_COUNT; ++group)
            vessel->SetThrusterGroupLevel(static_cast<THGROUP_TYPE>(group), 0);
        for (int mode = NAVMODE_KILLROT; mode <= NAVMODE_HOLDALT; ++mode) vessel->DeactivateNavmode(mode);
    }
    return *world;
}

class Session {
public:
    Session(const ModuleCallbacks& module, World& world, int sidePx) : m_(module), world_(world) {
        auto& ds = DisplaySystem::instance();
        ds.reset();
        display::Options options;
        options.refreshInterval = 1.0;
        options.width = options.height = sidePx;
        // Text, labels and menus are recorded as in a run; pixels only on
        // request (VANTOR_FUZZ_DRAW=1), to fuzz the drawing too at a tenth
        // of the speed.
        static const bool draw = [] {
            const char* value = std::getenv("VANTOR_FUZZ_DRAW");
            return value && std::string(value) == "1";
        }();
        options.draw = draw;
        ds.configure(options);
        m_.init(nullptr);
        if (m_.openViewport) m_.openViewport(nullptr, kViewportWidthPx, kViewportHeightPx, false);
        if (m_.focusChanged) m_.focusChanged(world_.focus(), nullptr);
    }

    ~Session() {
        auto& ds = DisplaySystem::instance();
        ds.closeAll();
        if (m_.closeViewport) m_.closeViewport();
        m_.exit(nullptr);
        const std::size_t left = ds.liveDrawingObjects();
        ds.reset();
        FUZZ_CHECK(left == 0, std::to_string(left) + " drawing objects left after the module exited");
    }

    void open(int slot) {
        const auto result = DisplaySystem::instance().open(slot, m_.mode);
        FUZZ_CHECK(result.ok, "opening the module's display: " + result.message);
    }

    // Closes the display and opens it again with the lines it saved.
    void reopen(int slot) {
        auto& ds = DisplaySystem::instance();
        std::vector<std::string> lines;
        for (auto& [s, saved] : ds.saveStatus())
            if (s == slot) lines = saved;
        ds.close(slot);
        ds.setStatusLines(slot, lines);
        open(slot);
    }

    void switchFocus() {
        const OBJHANDLE from = world_.focus();
        const OBJHANDLE to = world_.findVessel(from == world_.findVessel("Ship") ? "Lander" : "Ship");
        world_.setFocus(to);
        if (m_.focusChanged) m_.focusChanged(to, from);
        DisplaySystem::instance().reopenForFocus();
    }

    void timestep() {
        if (m_.timestep) m_.timestep(world_.simTime(), world_.baseStep(), world_.mjd());
        DisplaySystem::instance().afterStep(world_.simTime());
    }

private:
    const ModuleCallbacks& m_;
    World& world_;
};

}  // namespace

void runDisplaySession(const ModuleCallbacks& module, const uint8_t* data, std::size_t size) {
    // Files a module writes (logs, bug reports) land in the private folder.
    static const bool entered = chdir(workDir().c_str()) == 0;
    if (!entered) fail("cannot enter " + workDir().string());
    World& world = sharedWorld();
    Fields in(data, size);
    // Nothing is drawn, so the size costs nothing: small ones squeeze the
    // layout, the default and large ones give long lines room.
    static const int sidesPx[] = {96, 128, 200, 290, 400, 1024};
    const int sidePx = sidesPx[in.byte() % std::size(sidesPx)];
    {
        Session session(module, world, sidePx);
        auto& ds = DisplaySystem::instance();
        int slot = 0;
        session.open(slot);
        while (!in.empty()) {
            const uint8_t op = in.byte();
            switch (op % 8) {
                case 0:
                case 1:
                    ds.keys(slot, {in.byte()});
                    break;
                case 2: {
                    const uint8_t b = in.byte();
                    static const int events[] = {PANEL_MOUSE_LBDOWN, PANEL_MOUSE_LBPRESSED, PANEL_MOUSE_RBDOWN};
                    ds.button(slot, b % 14 - 1, events[(b / 14) % 3]);
                    break;
                }
                case 3:
                    ds.input(in.text());
                    break;
                case 4:
                    session.reopen(slot);
                    break;
                case 5:
                    slot = in.byte() % kSlots;
                    if (ds.records().size() <= static_cast<std::size_t>(slot) || ds.records()[slot].mode.empty())
                        session.open(slot);
                    break;
                case 6:
                    session.switchFocus();
                    break;
                case 7:
                    session.timestep();
                    break;
            }
        }
        ds.saveStatus();
    }
}

}  // namespace vantor::fuzz
