// The fixed part of the map's body table: the Sun, the vessel, the eight
// planets in order from the Sun, each followed by its moons.
#include "KXMFD.h"

// Constant rows that IsPlanet looks up by position, so each row must stay at the place its first
// number gives, which is also the value of constants such as JUPITER (9) and TRITON (30). The
// third column is a row number too: inserting or moving a row means renumbering it along with
// those constants.
const BodyEntry bodyTable[BODY_COUNT] = {
    {0, "Sun", 0, RGB(255, 255, 0)},        {1, "ship", 0, RGB(160, 96, 0)},
    {2, "Mercury", 0, RGB(255, 0, 255)},    {3, "Venus", 0, RGB(0, 255, 255)},
    {4, "Earth", 0, RGB(0, 255, 0)},        {5, "Moon", 4, RGB(0, 0, 255)},
    {6, "Mars", 0, RGB(255, 0, 0)},         {7, "Phobos", 6, RGB(128, 0, 0)},
    {8, "Deimos", 6, RGB(160, 96, 0)},      {9, "Jupiter", 0, RGB(192, 128, 0)},
    {10, "Io", 9, RGB(128, 0, 0)},          {11, "Europa", 9, RGB(160, 96, 0)},
    {12, "Ganymede", 9, RGB(128, 128, 0)},  {13, "Callisto", 9, RGB(0, 128, 0)},
    {14, "Saturn", 0, RGB(128, 128, 128)},  {15, "Mimas", 14, RGB(128, 0, 0)},
    {16, "Enceladus", 14, RGB(160, 96, 0)}, {17, "Tethys", 14, RGB(128, 128, 0)},
    {18, "Dione", 14, RGB(0, 128, 0)},      {19, "Rhea", 14, RGB(0, 0, 128)},
    {20, "Titan", 14, RGB(128, 0, 128)},    {21, "Hyperion", 14, RGB(160, 32, 32)},
    {22, "Iapetus", 14, RGB(32, 160, 32)},  {23, "Uranus", 0, RGB(128, 0, 128)},
    {24, "Miranda", 23, RGB(128, 0, 0)},    {25, "Ariel", 23, RGB(160, 96, 0)},
    {26, "Umbriel", 23, RGB(128, 128, 0)},  {27, "Titania", 23, RGB(0, 128, 0)},
    {28, "Oberon", 23, RGB(0, 0, 128)},     {29, "Neptune", 0, RGB(0, 128, 128)},
    {30, "Triton", 29, RGB(128, 0, 0)},     {31, "Proteus", 29, RGB(160, 96, 0)},
    {32, "Nereid", 29, RGB(128, 128, 0)},
};

// The range test runs first, so -1 or 33 gives false without reading outside the table. Jupiter
// (9) has parent 0 and passes, Io (10) has parent 9 and does not; the Sun passes as well, its own
// parent being 0.
bool IsPlanet(int body) { return body >= 0 && body < BODY_COUNT && bodyTable[body].parent == SUN; }
