// The scenario loader with save and reload: the input is a scenario file. A
// file is refused with an InputError, or it loads, its world is set up (or
// refused with an InputError), and then what `--save` writes at the start
// must load and set up again and give the same scenario and the same world.
#include <cmath>
#include <string>

#include "FuzzSupport.h"
#include "InputError.h"
#include "World.h"
#include "display/DisplaySystem.h"
#include "scenario/Runner.h"

using namespace vantor::fuzz;
using namespace vantor::scenario;
using vantor::InputError;
using vantor::World;

namespace {

// The file saved by the present run, shown with a broken property.
std::string savedText;

// FUZZ_CHECK builds its message only after the condition has failed, so savedText costs nothing
// while checks hold. It must be filled before the first use in a run.
#define CHECK_SAVED(condition, what) FUZZ_CHECK(condition, std::string(what) + "\nsaved file:\n" + savedText)

// Set-up of a world from a scenario; false when the world refuses it.
bool setUp(const Scenario& s, World& world, std::string* refusal) {
    // The world stays current on return, after a refusal too, so the caller must clear it before
    // the world is destroyed.
    World::setCurrent(&world);
    try {
        setUpWorld(s, world);
        return true;
    } catch (const InputError& error) {
        // A caller that treats a refusal as normal passes null and gets only the result.
        if (refusal) *refusal = error.what();
        return false;
    }
}

// Nodes are compared by their emitted text, so a change in key order counts as a difference.
std::string dump(const YAML::Node& node) { return YAML::Dump(node); }

// Compares exactly, with no tolerance: a number that loses digits on its way through the file
// counts as a changed action.
bool sameAction(const TimedAction& ta, const TimedAction& tb) {
    const PilotAction& a = ta.action;
    const PilotAction& b = tb.action;
    return ta.atNs == tb.atNs && a.kind == b.kind && a.slot == b.slot && a.scanCodes == b.scanCodes &&
           a.button == b.button && a.text == b.text && a.warp == b.warp && a.dialogKind == b.dialogKind &&
           a.controlId == b.controlId && a.flag == b.flag && a.vessel == b.vessel && a.group == b.group &&
           a.level == b.level && a.levels.x == b.levels.x && a.levels.y == b.levels.y && a.levels.z == b.levels.z &&
           a.navOn == b.navOn && a.navOff == b.navOff && a.holdAltitudeM == b.holdAltitudeM;
}

// Describes an action for the failure message only. It leaves out levels and holdAltitudeM, which
// sameAction compares, so two equal descriptions in a message point to those or to digits
// std::to_string rounds away.
std::string actionText(const TimedAction& t) {
    const PilotAction& a = t.action;
    std::string codes;
    for (int c : a.scanCodes) codes += std::to_string(c) + " ";
    return std::to_string(static_cast<int>(a.kind)) + " at " + std::to_string(t.atNs) + " ns, slot " +
           std::to_string(a.slot) + ", keys " + codes + ", button " + std::to_string(a.button) + ", text \"" + a.text +
           "\", warp " + std::to_string(a.warp) + ", dialog " + a.dialogKind + " " + std::to_string(a.controlId) +
           ", flag " + std::to_string(a.flag) + ", vessel " + a.vessel + ", group " + std::to_string(a.group) +
           ", level " + std::to_string(a.level) + ", nav on " + std::to_string(a.navOn) + " off " +
           std::to_string(a.navOff);
}

bool sameUntil(const UntilCondition& a, const UntilCondition& b) {
    return a.kind == b.kind && a.vessel == b.vessel && a.other == b.other && a.valueM == b.valueM;
}

bool sameBase(const BaseEntry& a, const BaseEntry& b) {
    // The pad counts are compared here so that the loop below can index both lists by the size of
    // the first.
    if (a.spec.name != b.spec.name || a.spec.body != b.spec.body || a.spec.lngDeg != b.spec.lngDeg ||
        a.spec.latDeg != b.spec.latDeg || a.spec.pads.size() != b.spec.pads.size())
        return false;
    for (std::size_t i = 0; i < a.spec.pads.size(); ++i)
        if (a.spec.pads[i].lngDeg != b.spec.pads[i].lngDeg || a.spec.pads[i].latDeg != b.spec.pads[i].latDeg ||
            a.spec.pads[i].radiusM != b.spec.pads[i].radiusM)
            return false;
    return true;
}

// What the saved file keeps of the scenario itself, apart from the vessels.
void compareScenarios(const Scenario& a, const Scenario& b) {
    CHECK_SAVED(a.title == b.title, "title \"" + a.title + "\" came back as \"" + b.title + "\"");
    CHECK_SAVED(a.startMjd == b.startMjd && a.stepS == b.stepS, "start or step changed");
    // A failed check aborts, so once the sizes agree the loop can index b by a's range. The lists
    // further down follow the same pattern, and entries are matched by position, so a reordering
    // is a change too.
    CHECK_SAVED(a.classes.size() == b.classes.size(), "number of classes changed");
    for (std::size_t i = 0; i < a.classes.size(); ++i)
        CHECK_SAVED(a.classes[i].name == b.classes[i].name && dump(a.classes[i].node) == dump(b.classes[i].node),
                    "class " + a.classes[i].name + " changed");
    CHECK_SAVED(a.builtinBases == b.builtinBases, "builtin_bases changed");
    CHECK_SAVED(a.bases.size() == b.bases.size(), "number of bases changed");
    for (std::size_t i = 0; i < a.bases.size(); ++i)
        CHECK_SAVED(sameBase(a.bases[i], b.bases[i]), "base " + a.bases[i].spec.name + " changed");
    // Only name and class are compared here; position, velocity, mass and landed state are left to
    // compareWorlds, which takes them from the two worlds.
    CHECK_SAVED(a.vessels.size() == b.vessels.size(), "number of vessels changed");
    for (std::size_t i = 0; i < a.vessels.size(); ++i)
        CHECK_SAVED(a.vessels[i].spec.name == b.vessels[i].spec.name &&
                        a.vessels[i].spec.className == b.vessels[i].spec.className,
                    "vessel " + a.vessels[i].spec.name + " changed name or class");
    CHECK_SAVED(a.modules == b.modules, "modules changed");
    CHECK_SAVED(a.refreshS == b.refreshS, "refresh changed");
    CHECK_SAVED(a.script.size() == b.script.size(), "number of script actions changed");
    for (std::size_t i = 0; i < a.script.size(); ++i)
        CHECK_SAVED(sameAction(a.script[i], b.script[i]),
                    "script action " + actionText(a.script[i]) + " came back as " + actionText(b.script[i]));
    CHECK_SAVED(a.until.size() == b.until.size(), "number of until conditions changed");
    for (std::size_t i = 0; i < a.until.size(); ++i)
        CHECK_SAVED(sameUntil(a.until[i], b.until[i]), "an until condition changed");
    CHECK_SAVED(a.maxTimeS == b.maxTimeS, "max_time changed");
    CHECK_SAVED(a.expect.size() == b.expect.size(), "number of expectations changed");
    for (std::size_t i = 0; i < a.expect.size(); ++i) {
        CHECK_SAVED(a.expect[i].checks.size() == b.expect[i].checks.size(), "an expectation changed");
        // Checks are compared through describe(), so a difference shows only if it reaches that
        // text.
        for (std::size_t k = 0; k < a.expect[i].checks.size(); ++k)
            CHECK_SAVED(a.expect[i].checks[k].describe() == b.expect[i].checks[k].describe(),
                        "expectation " + a.expect[i].checks[k].describe() + " changed");
    }
}

// Saved positions and velocities are exact; landed ones pass through degrees.
bool near(const VECTOR3& a, const VECTOR3& b) {
    // The largest component of a sets the tolerance for all three axes: at 7,000,000 m it is 0.007
    // + 0.000001 m. The fixed part leaves room when a is zero. A NaN in either vector makes the
    // comparison false.
    const double scale = std::fmax(std::fmax(std::fabs(a.x), std::fabs(a.y)), std::fabs(a.z));
    const double tolerance = 1e-9 * scale + 1e-6;
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

void compareWorlds(const World& a, const World& b) {
    CHECK_SAVED(a.vessels().size() == b.vessels().size(), "number of vessels in the world changed");
    for (OBJHANDLE handle : a.vessels()) {
        const vantor::VesselSummary va = a.summarize(handle);
        // Handles belong to one world, so the counterpart is looked up by name; the equal counts
        // checked above rule out extra vessels in b.
        OBJHANDLE other = b.findVessel(va.name);
        CHECK_SAVED(other != nullptr, "vessel " + va.name + " lost");
        const vantor::VesselSummary vb = b.summarize(other);
        CHECK_SAVED(va.body == vb.body && va.className == vb.className, "vessel " + va.name + " changed body or class");
        CHECK_SAVED(va.landed == vb.landed, "vessel " + va.name + " changed between landed and in flight");
        CHECK_SAVED(near(va.rM, vb.rM) && near(va.vMps, vb.vMps), "vessel " + va.name + " moved");
        // The tolerance is purely relative: 10,000 kg may differ by 0.00001 kg, while a mass of
        // zero must come back as zero.
        CHECK_SAVED(std::fabs(va.massKg - vb.massKg) <= 1e-9 * va.massKg, "vessel " + va.name + " changed mass");
    }
    // A world without a focus gives an empty name, so losing or gaining the focus shows as a
    // difference as well.
    const std::string focusA = a.focus() ? a.summarize(a.focus()).name : "";
    const std::string focusB = b.focus() ? b.summarize(b.focus()).name : "";
    CHECK_SAVED(focusA == focusB, "focus changed from " + focusA + " to " + focusB);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The last argument replaces a value already in the environment, so it names the same data
    // folder as the worlds built below.
    setenv("VANTOR_DATA", VANTOR_FUZZ_DATA_DIR, 1);
    vantor::display::DisplaySystem::instance().reset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Scenario first;
    try {
        first = parseScenario(text, "fuzz.yaml");
    } catch (const InputError&) {
        // No world exists yet, so there is no current one to clear.
        return 0;
    }
    World world(VANTOR_FUZZ_DATA_DIR);
    if (!setUp(first, world, nullptr)) {
        // The world is local to this call; leaving it current would keep a pointer to a destroyed
        // object. The other returns below clear it for the same reason.
        World::setCurrent(nullptr);
        return 0;
    }
    const auto saved = workDir() / "saved.yaml";
    try {
        // No time step runs between set-up and save, so the file must describe the start itself.
        saveScenario(first, world, 0, saved);
    } catch (const InputError&) {
        World::setCurrent(nullptr);
        return 0;  // refused with a message
    }
    Scenario second;
    try {
        // From here on a refusal is a finding, since the file comes from the saver and not from
        // the input.
        second = loadScenario(saved);
    } catch (const InputError& error) {
        // The file is read afresh because savedText still holds the text of an earlier run, or
        // nothing. fail does not return, so second is loaded whenever the code goes on.
        fail(std::string("the saved scenario does not load: ") + error.what() + "\nsaved file:\n" + readFile(saved));
    }
    // Must come before the comparisons, whose messages quote it.
    savedText = readFile(saved);
    compareScenarios(first, second);
    // Both worlds stay alive until the end; setUp makes this one current, and compareWorlds then
    // reads each through its own reference.
    World again(VANTOR_FUZZ_DATA_DIR);
    std::string refusal;
    // The condition runs before the message is built, so refusal already holds the reason when it
    // is appended.
    CHECK_SAVED(setUp(second, again, &refusal), "the saved scenario is refused by the world: " + refusal);
    compareWorlds(world, again);
    World::setCurrent(nullptr);
    return 0;
}
