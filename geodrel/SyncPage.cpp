// The page: title, the picture of the orbit with the pass lines and the
// plane-change line, the table of passes and the data blocks (or the de-orbit
// lines), and the number formatting they share.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "GeodrelMFD.h"

// Draws one display page with GDI from the kept state and freshly computed results. DrawSyncPage
// runs the sequence: SyncSetup fills a SyncUpdate, the picture is drawn, ComputePasses and
// ComputePlaneChange renew the results, then the table, node markers and data blocks follow. The
// picture therefore shows the best pass that SyncState kept from the previous run, while the table
// marks the new one. Points in space go through Picture, which turns metres into pixels, then
// through DrawLine or DrawCircle, which drop what cannot be shown. The device context is shared,
// so a selected pen, brush or alignment lasts until the next change.
static const char* const ENCOUNTER_NAMES[4] = {"Latitude", "Closest passage", "Apoapsis", "Periapsis"};
// One byte in Windows-1252, because the text goes out through TextOutA; a UTF-8 sequence would
// appear as two characters there.
static const char DEGREE_SIGN[] = "\xB0";
static const char MICRO_SIGN[] = "\xB5";

// Pens the module keeps for its whole life.
static HPEN PenColour05() { return modulePens[0]; }
static HPEN PenColour07() { return modulePens[1]; }
static HPEN PenColour08() { return modulePens[2]; }
static HPEN PenColour10() { return modulePens[3]; }

// ---------------------------------------------------------------------------
// Numbers as text

static std::string Cut(const char* text, size_t length) { return std::string(text).substr(0, length); }

std::string FormatValue(double value, bool angle) {
    char text[64];
    if (!std::isfinite(value)) return "n/a";
    if (angle) {
        std::snprintf(text, sizeof text, "%1.2f", value);
        return Cut(text, 6) + DEGREE_SIGN;
    }
    // Zero is set apart because its logarithm is minus infinity, which cannot be converted to int.
    // Below 1 the count falls to zero and under: 0.005 gives -2 and reads 5.000m, while 0.05 gives
    // -1 and stays 0.050.
    int digits = (value == 0) ? 1 : static_cast<int>(std::floor(std::log10(std::fabs(value)))) + 1;
    if (digits > 15) {
        // Ten characters; a three-digit exponent gives up a mantissa digit
        // rather than be cut.
        std::snprintf(text, sizeof text, "%1.3e", value);
        // Only a negative number gets this long: -1.234e+100 has 11 characters and becomes
        // -1.23e+100.
        if (std::strlen(text) > 10) std::snprintf(text, sizeof text, "%1.2e", value);
        return Cut(text, 10);
    }
    double scaled = value;
    const char* prefix = "";
    // From 1e11 up the value is taken as metres and shown in AU, so 1e11 reads 0.668AU.
    if (digits >= 12) {
        scaled = value / 149597900000.0;
        prefix = "AU";
    } else if (digits >= 10) {
        scaled = value / 1e9;
        prefix = "G";
    } else if (digits >= 7) {
        scaled = value / 1e6;
        prefix = "M";
    } else if (digits >= 4) {
        scaled = value / 1000;
        prefix = "k";
    } else if (digits < -4) {
        scaled = value * 1e6;
        prefix = MICRO_SIGN;
    } else if (digits <= -2) {
        scaled = value * 1000;
        prefix = "m";
    }
    std::snprintf(text, sizeof text, "%1.3f", scaled);
    // The prefix is added after the cut, so a long number cannot push it off.
    return Cut(text, 6) + prefix;
}

static void Text(HDC hdc, int x, int y, const std::string& text) {
    TextOutA(hdc, x, y, text.c_str(), static_cast<int>(text.size()));
}

void TextValue(HDC hdc, int x, int y, const char* label, double value, const char* suffix) {
    // The suffix may be null, but the label may not, since a std::string is built from it.
    Text(hdc, x, y, std::string(label) + FormatValue(value) + (suffix ? suffix : ""));
}

void TextAngle(HDC hdc, int x, int y, const char* label, double degrees, const char* suffix) {
    Text(hdc, x, y, std::string(label) + FormatValue(degrees, true) + (suffix ? suffix : ""));
}

void TextPair(HDC hdc, int x, int y, const char* label, const char* text) {
    Text(hdc, x, y, std::string(label) + text);
}

// ---------------------------------------------------------------------------
// Clipped primitives

void DrawCircle(HDC hdc, double x1, double y1, double x2, double y2, int W, int H) {
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
    if (x2 < 0 || x1 > W || y1 > H || y2 < 0) return;
    // A circle reaching past 3000 pixels is left out whole, not clipped. This also keeps the
    // conversions to int in range.
    if (x1 < -3000 || x2 > 3000 || y2 > 3000 || y1 < -3000) return;
    Ellipse(hdc, static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2));
}

// Whether the segment crosses the line coord = c (coordinate a) within lo..hi
// of the other coordinate b.
static bool CrossesWithin(double a1, double b1, double a2, double b2, double c, double lo, double hi) {
    // A segment parallel to the line has no single crossing and would divide by zero; the checks
    // against the other pair of edges cover it.
    if (a1 == a2) return false;
    double t = (c - a1) / (a2 - a1);
    if (t < 0 || t > 1) return false;
    double b = b1 + t * (b2 - b1);
    return b >= lo && b <= hi;
}

// Tests against a frame one pixel inside the display edge: both ends inside is a hit, both ends
// beyond the same side is a miss, and what remains must cross one of the four edges.
bool LineTouches(double x1, double y1, double x2, double y2, int W, int H) {
    double right = W - 2, bottom = H - 2;
    bool firstInside = x1 >= 1 && x1 < right && y1 >= 1 && y1 < bottom;
    bool secondInside = x2 >= 1 && x2 <= right && y2 >= 1 && y2 <= bottom;
    if (firstInside && secondInside) return true;
    if ((x1 < 1 && x2 < 1) || (x1 > right && x2 > right) || (y1 < 1 && y2 < 1) || (y1 > bottom && y2 > bottom))
        return false;
    // The first two calls swap x and y to test the top and bottom edges; the last two test left
    // and right.
    return CrossesWithin(y1, x1, y2, x2, 1, 1, right) || CrossesWithin(y1, x1, y2, x2, bottom, 1, right) ||
           CrossesWithin(x1, y1, x2, y2, 1, 1, bottom) || CrossesWithin(x1, y1, x2, y2, right, 1, bottom);
}

// Shortens a segment to a box far around the display, so that its ends fit
// in whole pixels without changing its direction.
static void ClipFar(double& x1, double& y1, double& x2, double& y2) {
    const double lo = -100000, hi = 100000;
    double t0 = 0, t1 = 1;
    double dx = x2 - x1, dy = y2 - y1;
    double p[4] = {-dx, dx, -dy, dy};
    double q[4] = {x1 - lo, hi - x1, y1 - lo, hi - y1};
    // Each pass cuts the segment at one side of the box: a negative p means it enters there and
    // raises t0, a positive p means it leaves and lowers t1. From x = 100 to 400100, the right
    // side gives t1 = 99900 / 400000 = 0.24975, so x2 becomes 100000. A zero p can be skipped only
    // because DrawLine has already checked that the segment touches the display.
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) continue;
        double r = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
    }
    // The new start is held aside because the new end is still reckoned from the old x1 and y1.
    double ax = x1 + t0 * dx, ay = y1 + t0 * dy;
    x2 = x1 + t1 * dx;
    y2 = y1 + t1 * dy;
    x1 = ax;
    y1 = ay;
}

void DrawLine(HDC hdc, double x1, double y1, double x2, double y2, int W, int H) {
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
    if (!LineTouches(x1, y1, x2, y2, W, H)) return;
    ClipFar(x1, y1, x2, y2);
    MoveToEx(hdc, static_cast<int>(x1), static_cast<int>(y1), nullptr);
    LineTo(hdc, static_cast<int>(x2), static_cast<int>(y2));
}

// ---------------------------------------------------------------------------
// The orbit picture

double ToDrawing(double tra, double e) {
    // Turns a true anomaly of 0 to 2 pi into the direction of flight, measured from the periapsis
    // direction. Here d is the cosine of the eccentric anomaly, or the hyperbolic cosine on an
    // open orbit, and c the cosine of the direction of the curve's normal, a quarter turn behind
    // the flight. At periapsis d and c are 1 and psi is pi / 2; for e = 0.6 and a true anomaly of
    // 90 degrees, d is 0.6, c about 0.514 and psi about 149 degrees.
    double d = (std::cos(tra) + e) / (1 + e * std::cos(tra));
    double c = std::sqrt((1 - e * e) / (1 - e * e * d * d)) * d;
    double psi = std::acos(std::clamp(c, -1.0, 1.0));
    // The arc cosine covers only half a turn, so the inbound half is mirrored.
    if (tra > PI) psi = PI2 - psi;
    psi += PI / 2;
    if (psi > PI2) psi -= PI2;
    return psi;
}

// Takes the angle made by ToDrawing, but returns the eccentric anomaly, or the hyperbolic one for
// e >= 1, not the true anomaly. DrawArc needs that form for its axis formula.
double FromDrawing(double psi, double e) {
    double q = psi - PI / 2;
    if (q < 0) q += PI2;
    double c = std::cos(q) / std::sqrt(1 - e * e * std::sin(q) * std::sin(q));
    if (e >= 1) {
        // Inverse hyperbolic cosine; it has no sign, so the half of the turn supplies it.
        double h = std::log(c + std::sqrt(c * c - 1));
        return (q > PI) ? -h : h;
    }
    double ecc = std::acos(std::clamp(c, -1.0, 1.0));
    return (q > PI) ? PI2 - ecc : ecc;
}

namespace {

// Scale and centre of the picture, and the projection of space onto it.
struct Picture {
    HDC hdc;
    int W, H;
    double scale;  // pixels per metre
    // Held by pointer, so changes made to the orbit after the Picture is built still count.
    const Orbit* plane;

    double X(const VECTOR3& x) const { return W / 2.0 + Dot(x, plane->screenU) * scale; }
    // Pixel rows grow downwards, hence the minus sign.
    double Y(const VECTOR3& x) const { return H / 2.0 - Dot(x, plane->screenV) * scale; }
    void Line(const VECTOR3& a, const VECTOR3& b) const { DrawLine(hdc, X(a), Y(a), X(b), Y(b), W, H); }
    void Dot3(const VECTOR3& x) const { DrawCircle(hdc, X(x) - 3, Y(x) - 3, X(x) + 3, Y(x) + 3, W, H); }
    // A radial line from the centre towards true longitude L, as far as the orbit.
    void Radial(const Orbit& ship, double L) const {
        double rho = ship.RadiusAtTrL(L) * scale;
        // Uses L itself as the screen angle, so the line meets the drawn orbit only while screenU
        // points to true longitude 0 and screenV a quarter turn further on.
        DrawLine(hdc, W / 2.0, H / 2.0, W / 2.0 + rho * std::cos(L), H / 2.0 - rho * std::sin(L), W, H);
    }
};

// Keeps a per-drawing pen or brush selected and deletes it afterwards.
class TempObject {
public:
    TempObject(HDC hdc, HGDIOBJ object, int stock) : hdc_(hdc), object_(object), stock_(stock) {
        if (object_) SelectObject(hdc_, object_);
    }
    ~TempObject() {
        if (!object_) return;
        // GDI cannot delete an object properly while it is selected, so a stock object takes its
        // place first. It must be of the same kind, pen or brush. The earlier selection is not
        // restored, so callers select their own pen again afterwards.
        SelectObject(hdc_, GetStockObject(stock_));
        DeleteObject(object_);
    }
    TempObject(const TempObject&) = delete;
    TempObject& operator=(const TempObject&) = delete;

private:
    HDC hdc_;
    HGDIOBJ object_;
    int stock_;
};

// Steps evenly in direction of flight, not in anomaly, so points lie closest together where the
// orbit bends most. Both ends of a full ellipse map to about pi / 2, so the span comes from
// ForwardAngle instead of a plain subtraction.
void DrawArc(const Picture& pic, const Orbit& orbit, double nu1, double nu2) {
    double psi1 = ToDrawing(nu1, orbit.e);
    double psi2 = ToDrawing(nu2, orbit.e);
    double span = ForwardAngle(psi1, psi2, true);
    if (!std::isfinite(span)) return;
    // A full turn takes 105 chords, as 2 pi / 0.06 is 104.7.
    int steps = std::max(1, static_cast<int>(std::ceil(span / 0.06)));
    bool closed = orbit.e < 1;
    VECTOR3 previous{};
    for (int i = 0; i <= steps; ++i) {
        double psi = psi1 + span * i / steps;
        if (psi >= PI2) psi -= PI2;
        double E = FromDrawing(psi, orbit.e);
        VECTOR3 point = closed ? orbit.axisA * std::cos(E) - orbit.centre + orbit.axisB * std::sin(E)
                               : orbit.axisA * std::cosh(E) - orbit.centre + orbit.axisB * std::sinh(E);
        if (i > 0) pic.Line(previous, point);
        previous = point;
    }
}

void DrawOrbit(const Picture& pic, const Orbit& orbit, COLORREF colour) {
    // A parabola is left out because ToDrawing would divide zero by zero at its periapsis.
    if (orbit.e == 1 || !std::isfinite(orbit.e) || !orbit.Valid()) return;
    TempObject pen(pic.hdc, CreatePen(PS_SOLID, 1, colour), WHITE_PEN);
    if (orbit.e < 1) {
        DrawArc(pic, orbit, 0, PI2);
    } else {
        // An open orbit has no points between numax and 2 pi - numax, so it is drawn as two arcs
        // that meet at periapsis.
        double numax = orbit.HyperbolicLimit();
        DrawArc(pic, orbit, 0, numax);
        DrawArc(pic, orbit, PI2 - numax, PI2);
    }
    pic.Line(orbit.PositionAtTrL(orbit.trl), VECTOR3{0, 0, 0});
    {
        TempObject fill(pic.hdc, CreateSolidBrush(colour), NULL_BRUSH);
        pic.Dot3(orbit.PositionAtTrL(orbit.lpe));
    }
    if (orbit.e < 1) {
        // Periapsis is filled with the orbit's colour and apoapsis with black, which tells them
        // apart.
        SelectObject(pic.hdc, GetStockObject(BLACK_BRUSH));
        pic.Dot3(orbit.PositionAtTrL(orbit.lpe + PI));
        SelectObject(pic.hdc, GetStockObject(NULL_BRUSH));
    }
}

// Body, pass lines, orbit and de-orbit line; gives the highlighted pass longitude.
double DrawPicture(const Picture& pic, const SyncState& state, const SyncUpdate& u) {
    double hl = 0;
    double R = u.planet.radius;
    SelectObject(pic.hdc, GetStockObject(NULL_BRUSH));
    SelectObject(pic.hdc, PenColour08());
    DrawCircle(pic.hdc, pic.W / 2.0 - R * pic.scale, pic.H / 2.0 - R * pic.scale, pic.W / 2.0 + R * pic.scale,
               pic.H / 2.0 + R * pic.scale, pic.W, pic.H);

    if (state.encounterMode == ENC_LATITUDE) {
        // ComputePasses sets firstCrossing to 0 or 1 for the crossing that comes first, L1 or L2,
        // and adds the best index. With L2 first and the second pass best it is 1 + 1 = 2, which
        // is even and means L1.
        bool bestIsFirst = (state.firstCrossing % 2) == 0;
        double best = bestIsFirst ? u.L1 : u.L2;
        double other = bestIsFirst ? u.L2 : u.L1;
        SelectObject(pic.hdc, PenColour08());
        pic.Radial(u.ship, other);
        SelectObject(pic.hdc, PenColour05());
        pic.Radial(u.ship, best);
        hl = best;
    } else if (state.encounterMode == ENC_CLOSEST) {
        SelectObject(pic.hdc, PenColour05());
        pic.Radial(u.ship, state.bestTrL);
        hl = state.bestTrL;
    } else {
        // In the apsis modes bestTrL is the target's own longitude projected onto the orbit, so
        // the two lines show how far the apsis lies from the target.
        SelectObject(pic.hdc, PenColour05());
        pic.Radial(u.ship, state.bestTrL);
        SelectObject(pic.hdc, PenColour07());
        pic.Radial(u.ship, state.apsisTrL);
    }

    DrawOrbit(pic, u.ship, colours[1]);

    if (state.deorbitShown) {
        // DrawOrbit leaves the white stock pen selected, so a pen must be chosen again here.
        SelectObject(pic.hdc, PenColour10());
        pic.Radial(u.ship, state.deorbitTrL);
    }
    return hl;
}

// Square of half-size 3 pixels with the current pen, filled with a brush.
void Marker(const Picture& pic, const VECTOR3& x, HBRUSH fill) {
    double cx = pic.X(x), cy = pic.Y(x);
    if (!std::isfinite(cx) || !std::isfinite(cy) || std::fabs(cx) > 3000 || std::fabs(cy) > 3000) return;
    // FillRect leaves out the right and bottom edges, so + 4 makes a square of 7 pixels and the
    // outline runs at right - 1 and bottom - 1.
    RECT box{static_cast<long>(cx) - 3, static_cast<long>(cy) - 3, static_cast<long>(cx) + 4,
             static_cast<long>(cy) + 4};
    FillRect(pic.hdc, &box, fill);
    DrawLine(pic.hdc, box.left, box.top, box.right - 1, box.top, pic.W, pic.H);
    DrawLine(pic.hdc, box.right - 1, box.top, box.right - 1, box.bottom - 1, pic.W, pic.H);
    DrawLine(pic.hdc, box.right - 1, box.bottom - 1, box.left, box.bottom - 1, pic.W, pic.H);
    DrawLine(pic.hdc, box.left, box.bottom - 1, box.left, box.top, pic.W, pic.H);
}

void DrawPlaneChange(const Picture& pic, const SyncState& state, const SyncUpdate& u) {
    VECTOR3 ahead = u.ship.PositionAtTrL(state.nodeTrL + PI);
    VECTOR3 node = u.ship.PositionAtTrL(state.nodeTrL);
    {
        TempObject dotted(pic.hdc, CreatePen(PS_DOT, 1, colours[7]), WHITE_PEN);
        pic.Line(ahead, node);
    }
    SelectObject(pic.hdc, PenColour07());
    Marker(pic, ahead, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    HBRUSH fill = CreateSolidBrush(colours[7]);
    Marker(pic, node, fill);
    // The brush was only handed to FillRect and never selected, so it can be deleted directly.
    if (fill) DeleteObject(fill);
}

void DrawTable(HDC hdc, const SyncState& state, const SyncUpdate& u, const PageLayout& l) {
    // Starts below the seven lines of the left block, with one line free.
    int y = l.topLine + 8 * l.lineHeight;
    SetTextColor(hdc, colours[1]);
    // Must be read after ComputePasses, which can switch an open orbit to the latitude mode.
    bool latitude = state.encounterMode == ENC_LATITUDE;
    if (latitude) {
        TextPair(hdc, 5, y, "Time:", "");
        TextPair(hdc, l.W / 2, y, "Diff:", "");
    } else {
        TextPair(hdc, 5, y, "Time:", "");
        TextPair(hdc, l.W / 3 + 5, y, "  Dist:", "");
        TextPair(hdc, 2 * l.W / 3 + 5, y, "  Heading:", "");
    }
    y += l.lineHeight;
    for (int k = 0; k < state.orbitCount; ++k, y += l.lineHeight) {
        const PassRow& row = u.rows[k];
        // A row left at zero holds no pass. The loop still moves y on, so later passes keep their
        // line and number.
        if (!(row.time > 0 && row.value > 0)) continue;
        SetTextColor(hdc, (k == state.bestIndex) ? colours[6] : colours[3]);
        char label[16];
        std::snprintf(label, sizeof label, "%d: ", k + 1);
        TextValue(hdc, 5, y, label, row.time);
        if (latitude) {
            TextAngle(hdc, l.W / 2, y, "", row.value * DEG);
        } else {
            // Outside the latitude mode the value is an angle at the body's centre; times the
            // radius it is the distance along the surface. 0.1 rad on a radius of 6371 km reads
            // 637.10k.
            TextValue(hdc, l.W / 3 + 5, y, "  ", u.planet.radius * row.value);
            TextAngle(hdc, 2 * l.W / 3 + 5, y, "  ", row.heading * DEG);
        }
    }
}

void DrawLeftBlock(HDC hdc, const SyncState& state, const SyncUpdate& u, const PageLayout& l, double hl) {
    int y = l.topLine;
    SetTextColor(hdc, colours[3]);
    // The sign becomes a letter: -80.6 degrees reads 80.60 with W, and zero counts as E.
    TextAngle(hdc, 5, y, "Lon ", std::fabs(state.targetLng) * DEG, state.targetLng < 0 ? "W" : "E");
    y += l.lineHeight;
    TextAngle(hdc, 5, y, "Lat ", std::fabs(state.targetLat) * DEG, state.targetLat < 0 ? "S" : "N");
    y += l.lineHeight;
    TextAngle(hdc, 5, y, "EqI ", u.relInc * DEG);
    y += l.lineHeight;

    VECTOR3 r{}, v{};
    u.vessel->GetRelativePos(u.body, r);
    u.vessel->GetRelativeVel(u.body, v);
    VECTOR3 g = GroundVelocity(u.body, u.vessel);
    TextAngle(hdc, 5, y, "Hed ", AngleAround(g, Cross(r, v), r) * DEG);
    y += l.lineHeight;
    TextValue(hdc, 5, y, "GSp ", Length(g));
    y += l.lineHeight;

    VECTOR3 A{}, M{};
    PlanetAxes(u.planet, 0, A, M);
    VECTOR3 T = SurfacePoint(A, M, state.targetLng, state.targetLat);
    TextValue(hdc, 5, y, "Dst ", u.planet.radius * AngleBetween(r, T));
    y += l.lineHeight;
    // Height of the orbit at longitude hl, not the vessel's present altitude.
    TextValue(hdc, 5, y, "Alt ", Length(u.ship.PositionAtTrL(hl)) - u.planet.radius);
}

void DrawRightBlock(HDC hdc, const SyncState& state, const PageLayout& l) {
    int x = l.W / 2, y = l.topLine;
    SetTextColor(hdc, colours[1]);
    TextPair(hdc, x, y, state.directMode == 1 ? "Direct:" : "Equator:", "");
    y += l.lineHeight;
    SetTextColor(hdc, colours[3]);
    TextAngle(hdc, x, y, "RIn ", state.planeChange * DEG);
    y += l.lineHeight;
    TextAngle(hdc, x, y, "LAN ", state.nodeTrL * DEG);
    y += l.lineHeight;
    TextValue(hdc, x, y, " Tn ", state.nodeTime);
    y += l.lineHeight;
    // The sign tells which node Tn counts down to: (+) for the one at nodeTrL, (-) for the
    // opposite one, whichever comes sooner.
    TextValue(hdc, x, y, "PlC ", state.planeBurnTime, state.nodeAhead ? "s (+)" : "s (-)");
}

}  // namespace

// ---------------------------------------------------------------------------
// The page update

void DrawSyncPage(SyncState& state, HDC hdc) {
    PageLayout layout;
    // Without an owner the layout keeps the values PageLayout starts with.
    if (state.owner) {
        layout.W = static_cast<int>(state.owner->width);
        layout.H = static_cast<int>(state.owner->height);
        layout.lineHeight = state.owner->lineHeight;
        layout.topLine = state.owner->topLine;
    }
    DrawSyncPage(state, hdc, layout);
}

void DrawSyncPage(SyncState& state, HDC hdc, const PageLayout& l) {
    SetBkMode(hdc, TRANSPARENT);
    SetTextAlign(hdc, TA_LEFT | TA_TOP);
    SetTextColor(hdc, colours[10]);
    TextPair(hdc, 5, 1, "PalloxMFD v2.1", "");
    // The title is drawn before SyncSetup corrects the mode, so the index is checked here too.
    int mode = (state.encounterMode >= 0 && state.encounterMode <= 3) ? state.encounterMode : 0;
    TextPair(hdc, 5, l.lineHeight + 1, ENCOUNTER_NAMES[mode], "");

    SyncUpdate u;
    if (!SyncSetup(state, u)) return;

    bool textShown = state.displayMode == 1 || state.displayMode == 3;
    bool pictureShown = state.displayMode == 2 || state.displayMode == 3;
    double R = u.planet.radius;
    double pe = std::max(u.ship.PeDistance(), R);
    // Puts periapsis a third of the width from the centre: at W = 300 that is 100 pixels. As pe is
    // at least the radius, the body's circle never extends further than that.
    Picture pic{hdc, l.W, l.H, l.W / (3 * pe), &u.ship};

    double hl = 0;
    if (pictureShown) {
        u.ship.SetOwnPlane();
        hl = DrawPicture(pic, state, u);
    }

    ComputePasses(state, u);
    // Must follow ComputePasses, because the direct plane change aims at the best time and
    // longitude found there. Both run whatever is displayed, since their results stay in the
    // state.
    ComputePlaneChange(state, u);
    if (u.outOfRange) {
        SetTextAlign(hdc, TA_CENTER | TA_TOP);
        SetTextColor(hdc, colours[5]);
        TextPair(hdc, l.W / 2, l.topLine + 8 * l.lineHeight, "Base Out of Range", "");
    } else if (textShown && !state.deorbitShown) {
        DrawTable(hdc, state, u, l);
    }

    if (pictureShown) DrawPlaneChange(pic, state, u);

    // Undoes the centred alignment of the out-of-range message, which would shift the text below.
    SetTextAlign(hdc, TA_LEFT | TA_TOP);
    SetTextColor(hdc, colours[7]);
    TextPair(hdc, l.W / 2, 1, "Ref ", state.refShown);
    TextPair(hdc, l.W / 2, 1 + l.lineHeight, "Tgt ", state.targetShown);

    if (!textShown) return;
    if (state.deorbitShown) {
        DrawDeorbitLines(hdc, state, u, l);
    } else {
        DrawLeftBlock(hdc, state, u, l, hl);
        DrawRightBlock(hdc, state, l);
    }
}
