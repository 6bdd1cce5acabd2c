// GeodrelMFD: the ground-track synchronisation display ("Pallox").
//
// Module-wide state, the per-display record that outlives its display, the
// display class and the functions of the module's parts:
//   GeodrelModule.cpp  callbacks, configuration, display life, scenario lines
//   Orbit.cpp, GroundTrack.cpp  conics and the rotating surface
//   SyncPasses.cpp     passes over the target and the plane change
//   Deorbit.cpp        the de-orbit burn and its page lines
//   SyncPage.cpp       the page drawing and number formatting
//   SyncKeys.cpp       keys, buttons, input boxes, value parsing
#pragma once

#include <string>

#include "Orbit.h"
#include "VantorAPI.h"

class SyncMfd;

constexpr int NAME_LENGTH = 32;  // text fields hold at most 31 characters
constexpr int MAX_PASSES = 8;
constexpr int STATE_SLOTS = 8;

enum EncounterMode { ENC_LATITUDE = 0, ENC_CLOSEST = 1, ENC_APOAPSIS = 2, ENC_PERIAPSIS = 3 };

// ---------------------------------------------------------------------------
// The settings and results of one display slot.
struct SyncState {
    SyncMfd* owner = nullptr;  // display showing the record now, null when none
    int users = 0;             // open displays showing the record
    char refName[NAME_LENGTH] = "none";
    char baseName[NAME_LENGTH] = "none";
    char refShown[NAME_LENGTH] = "";
    char targetShown[NAME_LENGTH] = "";
    double reentryAngle = 2 * RAD;  // rad
    double anticipation = 3 * RAD;  // rad
    double refAltitude = 40;        // km
    double passTime = 0;            // s
    double bestTime = 0;            // s
    double bestTrL = 0;
    double apsisTrL = 0;
    double deorbitTrL = 0;
    double targetLat = 0;  // rad, north positive
    double targetLng = 0;  // rad, east positive
    double planeChange = 0;
    double nodeTrL = 0;
    double planeBurnTime = 0;  // s
    double nodeTime = 0;       // s
    int bestIndex = 0;
    int firstCrossing = 0;
    int directMode = 0;   // 0 Equator, 1 Direct
    int displayMode = 3;  // 1 text, 2 graphics, 3 both
    int encounterMode = ENC_CLOSEST;
    int orbitCount = 8;
    bool nodeAhead = false;
    bool deorbitShown = false;

    explicit SyncState(SyncMfd* creator = nullptr) : owner(creator) {}

    // Scenario lines "Target", "Reference" and "Data".
    void WriteStatus(FILEHANDLE scenario) const;
    void ReadStatus(FILEHANDLE scenario);
};

// Copies text into a 32-byte field, cut to 31 characters.
void CopyName(char (&field)[NAME_LENGTH], const char* text);
// Line formatting and parsing behind WriteStatus / ReadStatus.
std::string StatusName(const char* name);  // plain (blanks as underscores) or quoted
std::string StatusData(const SyncState& state);
// Applies one scenario line; false when it starts with none of the keys.
bool ReadStatusLine(SyncState& state, const char* line);

// ---------------------------------------------------------------------------
// The display.
class SyncMfd : public MFD {
public:
    SyncMfd(uint32_t width, uint32_t height, VESSEL* vessel, int slot);
    ~SyncMfd() override;

    void Update(HDC hdc) override;
    bool ConsumeKeyBuffered(uint32_t key) override;
    bool ConsumeButton(int button, int event) override;
    char* ButtonLabel(int button) override;
    int ButtonMenu(const MFDBUTTONMENU** menu) const override;
    void WriteStatus(FILEHANDLE scenario) const override;
    void ReadStatus(FILEHANDLE scenario) override;
    void StoreStatus() const override {}
    void RecallStatus() override {}

    int lineHeight = 0;  // pixels
    int topLine = 0;     // y of the first data line
    SyncState* state = nullptr;
    int slot = 2;
    uint32_t width = 0, height = 0;
    SyncMfd* nextDisplay = nullptr;  // list of open displays of the module

    // Opens the host's input box number `box` (2 ... 9).
    void OpenInput(int box);
};

// ---------------------------------------------------------------------------
// Module-wide state
extern COLORREF colours[11];  // colours[1] .. colours[10] are Color_01 .. Color_10
extern uint32_t modeKey;
extern int modeId;
extern HPEN modulePens[4];  // Color_05, Color_07, Color_08, Color_10
extern VESSEL* focusVessel;
extern SyncState* stateSlots[STATE_SLOTS];
extern int pendingInput;

// Configuration "Config/Navex.cfg": defaults, then the file's values.
void SetDefaultConfig();
void ReadConfig(const char* path);
// Applies one configuration line; false when it names no key or its value does not parse.
bool ReadConfigLine(const char* line);
// Appends one line to "BUGREPORT.txt".
void BugReport(const char* message);
// Whether `mfd` is a display of this module that is still open.
bool DisplayAlive(const SyncMfd* mfd);

// ---------------------------------------------------------------------------
// Passes over the target (one update; nothing here is kept).
struct PassRow {
    double time = 0;     // s
    double value = 0;    // latitude mode: longitude difference; others: angular distance (rad)
    double heading = 0;  // rad
};

struct SyncUpdate {
    OBJHANDLE body = nullptr;
    VESSEL* vessel = nullptr;
    RotatingBody planet;
    Orbit ship, equator;
    double relInc = 0;                      // ship plane against the equator
    double node = 0;                        // true longitude of the ship's ascending node on the equator
    double L1 = 0, L2 = 0, t1 = 0, t2 = 0;  // crossings of the target latitude
    bool outOfRange = false;
    PassRow rows[MAX_PASSES];
};

// Steps of one update: reference body and target (false without a body),
// then the passes, the plane change.
bool SyncSetup(SyncState& state, SyncUpdate& u);
void ComputePasses(SyncState& state, SyncUpdate& u);
void ComputePlaneChange(SyncState& state, SyncUpdate& u);
// Whether a ground track of inclination relInc never reaches latitude lat.
bool LatitudeOutOfReach(double lat, double relInc);
// One closest approach of the ground track to the rotating target, searched
// over one revolution from true longitude `start`.
bool ClosestPassage(const RotatingBody& body, const Orbit& ship, double lng, double lat, double start, double& distance,
                    double& time, double& heading, double& end);

// ---------------------------------------------------------------------------
// De-orbit program
// Descent ellipse from apoapsis r0 down to radius rE at flight-path angle gamma:
// true-anomaly arc from the burn to the entry, and the speed after the burn.
void DeorbitSolve(double mu, double r0, double rE, double gamma, double& arc, double& vApo);
struct DeorbitResult {
    double arc = 0, vApo = 0, dv = 0, burnTime = 0;
};
DeorbitResult ComputeDeorbit(SyncState& state, const SyncUpdate& u);
struct PageLayout;
void DrawDeorbitLines(HDC hdc, SyncState& state, const SyncUpdate& u, const PageLayout& layout);

// ---------------------------------------------------------------------------
// Page
struct PageLayout {
    int W = 400, H = 400, lineHeight = 19, topLine = 57;
};
void DrawSyncPage(SyncState& state, HDC hdc);
void DrawSyncPage(SyncState& state, HDC hdc, const PageLayout& layout);
std::string FormatValue(double value, bool angle = false);
void TextValue(HDC hdc, int x, int y, const char* label, double value, const char* suffix = nullptr);
void TextAngle(HDC hdc, int x, int y, const char* label, double degrees, const char* suffix = nullptr);
void TextPair(HDC hdc, int x, int y, const char* label, const char* text);
void DrawCircle(HDC hdc, double x1, double y1, double x2, double y2, int W, int H);
bool LineTouches(double x1, double y1, double x2, double y2, int W, int H);
void DrawLine(HDC hdc, double x1, double y1, double x2, double y2, int W, int H);
double ToDrawing(double tra, double e);
double FromDrawing(double psi, double e);

// ---------------------------------------------------------------------------
// Keys and values
constexpr int KEY_COUNT = 12;
extern const uint32_t buttonKeys[KEY_COUNT];
// Stores a typed text into the record by pendingInput; false keeps the box open.
bool ApplyInput(SyncState& state, int box, const char* text);
bool InputCallback(void* id, char* text, void* userData);
double ParseValue(const char* text);
double ParseDate(const char* text);
