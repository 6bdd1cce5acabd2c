// The map display: body table per display, keys and buttons, drawing.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "KXMFD.h"

namespace {

// Text block colours and places.
constexpr COLORREF TITLE_COLOUR = RGB(192, 192, 192);
constexpr int TEXT_X = 5;
constexpr int DISTANCE_X = 90;
constexpr int CROSS_HALF = 4;  // half the size of the vessel's cross, pixels

// Pixel coordinates this far from the display are beyond any drawing; a
// disc reaching further is not handed to the host.
constexpr double PIXEL_LIMIT = 0x1p30;

constexpr int BUTTON_COUNT = 12;

char buttonLabels[BUTTON_COUNT][4] = {"AUT", "SHP", "SUN", "TXT", "RST", "", "MO-", "MO+", "PL-", "PL+", "ZM-", "ZM+"};

const MFDBUTTONMENU buttonMenu[BUTTON_COUNT] = {
    {"Autozoom", nullptr, 'A'},   {"Ship", nullptr, 'P'},    {"Sun", nullptr, 'S'},     {"Text", nullptr, 'T'},
    {"Reset zoom", nullptr, 'R'}, {"", nullptr, ' '},        {"Moons-", nullptr, 'M'},  {"Moons+", nullptr, 'N'},
    {"Planet-", nullptr, 'V'},    {"Planet+", nullptr, 'C'}, {"Zoom in", nullptr, 'Z'}, {"Zoom out", nullptr, 'X'},
};

// The key each button stands for; button 5 has none.
const uint32_t buttonKeys[BUTTON_COUNT] = {
    KEY_AUTOZOOM,  KEY_SHIP,      KEY_SUN,         KEY_TEXT,        KEY_RESET,   0,
    KEY_MOON_PREV, KEY_MOON_NEXT, KEY_PLANET_PREV, KEY_PLANET_NEXT, KEY_ZOOM_IN, KEY_ZOOM_OUT};

int PixelOf(double value) { return static_cast<int>(std::floor(value)); }

void SelectPen(HDC hdc, HPEN pen) {
    if (pen != nullptr) {
        SelectObject(hdc, pen);
    }
}

}  // namespace

KorvexMFD::KorvexMFD(uint32_t width, uint32_t height, VESSEL* vessel, int slot)
    : MFD(width, height, vessel), slot_(slot) {
    if (slot_ >= 0 && slot_ < MAX_DISPLAYS) {
        displaySlots[slot_] = this;
    }
    W = static_cast<int>(width);
    H = static_cast<int>(height);
    lineHeight = H / 24;

    // The vessel stands in entry 1 with a nominal radius; every other body is
    // looked up by name and may be missing from the host.
    for (int body = 0; body < BODY_COUNT; ++body) {
        if (body == SHIP) {
            handle[body] = vessel != nullptr ? vessel->GetHandle() : nullptr;
            radius[body] = 10.0;
        } else {
            handle[body] = vapiGetObjectByName(bodyTable[body].name);
            radius[body] = handle[body] != nullptr ? vapiGetSize(handle[body]) : 0.0;
        }
        solidPen[body] = CreatePen(PS_SOLID, 1, bodyTable[body].colour);
        dottedPen[body] = CreatePen(PS_DOT, 1, bodyTable[body].colour);
        parent[body] = bodyTable[body].parent;
    }
}

KorvexMFD::~KorvexMFD() {
    if (slot_ >= 0 && slot_ < MAX_DISPLAYS && displaySlots[slot_] == this) {
        displaySlots[slot_] = nullptr;
    }
    ReleasePens();
}

void KorvexMFD::ReleasePens() {
    for (int body = 0; body < BODY_COUNT; ++body) {
        if (solidPen[body] != nullptr) {
            DeleteObject(solidPen[body]);
            solidPen[body] = nullptr;
        }
        if (dottedPen[body] != nullptr) {
            DeleteObject(dottedPen[body]);
            dottedPen[body] = nullptr;
        }
    }
}

bool KorvexMFD::Known(int body) const { return body >= 0 && body < BODY_COUNT && handle[body] != nullptr; }

void KorvexMFD::RefreshPositions() {
    if (!Known(SUN)) {
        return;
    }
    for (int body = 0; body < BODY_COUNT; ++body) {
        if (Known(body)) {
            vapiGetRelativePos(handle[body], handle[SUN], &positions[body]);
        }
    }
    for (int body = 0; body < BODY_COUNT; ++body) {
        shipRelative[body] = positions[body] - positions[SHIP];
    }
}

// ---------------------------------------------------------------------------
// Keys and buttons

bool KorvexMFD::ConsumeKeyBuffered(uint32_t key) {
    switch (key) {
        case KEY_AUTOZOOM: {
            bool known[BODY_COUNT];
            for (int body = 0; body < BODY_COUNT; ++body) {
                known[body] = Known(body);
            }
            zoom = 1.0;
            nearest = NearestBody(positions, shipRelative, known);
            selected = nearest;
            return true;
        }
        case KEY_SHIP:
            selected = SHIP;
            return true;
        case KEY_SUN:
            selected = SUN;
            return true;
        case KEY_TEXT:
            showText = !showText;
            return true;
        case KEY_RESET:
            zoom = 1.0;
            return true;
        case KEY_MOON_PREV:
            selected = PreviousFamilyMember(selected);
            return true;
        case KEY_MOON_NEXT:
            selected = NextFamilyMember(selected);
            return true;
        case KEY_PLANET_PREV:
            selected = PreviousPlanet(selected);
            return true;
        case KEY_PLANET_NEXT:
            selected = NextPlanet(selected);
            return true;
        case KEY_ZOOM_IN:
            zoom = ZoomedIn(zoom);
            return true;
        case KEY_ZOOM_OUT:
            zoom = ZoomedOut(zoom);
            return true;
        default:
            return false;
    }
}

bool KorvexMFD::ConsumeButton(int button, int event) {
    if ((event & PANEL_MOUSE_LBDOWN) == 0 || button < 0 || button >= BUTTON_COUNT) {
        return true;
    }
    const uint32_t key = buttonKeys[button];
    return key != 0 ? ConsumeKeyBuffered(key) : false;
}

char* KorvexMFD::ButtonLabel(int button) {
    if (button < 0 || button >= BUTTON_COUNT) {
        return nullptr;
    }
    return buttonLabels[button];
}

int KorvexMFD::ButtonMenu(const MFDBUTTONMENU** menu) const {
    if (menu != nullptr) {
        *menu = buttonMenu;
    }
    return BUTTON_COUNT;
}

// ---------------------------------------------------------------------------
// Drawing

double KorvexMFD::Scale() const { return MapScale(selected, positions[SHIP], positions[selected], W, zoom); }

ScreenPoint KorvexMFD::Screen(int body, double scale) const {
    return ProjectToScreen(positions[body], positions[selected], scale, W, H);
}

void KorvexMFD::DrawLine(HDC hdc, HPEN pen, ScreenPoint from, ScreenPoint to) const {
    // Lines stay one pixel inside the display's edge.
    if (!ClipLine(from, to, 1.0, 1.0, W - 2.0, H - 2.0)) {
        return;
    }
    SelectPen(hdc, pen);
    MoveToEx(hdc, PixelOf(from.x), PixelOf(from.y), nullptr);
    LineTo(hdc, PixelOf(to.x), PixelOf(to.y));
}

void KorvexMFD::DrawDisc(HDC hdc, int body, double scale) const {
    if (!Known(body)) {
        return;
    }
    const ScreenPoint centre = Screen(body, scale);
    const double r = radius[body] * scale;
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(r)) {
        return;
    }
    // A disc wholly off the display is left out; so is one too large to
    // hand over in pixel coordinates (its edge is then far off the display).
    const double nearX = std::fmin(std::fmax(centre.x, 0.0), static_cast<double>(W));
    const double nearY = std::fmin(std::fmax(centre.y, 0.0), static_cast<double>(H));
    if (std::hypot(centre.x - nearX, centre.y - nearY) > r + 1.0) {
        return;
    }
    if (std::fabs(centre.x) + r > PIXEL_LIMIT || std::fabs(centre.y) + r > PIXEL_LIMIT) {
        return;
    }
    const int cx = PixelOf(centre.x);
    const int cy = PixelOf(centre.y);
    const int pixelRadius = PixelOf(r);
    SelectPen(hdc, solidPen[body]);
    Ellipse(hdc, cx - pixelRadius, cy - pixelRadius, cx + pixelRadius, cy + pixelRadius);
}

void KorvexMFD::DrawText(HDC hdc) {
    textRow = 0;
    SetTextColor(hdc, TITLE_COLOUR);
    static const char title[] = "Korvex 1.0";
    TextOutA(hdc, TEXT_X, textRow, title, static_cast<int>(std::strlen(title)));
    textRow += lineHeight;

    SetTextColor(hdc, bodyTable[selected].colour);
    const char* name = bodyTable[selected].name;
    TextOutA(hdc, TEXT_X, textRow, name, static_cast<int>(std::strlen(name)));
    char distance[32];
    if (Known(selected) && Known(SHIP) && Known(SUN)) {
        FormatDistance(Length(positions[SHIP] - positions[selected]), distance, sizeof distance);
    } else {
        std::snprintf(distance, sizeof distance, "%s", "no data");
    }
    TextOutA(hdc, DISTANCE_X, textRow, distance, static_cast<int>(std::strlen(distance)));
    textRow += lineHeight;
}

void KorvexMFD::DrawBodies(HDC hdc, double scale) const {
    // The Sun, then Mercury to Neptune with the moons between them; the
    // moons after Neptune get no disc.
    DrawDisc(hdc, SUN, scale);
    for (int body = MERCURY; body <= NEPTUNE; ++body) {
        DrawDisc(hdc, body, scale);
    }
}

void KorvexMFD::DrawLinks(HDC hdc, double scale) const {
    if (selected != SUN && Known(SUN)) {
        DrawLine(hdc, dottedPen[SUN], Screen(SUN, scale), Screen(selected, scale));
    }
    // Each body is joined by its parent: planets to the centred body, the
    // centred body's moons to it, sister moons to their planet, and with the
    // vessel centred the moons of the nearest body to the vessel.
    for (int body = MERCURY; body < BODY_COUNT; ++body) {
        const int p = parent[body];
        int from = -1;
        HPEN pen = nullptr;
        if (p == SUN) {
            from = selected;
            pen = selected == SUN ? solidPen[body] : dottedPen[body];
        } else if (p == selected) {
            from = selected;
            pen = solidPen[body];
        } else if (p == parent[selected]) {
            from = p;
            pen = solidPen[p];
        } else if (selected == SHIP && p == nearest) {
            from = SHIP;
            pen = solidPen[body];
        }
        if (from >= 0 && Known(from) && Known(body)) {
            DrawLine(hdc, pen, Screen(from, scale), Screen(body, scale));
        }
    }
}

void KorvexMFD::DrawVessel(HDC hdc, double scale) const {
    const ScreenPoint at = Screen(SHIP, scale);
    if (!std::isfinite(at.x) || !std::isfinite(at.y)) {
        return;
    }
    const double x = std::floor(at.x);
    const double y = std::floor(at.y);
    DrawLine(hdc, whitePen, {x - CROSS_HALF, y}, {x + CROSS_HALF, y});
    DrawLine(hdc, whitePen, {x, y - CROSS_HALF}, {x, y + CROSS_HALF});
}

void KorvexMFD::Update(HDC hdc) {
    if (hdc == nullptr) {
        return;
    }
    // The map needs the Sun, the vessel and the centred body, and a scale.
    const double scale = Known(SUN) && Known(SHIP) && Known(selected) ? Scale() : 0.0;
    if (scale > 0.0) {
        const HGDIOBJ previousPen = SelectObject(hdc, whitePen);
        DrawBodies(hdc, scale);
        DrawLinks(hdc, scale);
        DrawVessel(hdc, scale);
        if (previousPen != nullptr) {
            SelectObject(hdc, previousPen);
        }
    }
    // The text goes on top of the map's lines.
    if (showText && selected != SHIP) {
        DrawText(hdc);
    }
}
