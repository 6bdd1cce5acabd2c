// A data file of the wrong shape is refused with an InputError naming the
// file and the key, never with an exception of the YAML library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "InputError.h"
#include "World.h"
#include "scenario_test_support.h"

namespace vantor {
namespace {

TEST(WorldDataFiles, ATopLevelMapWithoutItsListIsRefused) {
    struct Case {
        const char* name;
        const char* file;  // the file replaced
        const char* text;
        const char* key;
    };
    const Case cases[] = {
        {"solar system without bodies", "solar-system.yaml", "title: none\n", "bodies"},
        {"solar system that is a list", "solar-system.yaml", "- 1\n", "bodies"},
        {"bases without bases", "bases.yaml", "pads: []\n", "bases"},
        {"bases as a scalar", "bases.yaml", "nothing\n", "bases"},
    };
    const std::filesystem::path shipped = dataDirectory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScratchDir dir;
        std::filesystem::copy_file(shipped / "solar-system.yaml", dir.path() / "solar-system.yaml");
        std::filesystem::copy_file(shipped / "bases.yaml", dir.path() / "bases.yaml");
        std::filesystem::create_directory(dir.path() / "vessels");
        dir.write(c.file, c.text);
        try {
            World world(dir.path());
            ADD_FAILURE() << "accepted";
        } catch (const InputError& error) {
            EXPECT_EQ(error.key(), c.key);
            EXPECT_THAT(error.file(), ::testing::HasSubstr(c.file));
        }
    }
}

}  // namespace
}  // namespace vantor
