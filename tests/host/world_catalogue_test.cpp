// The world's catalogue: bodies, bases and classes from the data files, and
// the host interface's object queries.
#include <cstring>

#include "world_fixture.h"

namespace vantor::test {
namespace {

TEST_F(WorldTest, LoadsTheBodiesTheModulesLookUp) {
    for (const char* name : {"Sun",     "Mercury", "Venus",   "Earth",    "Moon",     "Mars",    "Phobos",  "Deimos",
                             "Jupiter", "Io",      "Europa",  "Ganymede", "Callisto", "Saturn",  "Mimas",   "Enceladus",
                             "Tethys",  "Dione",   "Rhea",    "Titan",    "Hyperion", "Iapetus", "Uranus",  "Miranda",
                             "Ariel",   "Umbriel", "Titania", "Oberon",   "Neptune",  "Triton",  "Proteus", "Nereid"}) {
        SCOPED_TRACE(name);
        OBJHANDLE b = vapiGetGbodyByName(name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(vapiGetObjectByName(name), b);
        EXPECT_GT(vapiGetSize(b), 0);
        EXPECT_GT(vapiGetMass(b), 0);
        EXPECT_EQ(vapiGetVesselInterface(b), nullptr);  // a body is no vessel
    }
    OBJHANDLE moon = vapiGetGbodyByName("Moon");
    // Scenarios put a 100 km orbit at a = 1837400 m.
    EXPECT_DOUBLE_EQ(vapiGetSize(moon), 1737400.0);
    EXPECT_FALSE(vapiPlanetHasAtmosphere(moon));
    EXPECT_TRUE(vapiPlanetHasAtmosphere(vapiGetGbodyByName("Earth")));
    for (const char* cls : {"hover-lander", "tail-sitter", "hover-only", "station", "glider"}) {
        EXPECT_TRUE(world->hasClass(cls)) << cls;
    }
    EXPECT_GT(vapiGetBaseCount(moon), 0);
}

}  // namespace
}  // namespace vantor::test
