// A data file of the wrong shape is refused with an InputError naming the
// file and the key, never with an exception of the YAML library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "InputError.h"
#include "World.h"
#include "scenario_test_support.h"

namespace vantor {
namespace {

// Loads a world from a copy of the shipped data folder with `file` replaced
// by `text`; the error it raises, or none (reported as a failure) when the
// world is accepted.
std::optional<InputError> loadWith(const char* file, const char* text) {
    const std::filesystem::path shipped = dataDirectory();
    testing::ScratchDir dir;
    std::filesystem::copy_file(shipped / "solar-system.yaml", dir.path() / "solar-system.yaml");
    std::filesystem::copy_file(shipped / "bases.yaml", dir.path() / "bases.yaml");
    std::filesystem::create_directory(dir.path() / "vessels");
    dir.write(file, text);
    try {
        World world(dir.path());
    } catch (const InputError& error) {
        return error;
    }
    ADD_FAILURE() << "accepted";
    return std::nullopt;
}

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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (const std::optional<InputError> refused = loadWith(c.file, c.text)) {
            const InputError& error = *refused;
            EXPECT_EQ(error.key(), c.key);
            EXPECT_THAT(error.file(), ::testing::HasSubstr(c.file));
        }
    }
}

// The data files are read like scenarios: a key given twice, an unknown key
// or a value of the wrong type names the file, the line and the key path.
TEST(WorldDataFiles, KeysAndTypesAreCheckedAsInScenarios) {
    struct Case {
        const char* name;
        const char* file;  // the file written into a copy of the data folder
        const char* text;
        int line;
        const char* key;
        const char* words;
    };
    const Case cases[] = {
        {"body key twice", "solar-system.yaml",
         "bodies:\n  - name: Sun\n    gm: 1.3e20\n    radius: 7e8\n    gm: 1e20\n", 5, "bodies[0].gm",
         "key given twice"},
        {"bodies twice", "solar-system.yaml", "bodies: []\nbodies: []\n", 2, "bodies", "key given twice"},
        {"body orbit key unknown", "solar-system.yaml",
         "bodies:\n  - {name: Sun, gm: 1.3e20, radius: 7e8}\n  - {name: Moon, parent: Sun, gm: 4.9e12, radius: 1.7e6,\n"
         "     orbit: {a: 3.8e8, ecc: 0.05}}\n",
         4, "bodies.Moon.orbit.ecc", "unknown key"},
        {"negative J2", "solar-system.yaml",
         "bodies:\n  - {name: Sun, gm: 1.3e20, radius: 7e8}\n  - {name: Moon, parent: Sun, gm: 4.9e12, radius: 1.7e6,\n"
         "     oblateness: {j2: -2e-4, radius: 1.738e6}, orbit: {a: 3.8e8}}\n",
         4, "bodies.Moon.oblateness.j2", "must not be negative"},
        {"J2 without its radius", "solar-system.yaml",
         "bodies:\n  - {name: Sun, gm: 1.3e20, radius: 7e8}\n  - {name: Moon, parent: Sun, gm: 4.9e12, radius: 1.7e6,\n"
         "     oblateness: {j2: 2e-4}, orbit: {a: 3.8e8}}\n",
         4, "bodies.Moon.oblateness.radius", "missing key"},
        {"pad key twice", "bases.yaml",
         "bases:\n  - name: X\n    body: Moon\n    lng: 0\n    lat: 0\n"
         "    pads: [{lng: 0, lat: 0, lat: 1}]\n",
         6, "bases[0].pads[0].lat", "key given twice"},
        {"base latitude a text", "bases.yaml", "bases:\n  - {name: X, body: Moon, lng: 0, lat: north}\n", 2,
         "bases[0].lat", "expected a number"},
        {"class key twice", "vessels/probe.yaml", "mass: 1000\npropellant: 10\nmass: 2000\n", 3, "classes.probe.mass",
         "key given twice"},
        {"class thruster group unknown", "vessels/probe.yaml",
         "mass: 1000\nthrusters:\n  - {max: 10, group: [main, up]}\n", 3, "classes.probe.thrusters[0].group[1]",
         "unknown thruster group \"up\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (const std::optional<InputError> refused = loadWith(c.file, c.text)) {
            const InputError& error = *refused;
            EXPECT_THAT(error.file(), ::testing::HasSubstr(c.file));
            EXPECT_EQ(error.line(), c.line) << error.describe();
            EXPECT_EQ(error.key(), c.key) << error.describe();
            EXPECT_THAT(error.describe(), ::testing::HasSubstr(c.words));
        }
    }
}

}  // namespace
}  // namespace vantor
