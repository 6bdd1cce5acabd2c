// The planet and moon keys as plain functions of the centred body.
#include <gtest/gtest.h>

#include "KXMFD.h"

namespace {

// One row of the key tables: pressing the key with from centred must centre expected. Both are
// body numbers, and key points at a plain function from one such number to the next.
struct KeyCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique within its table.
    const char* name;
    int (*key)(int);
    int from;
    int expected;
};

// Holds no state: each row of the two tables below becomes a separate test of the one body that
// follows.
class SelectionKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SelectionKeys, MoveTheCentredBody) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(c.key(c.from), c.expected);
}

// Body numbers, which must agree with the table's layout: a planet is followed directly by its
// moons. Uranus with its five moons ends at Oberon, so 28 puts Uranus at 23.
constexpr int MOON = 5;
constexpr int IAPETUS = 22;
constexpr int OBERON = 28;

// The two keys are not inverses everywhere. From a moon, previous stops at the moon's own planet
// while next goes on to the following planet. Next passes from the Sun through the vessel to
// Mercury, but previous leads from all three straight to Neptune.
INSTANTIATE_TEST_SUITE_P(PlanetKeys, SelectionKeys,
                         ::testing::Values(KeyCase{"PreviousFromMercuryIsNeptune", PreviousPlanet, MERCURY, NEPTUNE},
                                           KeyCase{"PreviousFromSunIsNeptune", PreviousPlanet, SUN, NEPTUNE},
                                           KeyCase{"PreviousFromVesselIsNeptune", PreviousPlanet, SHIP, NEPTUNE},
                                           KeyCase{"PreviousFromVenusIsMercury", PreviousPlanet, VENUS, MERCURY},
                                           KeyCase{"PreviousFromMoonIsItsPlanet", PreviousPlanet, MOON, EARTH},
                                           KeyCase{"PreviousFromSaturnSkipsJupitersMoons", PreviousPlanet, SATURN,
                                                   JUPITER},
                                           KeyCase{"PreviousFromNereidIsNeptune", PreviousPlanet, NEREID, NEPTUNE},
                                           KeyCase{"NextFromNeptuneIsMercury", NextPlanet, NEPTUNE, MERCURY},
                                           KeyCase{"NextFromNereidIsMercury", NextPlanet, NEREID, MERCURY},
                                           KeyCase{"NextFromSunIsVessel", NextPlanet, SUN, SHIP},
                                           KeyCase{"NextFromVesselIsMercury", NextPlanet, SHIP, MERCURY},
                                           KeyCase{"NextFromEarthSkipsMoon", NextPlanet, EARTH, MARS},
                                           KeyCase{"NextFromIoIsSaturn", NextPlanet, IO, SATURN}),
                         [](const auto& info) { return std::string(info.param.name); });

// These keys stay within a planet and its moons, wrapping at both ends. A body without moons, the
// Sun and the vessel are families of one and map to themselves.
INSTANTIATE_TEST_SUITE_P(
    MoonKeys, SelectionKeys,
    ::testing::Values(KeyCase{"NextFromEarthIsMoon", NextFamilyMember, EARTH, MOON},
                      KeyCase{"NextFromMoonWrapsToEarth", NextFamilyMember, MOON, EARTH},
                      KeyCase{"PreviousFromEarthWrapsToMoon", PreviousFamilyMember, EARTH, MOON},
                      KeyCase{"NextFromCallistoWrapsToJupiter", NextFamilyMember, CALLISTO, JUPITER},
                      KeyCase{"PreviousFromJupiterWrapsToCallisto", PreviousFamilyMember, JUPITER, CALLISTO},
                      KeyCase{"PreviousFromIoIsJupiter", PreviousFamilyMember, IO, JUPITER},
                      KeyCase{"NextFromIapetusWrapsToSaturn", NextFamilyMember, IAPETUS, SATURN},
                      KeyCase{"PreviousFromUranusWrapsToOberon", PreviousFamilyMember, URANUS, OBERON},
                      KeyCase{"NextFromNereidWrapsToNeptune", NextFamilyMember, NEREID, NEPTUNE},
                      KeyCase{"PreviousFromNeptuneWrapsToNereid", PreviousFamilyMember, NEPTUNE, NEREID},
                      KeyCase{"NextKeepsSun", NextFamilyMember, SUN, SUN},
                      KeyCase{"PreviousKeepsSun", PreviousFamilyMember, SUN, SUN},
                      KeyCase{"NextKeepsVessel", NextFamilyMember, SHIP, SHIP},
                      KeyCase{"PreviousKeepsVessel", PreviousFamilyMember, SHIP, SHIP},
                      KeyCase{"NextKeepsMercury", NextFamilyMember, MERCURY, MERCURY},
                      KeyCase{"PreviousKeepsVenus", PreviousFamilyMember, VENUS, VENUS}),
    [](const auto& info) { return std::string(info.param.name); });

// Walking a whole family either way visits every member once and comes back.
TEST(MoonKeys, FamilyWalksVisitEveryMemberAndWrap) {
    struct Family {
        int planet;
        // Counts the planet too: Earth and its Moon make 2.
        int members;
    };
    for (const Family f : {Family{EARTH, 2}, Family{MARS, 3}, Family{JUPITER, 5}, Family{SATURN, 9}, Family{URANUS, 6},
                           Family{NEPTUNE, 4}}) {
        int forward = f.planet, backward = f.planet;
        // Takes one step fewer than there are members, so neither walk wraps yet. For Saturn's 9,
        // forward runs from +1 to +8 and backward from +8 to +1.
        for (int step = 1; step < f.members; ++step) {
            forward = NextFamilyMember(forward);
            backward = PreviousFamilyMember(backward);
            EXPECT_EQ(forward, f.planet + step) << bodyTable[f.planet].name;
            EXPECT_EQ(backward, f.planet + f.members - step) << bodyTable[f.planet].name;
            EXPECT_EQ(bodyTable[forward].parent, f.planet);
        }
        // The last step closes the ring: forward stands on the last moon here and backward on the
        // first.
        EXPECT_EQ(NextFamilyMember(forward), f.planet) << bodyTable[f.planet].name;
        EXPECT_EQ(PreviousFamilyMember(backward), f.planet) << bodyTable[f.planet].name;
    }
}

// The planet keys visit the eight planets in order both ways, wrapping
// between Neptune and Mercury.
TEST(PlanetKeys, NextVisitsThePlanetsInOrder) {
    // Mercury stands at both ends so that the wrap is checked as an ordinary step: nine entries,
    // eight steps.
    const int order[] = {MERCURY, VENUS, EARTH, MARS, JUPITER, SATURN, URANUS, NEPTUNE, MERCURY};
    int body = MERCURY;
    for (std::size_t k = 1; k < std::size(order); ++k) {
        body = NextPlanet(body);
        EXPECT_EQ(body, order[k]);
    }
    // Starts with Mercury back to Neptune. Stopping at k = 1 keeps k - 1 in range, as the index is
    // unsigned.
    for (std::size_t k = std::size(order) - 1; k > 0; --k) {
        EXPECT_EQ(PreviousPlanet(order[k]), order[k - 1]);
    }
}

}  // namespace
