// KXMFD: a display mode ("KorvexMFD") that draws a top view of the solar
// system: the Sun, the planets and their major moons as discs of their true
// size, lines from the centred body to the planets and to its moons, and a
// cross for the vessel that owns the display.
//
// The module is a set of plain functions around one display class. The
// functions that decide what the keys do and where things land on the
// screen take plain values, so they can be checked without a host.
#pragma once

#include <cstddef>

#include "VantorAPI.h"

// ---------------------------------------------------------------------------
// Body table

constexpr int BODY_COUNT = 33;
constexpr int SUN = 0;
constexpr int SHIP = 1;  // the vessel that owns the display
constexpr int MERCURY = 2;
constexpr int VENUS = 3;
constexpr int EARTH = 4;
constexpr int MARS = 6;
constexpr int JUPITER = 9;
constexpr int IO = 10;
constexpr int CALLISTO = 13;
constexpr int SATURN = 14;
constexpr int URANUS = 23;
constexpr int NEPTUNE = 29;
constexpr int TRITON = 30;
constexpr int NEREID = 32;

// Fixed part of a table entry: name, parent body and drawing colour.
struct BodyEntry {
    int index;
    const char* name;  // the host's name of the body; "ship" for the vessel
    int parent;        // 0 for the planets (and the vessel); the Sun is its own parent
    COLORREF colour;
};

extern const BodyEntry bodyTable[BODY_COUNT];

// A planet is a body whose parent is the Sun; this includes the vessel.
bool IsPlanet(int body);

// ---------------------------------------------------------------------------
// Keys: what the selection keys do to the centred body. Every function takes
// the centred body (0 ... 32) and returns the new one.

// Next planet, wrapping from past Nereid to Mercury. From the Sun it is the vessel.
int NextPlanet(int selected);
// Previous planet; from Mercury, the Sun or the vessel it is Neptune.
int PreviousPlanet(int selected);
// Next member of the centred body's family (a planet and its moons), wrapping
// from the last moon to the planet. Bodies without moons stay where they are.
int NextFamilyMember(int selected);
// Previous member, wrapping from the planet to its last moon.
int PreviousFamilyMember(int selected);

// ---------------------------------------------------------------------------
// Map geometry

// Zoom limits: each zoom key doubles or halves the zoom, so zoom stays a
// power of two and returns exactly; the limits keep it finite and non-zero.
constexpr double ZOOM_MIN = 0x1p-64;
constexpr double ZOOM_MAX = 0x1p64;
double ZoomedIn(double zoom);
double ZoomedOut(double zoom);

// Pixels per metre. With a body centred, the vessel lies a quarter of the
// display width from the centre at zoom 1; with the vessel centred the scale
// is the zoom itself. Returns 0 when no finite scale exists (the vessel sits
// on the centred body's centre).
double MapScale(int selected, const VECTOR3& vesselPos, const VECTOR3& centredPos, int width, double zoom);

// A point on the display in pixels, before rounding down.
struct ScreenPoint {
    double x, y;
};

// Screen point of a body at Sun-relative position pos when the body at
// centredPos sits at the centre of a width x height display. The view looks
// down on the x-z plane with +z upwards on the display.
ScreenPoint ProjectToScreen(const VECTOR3& pos, const VECTOR3& centredPos, double scale, int width, int height);

// Clips the segment a-b to the rectangle [left, right] x [top, bottom].
// Returns false when no part of it is inside (or an end is not finite);
// otherwise a and b are moved to the ends of the part inside.
bool ClipLine(ScreenPoint& a, ScreenPoint& b, double left, double top, double right, double bottom);

// Writes a distance in metres by its size: metres, then k, M, G with two
// decimals, and AU from 1e12 m on.
void FormatDistance(double distance, char* text, std::size_t size);

// The body nearest to the vessel among the Sun (distance |positions[SUN -> ship]|)
// and entries 2 ... 32 (distance |shipRelative|); bodies not known to the host
// are passed over, the earlier entry wins a tie.
int NearestBody(const VECTOR3 positions[BODY_COUNT], const VECTOR3 shipRelative[BODY_COUNT],
                const bool known[BODY_COUNT]);

// ---------------------------------------------------------------------------
// The display

constexpr int MAX_DISPLAYS = 4;

// Key codes of the map's keys.
enum KorvexKey : uint32_t {
    KEY_AUTOZOOM = 0x1E,     // A
    KEY_SHIP = 0x19,         // P
    KEY_SUN = 0x1F,          // S
    KEY_TEXT = 0x14,         // T
    KEY_RESET = 0x13,        // R
    KEY_MOON_PREV = 0x32,    // M
    KEY_MOON_NEXT = 0x31,    // N
    KEY_PLANET_PREV = 0x2F,  // V
    KEY_PLANET_NEXT = 0x2E,  // C
    KEY_ZOOM_IN = 0x2C,      // Z
    KEY_ZOOM_OUT = 0x2D      // X
};

class KorvexMFD : public MFD {
public:
    // Takes slot `slot` of the display table (the caller has checked it is free).
    KorvexMFD(uint32_t width, uint32_t height, VESSEL* vessel, int slot);
    ~KorvexMFD() override;
    KorvexMFD(const KorvexMFD&) = delete;
    KorvexMFD& operator=(const KorvexMFD&) = delete;

    void Update(HDC hdc) override;
    bool ConsumeKeyBuffered(uint32_t key) override;
    bool ConsumeButton(int button, int event) override;
    char* ButtonLabel(int button) override;
    int ButtonMenu(const MFDBUTTONMENU** menu) const override;

    // Reads every body's position from the host (called before each step).
    void RefreshPositions();
    // Deletes the pens early (module unload while the display is still open).
    void ReleasePens();

    // Per-display part of the body table.
    OBJHANDLE handle[BODY_COUNT] = {};
    double radius[BODY_COUNT] = {};
    HPEN solidPen[BODY_COUNT] = {};
    HPEN dottedPen[BODY_COUNT] = {};
    int parent[BODY_COUNT] = {};

    int W = 0, H = 0, lineHeight = 0;
    VECTOR3 positions[BODY_COUNT] = {};     // relative to the Sun, m
    VECTOR3 shipRelative[BODY_COUNT] = {};  // relative to the vessel, m
    int32_t selected = SUN;
    int32_t nearest = SUN;
    double zoom = 1.0;
    bool showText = true;
    int textRow = 0;

private:
    bool Known(int body) const;
    double Scale() const;
    ScreenPoint Screen(int body, double scale) const;
    void DrawLine(HDC hdc, HPEN pen, ScreenPoint from, ScreenPoint to) const;
    void DrawDisc(HDC hdc, int body, double scale) const;
    void DrawText(HDC hdc);
    void DrawBodies(HDC hdc, double scale) const;
    void DrawLinks(HDC hdc, double scale) const;
    void DrawVessel(HDC hdc, double scale) const;

    int slot_;
};

// ---------------------------------------------------------------------------
// Module state

extern int modeId;
extern KorvexMFD* displaySlots[MAX_DISPLAYS];
extern HPEN whitePen;

// The mode's message procedure: a new display on message 1 when a slot is
// free, otherwise 0.
intptr_t KorvexMsgProc(UINT message, UINT display, WPARAM wparam, LPARAM lparam);

VANTOR_CALLBACK void InitModule(HINSTANCE module);
VANTOR_CALLBACK void ExitModule(HINSTANCE module);
VANTOR_CALLBACK void vpcPreStep(double simt, double simdt, double mjd);
VANTOR_CALLBACK int GetModuleVersion();
