// The data files: the first byte chooses the solar system, the bases or a
// vessel class, the rest is that file; the other files are the shipped ones.
// A file is refused with an InputError, or it gives a world whose bodies,
// bases and vessels have finite positions and masses at the start.
#include <cmath>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "InputError.h"
#include "World.h"

using namespace vantor::fuzz;
namespace fs = std::filesystem;

namespace {

enum Kind { SolarSystem, Bases, VesselClass, kKinds };

// One data folder per kind, the shipped files copied in except the fuzzed one.
fs::path folderFor(Kind kind) { return workDir() / ("data" + std::to_string(kind)); }

void prepare() {
    const fs::path shipped = VANTOR_FUZZ_DATA_DIR;
    for (int k = 0; k < kKinds; ++k) {
        const fs::path dir = folderFor(static_cast<Kind>(k));
        fs::create_directories(dir / "vessels");
        fs::copy_file(shipped / "solar-system.yaml", dir / "solar-system.yaml");
        fs::copy_file(shipped / "bases.yaml", dir / "bases.yaml");
    }
    // The vessel class folder of the others holds one shipped class.
    for (Kind k : {SolarSystem, Bases})
        fs::copy_file(shipped / "vessels/station.yaml", folderFor(k) / "vessels/station.yaml");
}

bool finite(const VECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void checkWorld(vantor::World& world, Kind kind) {
    vantor::World::setCurrent(&world);
    world.setStart(51544.5, 0.02);
    for (int i = 0; i < vapiGetGbodyCount(); ++i) {
        OBJHANDLE body = vapiGetGbodyByIndex(i);
        VECTOR3 r{}, v{};
        vapiGetGlobalPos(body, &r);
        vapiGetGlobalVel(body, &v);
        FUZZ_CHECK(finite(r) && finite(v), "a body accepted with a non-finite position or velocity");
        FUZZ_CHECK(std::isfinite(vapiGetPlanetCurrentRotation(body)), "a body accepted with a non-finite rotation");
        for (int b = 0; b < vapiGetBaseCount(body); ++b) {
            OBJHANDLE base = vapiGetBaseByIndex(body, b);
            double lng = 0, lat = 0, rad = 0;
            vapiGetBaseEquPos(base, &lng, &lat, &rad);
            FUZZ_CHECK(std::isfinite(lng) && std::isfinite(lat) && std::isfinite(rad), "a base accepted off the map");
            vapiGetGlobalPos(base, &r);
            FUZZ_CHECK(finite(r), "a base accepted with a non-finite position");
        }
    }
    if (kind == VesselClass && world.hasClass("fuzzed")) {
        vantor::VesselSpec spec{"Probe", "fuzzed", 1.0, vantor::OrbitPlacement{"Earth", 7000e3, 0, 0, 0, 0, 0}, {}};
        try {
            OBJHANDLE h = world.addVessel(spec);
            const vantor::VesselSummary s = world.summarize(h);
            FUZZ_CHECK(std::isfinite(s.massKg) && s.massKg > 0, "a class accepted that gives a vessel no finite mass");
            FUZZ_CHECK(finite(s.rM) && finite(s.vMps), "a class accepted that gives a vessel no finite state");
        } catch (const std::invalid_argument&) {
            // refused with a message: fine
        }
    }
    vantor::World::setCurrent(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prepare();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const Kind kind = static_cast<Kind>(data[0] % kKinds);
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const fs::path dir = folderFor(kind);
    switch (kind) {
        case SolarSystem:
            writeFile(dir / "solar-system.yaml", text);
            break;
        case Bases:
            writeFile(dir / "bases.yaml", text);
            break;
        default:
            writeFile(dir / "vessels/fuzzed.yaml", text);
            break;
    }
    try {
        vantor::World world(dir);
        checkWorld(world, kind);
    } catch (const vantor::InputError&) {
        // refused with file, line and key: fine
    }
    return 0;
}
