// VeyraMFD's scenario lines: the input is the block of lines a display reads
// when it opens. Reading any block leaves a working display: it draws its
// page, answers its keys and writes its own lines.
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "World.h"
#include "display/DisplaySystem.h"
#include "display/StatusBlock.h"
#include "frame/AutopilotDisplay.h"
#include "frame/Registry.h"

VANTOR_CALLBACK void vpcDLLInit(HINSTANCE);

using namespace vantor::fuzz;
using vantor::display::StatusBlock;

namespace {

std::unique_ptr<vantor::World> world;
VESSEL* ship = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    world = std::make_unique<vantor::World>(VANTOR_FUZZ_DATA_DIR);
    vantor::World::setCurrent(world.get());
    world->setStart(51544.5, 0.02);
    vantor::VesselSpec spec{"Ship", "hover-lander", 1.0, vantor::OrbitPlacement{"Earth", 6671e3, 0, 28.5, 0, 0, 0}, {}};
    OBJHANDLE handle = world->addVessel(spec);
    world->setFocus(handle);
    ship = vapiGetVesselInterface(handle);
    vantor::display::DisplaySystem::instance().reset();
    vpcDLLInit(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto lines = splitLines(std::string(reinterpret_cast<const char*>(data), size));
    {
        AutopilotDisplay display(400, 400, ship);
        StatusBlock block(lines);
        display.ReadStatus(block.handle());
        for (uint32_t key : {uint32_t{KEY_DOWN}, uint32_t{KEY_UP}, uint32_t{KEY_RIGHT}})
            display.ConsumeKeyBuffered(key);
        for (int b = 0; b < 6; ++b) display.ButtonLabel(b);
        StatusBlock out;
        display.WriteStatus(out.handle());
    }
    return 0;
}
