// Keys, buttons and their menu; the input boxes and the parsing of what the
// user types into them (numbers with a unit letter, dates).
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "GeodrelMFD.h"

// ---------------------------------------------------------------------------
// Keys and buttons

enum : uint32_t {
    KEY_T = 0x14,
    KEY_L = 0x26,
    KEY_A = 0x1E,
    KEY_D = 0x20,
    KEY_M = 0x32,
    KEY_E = 0x12,
    KEY_N = 0x31,
    KEY_R = 0x13,
    KEY_Z = 0x2C,
    KEY_X = 0x2D,
    KEY_C = 0x2E,
    KEY_V = 0x2F,
    KEY_1 = 0x02,
    KEY_2 = 0x03
};

const uint32_t buttonKeys[KEY_COUNT] = {KEY_T, KEY_L, KEY_A, KEY_D, KEY_M, KEY_E,
                                        KEY_N, KEY_R, KEY_Z, KEY_X, KEY_C, KEY_V};

static char buttonLabels[KEY_COUNT][4] = {"TGT", "LON", "LAT", "E/D", "MOD", "ENC",
                                          "NUM", "REF", "ANG", "ANT", "ALT", "DEO"};

static const MFDBUTTONMENU buttonMenu[KEY_COUNT] = {
    {"Target base", nullptr, 'T'},        {"Longitude", nullptr, 'L'},
    {"Latitude", nullptr, 'A'},           {"Equator / Direct", nullptr, 'D'},
    {"Display mode", nullptr, 'M'},       {"Encouter mode", nullptr, 'E'},
    {"Number of orbits", nullptr, 'N'},   {"Reference planet", nullptr, 'R'},
    {"ReEntry angle", nullptr, 'Z'},      {"ReEntry anticipation", nullptr, 'X'},
    {"Reference altitude", nullptr, 'C'}, {"Display DeOrbit information", "Toggle On/Off", 'V'},
};

// Prompts of the input boxes 2 ... 9.
static const char* InputPrompt(int box) {
    switch (box) {
        case 2:
            return "Longitude";
        case 3:
            return "Latitude";
        case 4:
            return "Target Base";
        case 5:
            return "Number of orbits to display 1-8";
        case 6:
            return "Reference planet:  ('a'=auto reference)";
        case 7:
            return "ReEntry angle (degrees) (typ. 0.5-4)";
        case 8:
            return "ReEntry anticipation (degrees) (typ. 0-2)";
        case 9:
            return "Reference altitude (km) (Earth 80km)";
        default:
            return "";
    }
}

char* SyncMfd::ButtonLabel(int button) {
    if (button < 0 || button >= KEY_COUNT) return nullptr;
    return buttonLabels[button];
}

int SyncMfd::ButtonMenu(const MFDBUTTONMENU** menu) const {
    if (menu) *menu = buttonMenu;
    return KEY_COUNT;
}

bool SyncMfd::ConsumeButton(int button, int event) {
    if (!(event & PANEL_MOUSE_LBDOWN)) return false;
    if (button < 0 || button >= KEY_COUNT) return false;
    // A button acts as its key: one that opens a box sets pendingInput, any
    // other leaves the box that is open (and its number) as it is.
    return ConsumeKeyBuffered(buttonKeys[button]);
}

void SyncMfd::OpenInput(int box) {
    pendingInput = box;
    vapiOpenInputBox(InputPrompt(box), InputCallback, nullptr, 20, this);
}

bool SyncMfd::ConsumeKeyBuffered(uint32_t key) {
    if (key == KEY_1 || key == KEY_2) return true;
    bool known = false;
    for (uint32_t k : buttonKeys) known = known || k == key;
    if (!known) return false;

    InvalidateDisplay();
    SyncState& s = *state;
    switch (key) {
        case KEY_T:
            OpenInput(4);
            break;
        case KEY_L:
            OpenInput(2);
            break;
        case KEY_A:
            OpenInput(3);
            break;
        case KEY_D:
            s.directMode = (s.directMode == 0) ? 1 : 0;
            break;
        case KEY_M:
            s.displayMode = (s.displayMode >= 1 && s.displayMode < 3) ? s.displayMode + 1 : 1;
            break;
        case KEY_E:
            s.encounterMode = (s.encounterMode >= 0 && s.encounterMode < 3) ? s.encounterMode + 1 : 0;
            break;
        case KEY_N:
            OpenInput(5);
            break;
        case KEY_R:
            OpenInput(6);
            break;
        case KEY_Z:
            OpenInput(7);
            break;
        case KEY_X:
            OpenInput(8);
            break;
        case KEY_C:
            OpenInput(9);
            break;
        case KEY_V:
            s.deorbitShown = !s.deorbitShown;
            break;
        default:
            break;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Typed values

// Why the last typed text was refused, on the host's debug line; the box
// stays open for another text.
static const char REFUSAL_PREFIX[] = "GeodrelMFD: ";

static bool Refuse(const char* why) {
    std::snprintf(vapiDebugString(), 256, "%s%s", REFUSAL_PREFIX, why);
    return false;
}

// An accepted text takes back the reason a refused one left on the line.
static void ClearRefusal() {
    char* line = vapiDebugString();
    if (std::strncmp(line, REFUSAL_PREFIX, sizeof REFUSAL_PREFIX - 1) == 0) line[0] = '\0';
}

// A number typed into a box; refused (false) when it is not a finite number.
static bool FiniteValue(const char* text, double& value) {
    value = ParseValue(text);
    if (!std::isfinite(value)) return Refuse("not a number, type another");
    ClearRefusal();
    return true;
}

bool ApplyInput(SyncState& s, int box, const char* text) {
    double value = 0;
    switch (box) {
        case 2:
            if (!FiniteValue(text, value)) return false;
            s.targetLng = value * RAD;
            CopyName(s.baseName, "None");
            return true;
        case 3:
            if (!FiniteValue(text, value)) return false;
            // A latitude beyond the poles names no point of the surface.
            if (std::fabs(value) > 90) return Refuse("latitude beyond the poles, type -90 to 90");
            s.targetLat = value * RAD;
            CopyName(s.baseName, "None");
            return true;
        case 4: {
            OBJHANDLE body = vapiGetGbodyByName(s.refShown);
            if (!body) return true;
            OBJHANDLE base = vapiGetBaseByName(body, text);
            if (!base) return false;
            CopyName(s.baseName, text);
            double lng = 0, lat = 0;
            vapiGetBaseEquPos(base, &lng, &lat);
            s.targetLng = lng;
            s.targetLat = lat;
            return true;
        }
        case 5:
            if (!FiniteValue(text, value)) return false;
            // Truncated towards zero; the page keeps it within 1 ... 8.
            s.orbitCount = static_cast<int>(std::fmax(-1000.0, std::fmin(1000.0, value)));
            return true;
        case 6:
            CopyName(s.refName, text);
            return true;
        case 7:
            if (!FiniteValue(text, value)) return false;
            s.reentryAngle = value * RAD;
            return true;
        case 8:
            if (!FiniteValue(text, value)) return false;
            s.anticipation = value * RAD;
            return true;
        case 9:
            if (!FiniteValue(text, value)) return false;
            s.refAltitude = value;
            return true;
        default:
            return true;
    }
}

bool InputCallback(void*, char* text, void* userData) {
    SyncMfd* mfd = static_cast<SyncMfd*>(userData);
    // The display that opened the box may have closed meanwhile.
    if (!mfd || !DisplayAlive(mfd) || !text) return true;
    try {
        return ApplyInput(*mfd->state, pendingInput, text);
    } catch (...) {
        return true;
    }
}

static int CountChar(const char* text, char c) {
    int n = 0;
    for (; *text; ++text) n += (*text == c);
    return n;
}

// The first `length` characters of text, when they are one decimal number
// (digits, sign, point, exponent) and nothing else but blanks around it.
// However long the number is, all of it is read.
static bool WholeNumber(const char* text, size_t length, double& value) {
    if (length == 0) return false;
    for (size_t i = 0; i < length; ++i)
        if (!std::strchr("0123456789+-.eE \t", text[i])) return false;
    const std::string number(text, length);
    char* end = nullptr;
    value = std::strtod(number.c_str(), &end);
    if (end == number.c_str()) return false;
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    return *end == '\0';
}

// Factor of a final unit letter; 1 when the letter is none.
static double UnitFactor(char letter) {
    switch (letter) {
        case 'd':
        case 'D':
            return 86400;
        case 'h':
        case 'H':
            return 3600;
        case 'k':
        case 'K':
            return 1000;
        case 'M':
            return 1e6;
        case 'g':
        case 'G':
            return 1e9;
        case 'a':
        case 'A':
            return 149597870691.0;
        case 'b':
        case 'B':
            return 100000;
        case 'u':
        case 'U':
            return 1e-6;
        case 'm':
            return 0.001;
        default:
            return 1;
    }
}

double ParseValue(const char* text) {
    if (!text) return 0;
    size_t length = std::strlen(text);
    if (length == 0) return 0;
    double factor = UnitFactor(text[length - 1]);

    // A number, with or without a unit letter, is a number even where it
    // would pass for a date ("-2.5e-01" holds two '-').
    double value = 0;
    if (WholeNumber(text, length, value)) return value;
    if (factor != 1 && WholeNumber(text, length - 1, value)) return value * factor;

    if (length >= 8 && length <= 11 && (CountChar(text, '.') == 2 || CountChar(text, '-') == 2)) return ParseDate(text);

    // The leading number, without the unit letter.
    const std::string number(text, (factor != 1) ? length - 1 : length);
    return std::strtod(number.c_str(), nullptr) * factor;
}

// Days from 1 March of year 0 in the Gregorian calendar.
static long DaysFromCivil(long year, int month, int day) {
    year -= (month <= 2);
    long era = (year >= 0 ? year : year - 399) / 400;
    long yoe = year - era * 400;
    long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

static int MonthFromName(const char* name) {
    static const char* const names[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    char lower[8] = "";
    size_t i = 0;
    for (; name[i] && i < sizeof lower - 1; ++i)
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    lower[i] = '\0';
    for (int m = 0; m < 12; ++m)
        if (std::strcmp(lower, names[m]) == 0) return m + 1;
    return 0;
}

double ParseDate(const char* text) {
    if (!text) return 0;
    size_t length = std::strlen(text);
    if (length < 8 || length > 11) return 0;
    char work[16];
    std::memcpy(work, text, length + 1);

    int day = 0, month = 0, year = 0;
    if (work[2] == '-' || work[1] == '-') {
        for (char* c = work; *c; ++c)
            if (*c == '-') *c = ' ';
        char name[12] = "";
        if (std::sscanf(work, "%d %11s %d", &day, name, &year) < 3) return 0;
        month = MonthFromName(name);
    } else if (work[2] == '.' || work[1] == '.') {
        for (char* c = work; *c; ++c)
            if (*c == '.') *c = ' ';
        if (std::sscanf(work, "%d %d %d", &day, &month, &year) < 3) return 0;
    } else {
        return 0;
    }
    if (month < 1 || month > 12) month = 1;
    // Modified Julian days: 17 November 1858 is day 0. The Gregorian count
    // agrees with y x 365.25 + 408 + day of year wherever that rule holds
    // (1 March 1900 to 28 February 2100) and stays right outside it.
    return static_cast<double>(DaysFromCivil(year, month, 1) - DaysFromCivil(1858, 11, 17) + (day - 1));
}
