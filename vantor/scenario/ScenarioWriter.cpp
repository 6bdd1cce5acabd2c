// Saving the present state of a run as a scenario file that loads again.
// Vessels in flight are written as state vectors with their attitude, landed
// ones at their surface point, docked and attached ones as they were joined.
// Angular rates and engine levels are not kept: a saved scenario starts
// with engines off and no rotation.
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "InputError.h"
#include "Printable.h"
#include "display/DisplaySystem.h"
#include "scenario/Runner.h"

namespace vantor::scenario {

namespace {

void emitVector(YAML::Emitter& out, const VECTOR3& v) {
    out << YAML::Flow << YAML::BeginSeq << v.x << v.y << v.z << YAML::EndSeq;
}

// The script still to come, its times taken from the new start.
YAML::Node shiftedAction(const TimedAction& a, double nowS) {
    YAML::Node node = YAML::Clone(a.node);
    node["at"] = std::max(0.0, a.atS - nowS);
    return node;
}

// The run time left from now. A served world may fly on past the
// scenario's time limit; the saved state then starts a run of the
// scenario's whole span again rather than one that ends at once.
double timeLeftS(const Scenario& s, double nowS) {
    const double left = s.maxTimeS - nowS;
    return left > 0 ? left : s.maxTimeS;
}

double propellantFraction(const VesselEntry& entry, const VesselSummary& v) {
    // The tank holds what the scenario filled plus nothing added since, so
    // the fraction left is the first fill scaled by what is left of it.
    const double initialKg = v.propellantKg + v.propellantUsedKg;
    if (initialKg <= 0) return 0;
    return std::clamp(entry.spec.propellantFraction * v.propellantKg / initialKg, 0.0, 1.0);
}

// The saver refuses what the loader would refuse: the text must read and
// set up again exactly as `vantor run` would take it.
void checkLoadsAgain(const std::string& text, const World& world, const std::filesystem::path& file) {
    if (text.size() > kMaxScenarioBytes)
        throw InputError(file.string(), 0, "--save",
                         "the saved scenario would be " + std::to_string(text.size()) +
                             " bytes, more than the 16 MiB a scenario may hold; nothing written");
    try {
        const Scenario again = parseScenario(text, file.string());
        World scratch(world.dataDir());
        setUpWorld(again, scratch);
    } catch (const InputError& error) {
        throw InputError(file.string(), 0, "--save",
                         "the saved scenario would not load again (" + error.describe() + "); nothing written");
    }
}

// The temporary file a save writes beside its target before renaming it into place.
std::filesystem::path partialOf(const std::filesystem::path& file) {
    return file.parent_path() / ("." + file.filename().string() + ".partial-" + std::to_string(::getpid()));
}

// Writes a temporary file beside the target and renames it into place, so
// the target is either the old file or the whole new one, never a part.
void writeWhole(const std::string& text, const std::filesystem::path& file) {
    const std::filesystem::path partial = partialOf(file);
    std::error_code ignored;
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) throw InputError(file.string(), 0, "--save", "cannot write the file");
        out << text;
        out.close();
        if (!out) {
            std::filesystem::remove(partial, ignored);
            throw InputError(file.string(), 0, "--save", "writing the file failed");
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, file, error);
    if (error) {
        std::filesystem::remove(partial, ignored);
        throw InputError(file.string(), 0, "--save", "cannot replace the file: " + error.message());
    }
}

}  // namespace

void checkSaveTarget(const std::filesystem::path& file) {
    std::error_code error;
    if (file.filename().empty() || std::filesystem::is_directory(file, error))
        throw InputError(file.string(), 0, "--save", "names a folder, not a file");
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    if (!std::filesystem::is_directory(folder, error))
        throw InputError(file.string(), 0, "--save", "the folder " + folder.string() + " does not exist");
    // The save writes a file beside the target and renames it: try that file.
    const std::filesystem::path probe = partialOf(file);
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        if (!out) throw InputError(file.string(), 0, "--save", "cannot write in the folder " + folder.string());
    }
    std::filesystem::remove(probe, error);
}

void saveScenario(const Scenario& s, const World& world, std::size_t nextAction, const std::filesystem::path& file) {
    const double now = world.simTime();
    YAML::Emitter out;
    out.SetDoublePrecision(17);
    out << YAML::BeginMap;
    out << YAML::Key << "title" << YAML::Value << s.title;
    out << YAML::Key << "start" << YAML::Value << YAML::Flow << YAML::BeginMap << YAML::Key << "mjd" << YAML::Value
        << world.mjd() << YAML::EndMap;
    out << YAML::Key << "step" << YAML::Value << s.stepS;
    if (s.gravity != GravityModel::TwoBody)
        out << YAML::Key << "gravity" << YAML::Value << std::string(gravityModelName(s.gravity));
    if (!s.classes.empty()) {
        out << YAML::Key << "classes" << YAML::Value << YAML::BeginMap;
        for (const auto& c : s.classes) out << YAML::Key << c.name << YAML::Value << c.node;
        out << YAML::EndMap;
    }
    out << YAML::Key << "builtin_bases" << YAML::Value << s.builtinBases;
    if (!s.bases.empty()) {
        out << YAML::Key << "bases" << YAML::Value << YAML::BeginSeq;
        for (const auto& b : s.bases) out << b.node;
        out << YAML::EndSeq;
    }

    out << YAML::Key << "vessels" << YAML::Value << YAML::BeginSeq;
    for (const auto& entry : s.vessels) {
        const VesselSummary v = world.summarize(world.findVessel(entry.spec.name));
        out << YAML::BeginMap;
        out << YAML::Key << "name" << YAML::Value << entry.spec.name;
        out << YAML::Key << "class" << YAML::Value << entry.spec.className;
        out << YAML::Key << "propellant" << YAML::Value << propellantFraction(entry, v);
        if (entry.placementKey == "docked" || entry.placementKey == "attached") {
            out << YAML::Key << entry.placementKey << YAML::Value << entry.placementNode;
        } else if (v.landed) {
            out << YAML::Key << "landed" << YAML::Value << YAML::Flow << YAML::BeginMap;
            out << YAML::Key << "body" << YAML::Value << v.body;
            out << YAML::Key << "lng" << YAML::Value << v.lngDeg;
            out << YAML::Key << "lat" << YAML::Value << v.latDeg;
            out << YAML::Key << "heading" << YAML::Value << v.headingDeg;
            out << YAML::EndMap;
        } else {
            out << YAML::Key << "state" << YAML::Value << YAML::Flow << YAML::BeginMap;
            out << YAML::Key << "body" << YAML::Value << v.body;
            out << YAML::Key << "r" << YAML::Value;
            emitVector(out, v.rM);
            out << YAML::Key << "v" << YAML::Value;
            emitVector(out, v.vMps);
            out << YAML::EndMap;
            out << YAML::Key << "attitude" << YAML::Value << YAML::Flow << YAML::BeginMap;
            out << YAML::Key << "pitch" << YAML::Value << v.pitchDeg;
            out << YAML::Key << "heading" << YAML::Value << v.headingDeg;
            out << YAML::Key << "bank" << YAML::Value << v.bankDeg;
            out << YAML::EndMap;
        }
        out << YAML::EndMap;
    }
    out << YAML::EndSeq;

    if (OBJHANDLE focus = world.focus()) out << YAML::Key << "focus" << YAML::Value << world.summarize(focus).name;
    if (!s.modules.empty()) {
        out << YAML::Key << "modules" << YAML::Value << YAML::Flow << YAML::BeginSeq;
        for (const auto& m : s.modules) out << m;
        out << YAML::EndSeq;
    }

    auto& displays = display::DisplaySystem::instance();
    const auto records = displays.records();
    bool anyOpen = false;
    for (const auto& r : records) anyOpen = anyOpen || !r.mode.empty();
    if (anyOpen) {
        out << YAML::Key << "displays" << YAML::Value << YAML::BeginMap;
        for (const auto& r : records)
            if (!r.mode.empty()) out << YAML::Key << r.slotName << YAML::Value << r.mode;
        out << YAML::EndMap;
    }
    const auto status = displays.saveStatus();
    if (!status.empty()) {
        out << YAML::Key << "status" << YAML::Value << YAML::BeginMap;
        for (const auto& [slot, lines] : status) {
            out << YAML::Key << display::slotName(slot) << YAML::Value << YAML::BeginSeq;
            for (const auto& line : lines) out << YAML::DoubleQuoted << line;
            out << YAML::EndSeq;
        }
        out << YAML::EndMap;
    }
    out << YAML::Key << "refresh" << YAML::Value << s.refreshS;

    if (nextAction < s.script.size()) {
        out << YAML::Key << "script" << YAML::Value << YAML::BeginSeq;
        for (std::size_t i = nextAction; i < s.script.size(); ++i) out << YAML::Flow << shiftedAction(s.script[i], now);
        out << YAML::EndSeq;
    }

    YAML::Node run =
        s.runNode.IsDefined() && !s.runNode.IsNull() ? YAML::Clone(s.runNode) : YAML::Node(YAML::NodeType::Map);
    run["max_time"] = timeLeftS(s, now);
    out << YAML::Key << "run" << YAML::Value << run;
    if (!s.expect.empty()) {
        out << YAML::Key << "expect" << YAML::Value << YAML::BeginSeq;
        for (const auto& e : s.expect) out << YAML::Flow << e.node;
        out << YAML::EndSeq;
    }
    out << YAML::EndMap;

    if (!out.good()) throw InputError(file.string(), 0, "--save", "cannot write the scenario: " + out.GetLastError());
    std::ostringstream text;
    text << "# Saved by vantor at sim time " << now << " s of " << printable(s.file.string()) << "\n";
    text << out.c_str() << '\n';
    const std::string saved = text.str();
    checkLoadsAgain(saved, world, file);
    writeWhole(saved, file);
}

}  // namespace vantor::scenario
