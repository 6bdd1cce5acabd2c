// Module frame: the callbacks the host calls, the colour configuration, the
// life of the displays and their records, and the scenario lines.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "GeodrelMFD.h"

// ---------------------------------------------------------------------------
// Module-wide state

COLORREF colours[11];
uint32_t modeKey = 0x30;
int modeId = 0;
HPEN modulePens[4] = {nullptr, nullptr, nullptr, nullptr};
VESSEL* focusVessel = nullptr;
SyncState* stateSlots[STATE_SLOTS] = {};
int pendingInput = 0;

// Open displays, linked through SyncMfd::nextDisplay, so that an input box
// answered after its display closed finds nothing to write to.
static SyncMfd* firstDisplay = nullptr;
static const char* CONFIG_FILE = "Config/Navex.cfg";
static const char* BUGREPORT_FILE = "BUGREPORT.txt";

// ---------------------------------------------------------------------------
// Text fields

void CopyName(char (&field)[NAME_LENGTH], const char* text) {
    if (!text) text = "";
    std::snprintf(field, NAME_LENGTH, "%s", text);
}

static bool StartsWithKey(const char* line, const char* key) {
    size_t n = std::strlen(key);
    for (size_t i = 0; i < n; ++i) {
        if (line[i] == '\0') return false;
        if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(key[i])))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Configuration

void SetDefaultConfig() {
    static const COLORREF defaults[11] = {0,        0x009900, 0x006600, 0x00CC00, 0x00EEAA, 0x00BBBB,
                                          0x00DDDD, 0x999999, 0x666666, 0x0000DD, 0xEEEEEE};
    for (int i = 0; i < 11; ++i) colours[i] = defaults[i];
    modeKey = 0x30;
}

// Reads a hexadecimal value from the text right after a key.
static bool ReadHex(const char* text, uint32_t& value) {
    unsigned int v = 0;
    if (std::sscanf(text, "%x", &v) != 1) return false;
    value = v;
    return true;
}

bool ReadConfigLine(const char* line) {
    for (int i = 1; i <= 10; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "Color_%02d", i);
        if (StartsWithKey(line, key)) return ReadHex(line + 8, colours[i]);
    }
    if (StartsWithKey(line, "PalloxKey")) return ReadHex(line + 9, modeKey);
    return false;
}

// Reads one line of the file into `line`: its first 127 bytes, the rest up
// to the line end dropped. Counts bytes rather than string length, so that a
// NUL inside a line cannot make the line end look missing. False at the end
// of the file.
static bool ReadConfigFileLine(std::FILE* file, char (&line)[128]) {
    size_t kept = 0;
    int c = std::fgetc(file);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = std::fgetc(file))
        if (kept < sizeof line - 1) line[kept++] = static_cast<char>(c);
    line[kept] = '\0';
    return true;
}

void ReadConfig(const char* path) {
    std::FILE* file = std::fopen(path, "r");
    if (!file) return;
    char line[128];
    // What a line says ends at a NUL byte, if it holds one.
    while (ReadConfigFileLine(file, line)) ReadConfigLine(line);
    std::fclose(file);
}

void BugReport(const char* message) {
    std::FILE* file = std::fopen(BUGREPORT_FILE, "a");
    if (!file) return;
    std::fputs(message, file);
    std::fputs("\n", file);
    std::fclose(file);
}

// ---------------------------------------------------------------------------
// Records and displays

static bool HeldBySlot(const SyncState* record) {
    for (SyncState* held : stateSlots)
        if (held == record) return true;
    return false;
}

// Forgets the slot records; those no display shows leave memory now, the
// others when their last display closes.
static void ForgetSlots() {
    for (SyncState*& record : stateSlots) {
        SyncState* forgotten = record;
        record = nullptr;
        if (forgotten && forgotten->users == 0) delete forgotten;
    }
}

bool DisplayAlive(const SyncMfd* mfd) {
    for (SyncMfd* d = firstDisplay; d; d = d->nextDisplay)
        if (d == mfd) return true;
    return false;
}

static void LinkDisplay(SyncMfd* mfd) {
    mfd->nextDisplay = firstDisplay;
    firstDisplay = mfd;
}

static void UnlinkDisplay(SyncMfd* mfd) {
    for (SyncMfd** link = &firstDisplay; *link; link = &(*link)->nextDisplay) {
        if (*link == mfd) {
            *link = mfd->nextDisplay;
            return;
        }
    }
}

SyncMfd::SyncMfd(uint32_t w, uint32_t h, VESSEL* vessel, int displaySlot)
    : MFD(w, h, vessel), slot(displaySlot), width(w), height(h) {
    focusVessel = vessel;
    if (h >= 281 && h <= 299) {
        lineHeight = 14;
        topLine = 40;
    } else {
        lineHeight = static_cast<int>(h / 21);
        topLine = static_cast<int>(h / 7);
    }
    // Displays 0 and 1 take over the record their slot keeps; any other
    // display has a record of its own.
    if (slot == 0 || slot == 1) {
        if (stateSlots[slot]) {
            state = stateSlots[slot];
            state->owner = this;
        } else {
            state = new SyncState(this);
            stateSlots[slot] = state;
        }
    } else {
        state = new SyncState(this);
    }
    ++state->users;
    LinkDisplay(this);
}

SyncMfd::~SyncMfd() {
    UnlinkDisplay(this);
    if (state->owner == this) state->owner = nullptr;
    if (--state->users == 0 && !HeldBySlot(state)) delete state;
}

void SyncMfd::Update(HDC hdc) {
    PageLayout layout;
    layout.W = static_cast<int>(width);
    layout.H = static_cast<int>(height);
    layout.lineHeight = lineHeight;
    layout.topLine = topLine;
    DrawSyncPage(*state, hdc, layout);
    SelectObject(hdc, GetStockObject(NULL_BRUSH));
    SelectObject(hdc, GetStockObject(WHITE_PEN));
    SelectObject(hdc, GetStockObject(SYSTEM_FONT));
}

void SyncMfd::WriteStatus(FILEHANDLE scenario) const { state->WriteStatus(scenario); }
void SyncMfd::ReadStatus(FILEHANDLE scenario) { state->ReadStatus(scenario); }

// ---------------------------------------------------------------------------
// Scenario lines

// Scenario names come in two forms. The plain form is the name with each
// blank written as an underscore; it is the only form older files hold, and
// it is still written for every name that it carries unchanged. Any other
// name (empty, holding an underscore, a byte outside printable ASCII, or
// starting with a double quote) is written quoted: "..." with \\, \", \t,
// \r, \n and \xHH for every other byte outside printable ASCII. A value that
// starts with a quote but is no well-formed quoted name reads in the plain
// form, as it always did.

static bool PlainFormKeeps(const char* name) {
    if (name[0] == '\0' || name[0] == '"') return false;
    for (const char* c = name; *c; ++c) {
        unsigned char u = static_cast<unsigned char>(*c);
        if (*c == '_' || u < 0x20 || u >= 0x7F) return false;
    }
    return true;
}

std::string StatusName(const char* name) {
    std::string text;
    if (PlainFormKeeps(name)) {
        text = name;
        for (char& c : text)
            if (c == ' ') c = '_';
        return text;
    }
    text = "\"";
    for (const char* c = name; *c; ++c) {
        unsigned char u = static_cast<unsigned char>(*c);
        switch (*c) {
            case '\\':
                text += "\\\\";
                break;
            case '"':
                text += "\\\"";
                break;
            case '\t':
                text += "\\t";
                break;
            case '\r':
                text += "\\r";
                break;
            case '\n':
                text += "\\n";
                break;
            default:
                if (u < 0x20 || u >= 0x7F) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X", u);
                    text += hex;
                } else {
                    text += *c;
                }
        }
    }
    text += '"';
    return text;
}

static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A quoted name at the start of text; false when text holds none (then
// `field` is untouched). Bytes beyond the field's 31 are dropped.
static bool ReadQuotedName(const char* text, char (&field)[NAME_LENGTH]) {
    if (*text != '"') return false;
    std::string name;
    for (const char* c = text + 1;; ++c) {
        if (*c == '\0') return false;  // no closing quote
        if (*c == '"') break;
        if (*c != '\\') {
            name += *c;
            continue;
        }
        ++c;
        switch (*c) {
            case '\\':
                name += '\\';
                break;
            case '"':
                name += '"';
                break;
            case 't':
                name += '\t';
                break;
            case 'r':
                name += '\r';
                break;
            case 'n':
                name += '\n';
                break;
            case 'x': {
                int high = HexDigit(c[1]);
                int low = high < 0 ? -1 : HexDigit(c[2]);
                if (low < 0 || (high == 0 && low == 0)) return false;
                name += static_cast<char>(high * 16 + low);
                c += 2;
                break;
            }
            default:
                return false;
        }
    }
    CopyName(field, name.c_str());
    return true;
}

// A name from the text after its key: quoted, or the first word with
// underscores standing for blanks. No word leaves the field as it was.
static void ReadStatusName(const char* text, char (&field)[NAME_LENGTH]) {
    while (*text == ' ' || *text == '\t') ++text;
    if (ReadQuotedName(text, field)) return;
    char word[NAME_LENGTH];
    if (std::sscanf(text, "%31s", word) != 1) return;
    for (char* c = word; *c; ++c)
        if (*c == '_') *c = ' ';
    CopyName(field, word);
}

std::string StatusData(const SyncState& s) {
    // Ten significant digits keep a typed position to well under a metre.
    char text[160];
    std::snprintf(text, sizeof text, "%.10g %.10g %d %d %.10g %d", s.targetLng, s.targetLat, s.directMode,
                  s.encounterMode, s.apsisTrL, s.orbitCount);
    return text;
}

void SyncState::WriteStatus(FILEHANDLE scenario) const {
    vapiWriteScenario_string(scenario, "Target", StatusName(baseName).c_str());
    vapiWriteScenario_string(scenario, "Reference", StatusName(refName).c_str());
    vapiWriteScenario_string(scenario, "Data", StatusData(*this).c_str());
}

// A whole number from a scenario value, when it is one that fits.
static bool WholeNumber(double value, int& out) {
    if (!std::isfinite(value) || std::fabs(value) > 1e6) return false;
    out = static_cast<int>(value);
    return true;
}

static void ReadStatusData(SyncState& s, const char* text) {
    double v[6];
    int n = std::sscanf(text, "%lg %lg %lg %lg %lg %lg", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    int whole = 0;
    if (n > 0 && std::isfinite(v[0])) s.targetLng = v[0];
    if (n > 1 && std::isfinite(v[1])) s.targetLat = v[1];
    if (n > 2 && WholeNumber(v[2], whole)) s.directMode = whole;
    if (n > 3 && WholeNumber(v[3], whole) && whole >= 0 && whole <= 3) s.encounterMode = whole;
    if (n > 4 && std::isfinite(v[4])) s.apsisTrL = v[4];
    if (n > 5 && WholeNumber(v[5], whole)) s.orbitCount = whole;
}

bool ReadStatusLine(SyncState& s, const char* line) {
    if (StartsWithKey(line, "Target")) {
        ReadStatusName(line + 6, s.baseName);
        return true;
    }
    if (StartsWithKey(line, "Reference")) {
        ReadStatusName(line + 9, s.refName);
        return true;
    }
    if (StartsWithKey(line, "Data")) {
        ReadStatusData(s, line + 4);
        return true;
    }
    return false;
}

void SyncState::ReadStatus(FILEHANDLE scenario) {
    char* line = nullptr;
    while (vapiReadScenario_nextline(scenario, line)) {
        if (!line || !ReadStatusLine(*this, line)) break;
    }
}

// ---------------------------------------------------------------------------
// Callbacks

static intptr_t MsgProc(UINT message, UINT display, WPARAM wparam, LPARAM lparam) {
    if (message != MFD_OPENED) return 0;
    uint32_t w = static_cast<uint32_t>(wparam & 0xFFFF);
    uint32_t h = static_cast<uint32_t>((wparam >> 16) & 0xFFFF);
    int slot = display > 2 ? 2 : static_cast<int>(display);
    try {
        MFD* mfd = new SyncMfd(w, h, reinterpret_cast<VESSEL*>(lparam), slot);
        return reinterpret_cast<intptr_t>(mfd);
    } catch (...) {
        return 0;
    }
}

static void CreatePens() {
    static const int penColours[4] = {5, 7, 8, 10};
    for (int i = 0; i < 4; ++i) modulePens[i] = CreatePen(PS_SOLID, 1, colours[penColours[i]]);
}

static void DeletePens() {
    for (HPEN& pen : modulePens) {
        if (pen) DeleteObject(pen);
        pen = nullptr;
    }
}

VANTOR_CALLBACK void vpcDLLInit(HINSTANCE) {
    SetDefaultConfig();
    ReadConfig(CONFIG_FILE);
    MFDMODESPEC spec;
    spec.name = "Pallox";
    spec.key = modeKey;
    spec.msgproc = MsgProc;
    modeId = vapiRegisterMFDMode(spec);
    CreatePens();
    focusVessel = nullptr;
    pendingInput = 0;
    ForgetSlots();
}

VANTOR_CALLBACK void vpcDLLExit(HINSTANCE) {
    vapiUnregisterMFDMode(modeId);
    DeletePens();
    ForgetSlots();
}

VANTOR_CALLBACK void vpcFocusChanged(OBJHANDLE newFocus, OBJHANDLE) {
    if (!newFocus) return;
    VESSEL* vessel = vapiGetVesselInterface(newFocus);
    if (vessel) focusVessel = vessel;
}

VANTOR_CALLBACK void vpcCloseRenderViewport() { ForgetSlots(); }

VANTOR_CALLBACK int GetModuleVersion() { return 20261215; }
