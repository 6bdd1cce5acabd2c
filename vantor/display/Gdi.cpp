/*
 * Emulates a small set of GDI drawing calls on top of Cairo. Pens, brushes and fonts live in a
 * process-wide registry keyed by numeric handle, beside a fixed stock table, and findObject()
 * resolves both. A DeviceContext copies the selected pen and brush and keeps colours, alignment
 * and a current position that later drawing calls read. Text goes through textOut(), which also
 * logs it for the display record; lines go through lineTo() into strokeSegment(). The registry and
 * the set of live contexts take no lock, so callers must keep to one thread at a time.
 */
#include "display/Gdi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "Cp1252.h"

namespace vantor::display {

namespace {

// Handle values: stock objects at kStockBase + which, created objects from
// kCreatedBase up. Neither range meets the system colour brushes (1 ... 31).
constexpr uintptr_t kStockBase = 0x1000;
constexpr uintptr_t kCreatedBase = 0x100000;
constexpr int kStockCount = SYSTEM_FONT + 1;

// GDI's own pen style for "draws nothing".
constexpr int kNullPenStyle = 5;

// The counter only goes up and a deleted number is not handed out again, so a stale handle fails
// its lookup instead of reaching a newer object.
struct Registry {
    std::unordered_map<uintptr_t, GdiObject> live;
    uintptr_t next = kCreatedBase;
};

Registry& registry() {
    static Registry r;
    return r;
}

// Addresses of the contexts now alive. fromHandle() compares a handle against this set before
// anything dereferences it.
std::unordered_set<const DeviceContext*>& liveContexts() {
    static std::unordered_set<const DeviceContext*> contexts;
    return contexts;
}

// Indexed by stock number. Numbers with no object stay empty, and stockObject(), findObject() and
// deleteObject() treat an empty entry as an unknown handle.
const std::array<std::optional<GdiObject>, kStockCount>& stockTable() {
    static const std::array<std::optional<GdiObject>, kStockCount> table = [] {
        std::array<std::optional<GdiObject>, kStockCount> t{};
        auto brush = [](COLORREF c) { return GdiObject{GdiKind::brush, PS_SOLID, 1, c, false}; };
        auto pen = [](COLORREF c) { return GdiObject{GdiKind::pen, PS_SOLID, 1, c, false}; };
        t[WHITE_BRUSH] = brush(RGB(255, 255, 255));
        t[LTGRAY_BRUSH] = brush(RGB(192, 192, 192));
        t[GRAY_BRUSH] = brush(RGB(128, 128, 128));
        t[DKGRAY_BRUSH] = brush(RGB(64, 64, 64));
        t[BLACK_BRUSH] = brush(RGB(0, 0, 0));
        t[NULL_BRUSH] = GdiObject{GdiKind::brush, PS_SOLID, 1, 0, true};
        t[WHITE_PEN] = pen(RGB(255, 255, 255));
        t[BLACK_PEN] = pen(RGB(0, 0, 0));
        t[NULL_PEN] = GdiObject{GdiKind::pen, kNullPenStyle, 1, 0, true};
        t[SYSTEM_FONT] = GdiObject{GdiKind::font, 0, 0, 0, false};
        return t;
    }();
    return table;
}

uintptr_t value(HGDIOBJ h) { return reinterpret_cast<uintptr_t>(h); }
HGDIOBJ handleOf(uintptr_t v) { return reinterpret_cast<HGDIOBJ>(v); }

// Clips the segment to the rectangle [lo, hi] in both axes (Liang-Barsky).
// False when nothing of it is inside.
bool clipSegment(double& x0, double& y0, double& x1, double& y1, double xLo, double yLo, double xHi, double yHi) {
    // t0 and t1 are the visible part of the segment as fractions of its length. Each edge raises
    // t0 or lowers t1. With x from -20 to 20 and xLo = -9, p is -40 and q is -11, so t0 becomes
    // 0.275 and the new start is -20 + 0.275 * 40 = -9.
    double t0 = 0, t1 = 1;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - xLo, xHi - x0, y0 - yLo, yHi - y0};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge, so there is no crossing to divide for: it is
        // either wholly outside or not limited by the edge.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1) return false;
    }
    // The start is saved because x0 and y0 are overwritten before the end point is computed from
    // them.
    const double ox = x0, oy = y0;
    x0 = ox + t0 * dx;
    y0 = oy + t0 * dy;
    x1 = ox + t1 * dx;
    y1 = oy + t1 * dy;
    return true;
}

}  // namespace

std::size_t liveObjectCount() { return registry().live.size(); }

HGDIOBJ createObject(const GdiObject& object) {
    Registry& r = registry();
    const uintptr_t v = r.next++;
    r.live.emplace(v, object);
    return handleOf(v);
}

// Stock objects report success but stay in place. A created object can be deleted once; a second
// call finds nothing and returns false. Contexts hold copies, so a pen or brush still selected
// keeps drawing after its deletion.
bool deleteObject(HGDIOBJ handle) {
    const uintptr_t v = value(handle);
    if (v >= kStockBase && v < kStockBase + kStockCount) return stockTable()[v - kStockBase].has_value();
    return registry().live.erase(v) == 1;
}

HGDIOBJ stockObject(int which) {
    if (which < 0 || which >= kStockCount || !stockTable()[which]) return nullptr;
    return handleOf(kStockBase + static_cast<uintptr_t>(which));
}

const GdiObject* findObject(HGDIOBJ handle) {
    const uintptr_t v = value(handle);
    if (v >= kStockBase && v < kStockBase + kStockCount) {
        const auto& entry = stockTable()[v - kStockBase];
        return entry ? &*entry : nullptr;
    }
    auto& live = registry().live;
    auto it = live.find(v);
    // References into an unordered_map survive rehashing, so the pointer holds until this object
    // is deleted, even if others are created meanwhile.
    return it == live.end() ? nullptr : &it->second;
}

bool systemColour(int index, COLORREF& colour) {
    // A light, neutral scheme: window white, buttons light grey.
    static const std::array<COLORREF, 31> table = {
        RGB(200, 200, 200), RGB(0, 78, 152),    RGB(0, 120, 215),   RGB(191, 205, 219),  // 0-3
        RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),        // 4-7
        RGB(0, 0, 0),       RGB(255, 255, 255), RGB(180, 180, 180), RGB(244, 247, 252),  // 8-11
        RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255), RGB(240, 240, 240),  // 12-15
        RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),        // 16-19
        RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),        // 20-23
        RGB(255, 255, 225), RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234),  // 24-27
        RGB(215, 228, 242), RGB(0, 120, 215),   RGB(240, 240, 240)};                     // 28-30
    // An index out of range leaves the caller's colour untouched.
    if (index < 0 || index >= static_cast<int>(table.size())) return false;
    colour = table[index];
    return true;
}

// ---------------------------------------------------------------------------

DeviceContext::DeviceContext(cairo_surface_t* surface, int widthPx, int heightPx)
    : cr_(surface ? cairo_create(surface) : nullptr),
      widthPx_(widthPx),
      heightPx_(heightPx),
      font_(displayFont(heightPx)),
      pen_(*findObject(stockObject(WHITE_PEN))),
      brush_(*findObject(stockObject(NULL_BRUSH))),
      penHandle_(stockObject(WHITE_PEN)),
      brushHandle_(stockObject(NULL_BRUSH)),
      fontHandle_(stockObject(SYSTEM_FONT)) {
    // Must come before the first textOut(), which measures with whatever font the Cairo context
    // has selected.
    if (cr_) selectMonoFont(cr_, font_.sizePx);
    // Registered last, so the handle resolves only once the members are set up.
    liveContexts().insert(this);
}

DeviceContext::~DeviceContext() {
    liveContexts().erase(this);
    if (cr_) cairo_destroy(cr_);
}

DeviceContext* DeviceContext::fromHandle(HDC hdc) {
    auto* dc = reinterpret_cast<DeviceContext*>(hdc);
    return liveContexts().count(dc) ? dc : nullptr;
}

// Needs a non-null cr_; the drawing methods check that before they call it. Cairo wants channels
// from 0 to 1, hence the division.
void DeviceContext::setSource(COLORREF c) {
    cairo_set_source_rgb(cr_, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

bool DeviceContext::textOut(int x, int y, const char* text, int length) {
    if (!text || length < 0) return false;
    // Takes at most length bytes but stops at an earlier zero byte: length 5 on a two-letter
    // string yields two bytes.
    const std::string raw(text, strnlen(text, static_cast<std::size_t>(length)));
    const std::string utf8 = utf8FromCp1252(raw);

    double width = 0;
    if (cr_) {
        cairo_text_extents_t te;
        cairo_text_extents(cr_, utf8.c_str(), &te);
        width = te.x_advance;
    } else {
        // One cell per character: each byte is one character of the mono face.
        width = static_cast<double>(raw.size()) * font_.cellWidth;
    }
    const double rowHeight = font_.ascentPx + font_.descentPx;

    // With TA_UPDATECP the x and y arguments are ignored and the text starts from the current
    // position.
    const bool useCurrent = (align_ & TA_UPDATECP) != 0;
    const double refX = useCurrent ? current_.x : x;
    const double refY = useCurrent ? current_.y : y;
    double left = refX;
    // TA_CENTER includes the bit of TA_RIGHT, so it is compared as a whole and tested first. With
    // the reference at 100 and a width of 40, centred text starts at 80 and right-aligned text at
    // 60.
    if ((align_ & TA_CENTER) == TA_CENTER)
        left = refX - width / 2;
    else if (align_ & TA_RIGHT)
        left = refX - width;
    const double top = (align_ & TA_BOTTOM) ? refY - rowHeight : refY;

    if (cr_) {
        if (bkMode_ == OPAQUE) {
            setSource(bkColour_);
            cairo_rectangle(cr_, left, top, width, rowHeight);
            cairo_fill(cr_);
        }
        setSource(textColour_);
        // Cairo places text by its baseline, so the ascent is added to the top of the row.
        cairo_move_to(cr_, left, top + font_.ascentPx);
        cairo_show_text(cr_, utf8.c_str());
        // Showing text leaves a Cairo current point behind. Without this, the arc in ellipse()
        // would be joined to it by a stray line.
        cairo_new_path(cr_);
    }

    if (useCurrent) {
        if ((align_ & TA_CENTER) == TA_CENTER) {
            // centred text leaves the current position where it was
        } else if (align_ & TA_RIGHT) {
            current_.x = std::lround(refX - width);
        } else {
            // The position moves to the far end of the text, so consecutive calls run on.
            // Right-aligned text moves it the other way.
            current_.x = std::lround(refX + width);
        }
    }
    // Recorded even without a surface, so the text log does not depend on drawing being enabled.
    texts_.push_back({static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)),
                      static_cast<int>(std::lround(width)), utf8});
    return true;
}

UINT DeviceContext::setTextAlign(UINT align) {
    const UINT previous = align_;
    align_ = align;
    return previous;
}

COLORREF DeviceContext::setTextColour(COLORREF colour) {
    const COLORREF previous = textColour_;
    // Only the three colour bytes are kept; the top byte is dropped.
    textColour_ = colour & 0x00FFFFFF;
    return previous;
}

int DeviceContext::setBkMode(int mode) {
    // 0 reports an unknown mode, and the current mode stays as it was.
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    const int previous = bkMode_;
    bkMode_ = mode;
    return previous;
}

bool DeviceContext::moveTo(int x, int y, POINT* previous) {
    if (previous) *previous = current_;
    current_ = {x, y};
    return true;
}

void DeviceContext::strokeSegment(double x0, double y0, double x1, double y1) {
    // Lines run through pixel centres and, as on the platform we copy, leave
    // out their last pixel: start half a pixel early, end half a pixel early.
    const double len = std::hypot(x1 - x0, y1 - y0);
    // A zero-length line has no direction to divide by, and with its last pixel left out nothing
    // would remain.
    if (len <= 0) return;
    const double ux = (x1 - x0) / len, uy = (y1 - y0) / len;
    // From (10, 5) to (20, 5) the direction is (1, 0), so the stroke runs from 10 to 20 at y =
    // 5.5. At width 1 that covers pixels 10 to 19 of row 5 and leaves out pixel 20.
    double ax = x0 + 0.5 - 0.5 * ux, ay = y0 + 0.5 - 0.5 * uy;
    double bx = x1 + 0.5 - 0.5 * ux, by = y1 + 0.5 - 0.5 * uy;
    // Keep Cairo's fixed-point coordinates in range: clip to a margin around the surface.
    const double margin = 8.0 + pen_.widthPx;
    if (!clipSegment(ax, ay, bx, by, -margin, -margin, widthPx_ + margin, heightPx_ + margin) || !cr_) return;
    const double w = std::max(1, pen_.widthPx);
    cairo_set_line_width(cr_, w);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    if (pen_.style == PS_DOT) {
        // Dash lengths grow with the pen: a dotted pen 2 pixels wide draws 2 and skips 4.
        const double dashes[] = {w, 2 * w};
        cairo_set_dash(cr_, dashes, 2, 0);
    } else if (pen_.style == PS_DASH) {
        const double dashes[] = {6 * w, 3 * w};
        cairo_set_dash(cr_, dashes, 2, 0);
    } else {
        // Cairo keeps the dash pattern between strokes, so a solid pen has to clear what an
        // earlier dotted or dashed one set.
        cairo_set_dash(cr_, nullptr, 0, 0);
    }
    setSource(pen_.colour);
    cairo_move_to(cr_, ax, ay);
    cairo_line_to(cr_, bx, by);
    cairo_stroke(cr_);
}

bool DeviceContext::lineTo(int x, int y) {
    // A null pen draws nothing, but the current position still advances below, so the next line
    // starts in the right place.
    if (!pen_.isNull) strokeSegment(current_.x, current_.y, x, y);
    current_ = {x, y};
    return true;
}

bool DeviceContext::ellipse(int left, int top, int right, int bottom) {
    // Corners may come in either order; the radii below need them sorted.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // The box excludes its right and bottom edge; the curve runs through pixel centres.
    const double cx = (static_cast<double>(left) + right) / 2.0;
    const double cy = (static_cast<double>(top) + bottom) / 2.0;
    // For a box from 0 to 10 the centre is 5 and the radius 4.5, so the curve runs from 0.5 to
    // 9.5, the centres of pixels 0 and 9. The casts to double come first so that extreme integers
    // cannot overflow.
    const double rx = (static_cast<double>(right) - left) / 2.0 - 0.5;
    const double ry = (static_cast<double>(bottom) - top) / 2.0 - 0.5;
    if (rx <= 0 || ry <= 0) return true;
    // Wholly outside the surface: nothing to draw.
    if (right < 0 || bottom < 0 || left > widthPx_ || top > heightPx_) return true;

    constexpr double kFixedLimit = 1.0e6;  // well inside Cairo's fixed-point range
    const bool huge = std::max({std::abs(cx) + rx, std::abs(cy) + ry}) > kFixedLimit;
    if (huge) {
        // Far larger than the display: only the fill can show, and only
        // when it covers the whole surface (every corner inside the curve).
        if (brush_.isNull) return true;
        auto inside = [&](double px, double py) {
            const double u = (px - cx) / rx, v = (py - cy) / ry;
            return u * u + v * v <= 1.0;
        };
        // An ellipse is convex, so if the four corners lie inside it, the whole surface does.
        if (cr_ && inside(0, 0) && inside(widthPx_, 0) && inside(0, heightPx_) && inside(widthPx_, heightPx_)) {
            setSource(brush_.colour);
            cairo_paint(cr_);
        }
        return true;
    }
    if (!cr_) return true;
    // A unit circle is scaled into the ellipse. The restore must come before the stroke, or the
    // pen width would be scaled too; the path itself is not part of the saved state and survives.
    cairo_save(cr_);
    cairo_translate(cr_, cx, cy);
    cairo_scale(cr_, rx, ry);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr_);
    if (!brush_.isNull) {
        setSource(brush_.colour);
        // The path is kept so that the pen can outline the same curve; it is cleared at the end.
        cairo_fill_preserve(cr_);
    }
    if (!pen_.isNull) {
        cairo_set_line_width(cr_, std::max(1, pen_.widthPx));
        cairo_set_dash(cr_, nullptr, 0, 0);
        setSource(pen_.colour);
        cairo_stroke_preserve(cr_);
    }
    cairo_new_path(cr_);
    return true;
}

int DeviceContext::fillRect(const RECT& rect, HBRUSH brush) {
    COLORREF colour = 0;
    const uintptr_t v = value(brush);
    // Small values are a system colour index plus one, not registry handles: brush 6 means index
    // 5, which is white.
    if (v >= 1 && v <= 31) {
        if (!systemColour(static_cast<int>(v - 1), colour)) return 0;
    } else {
        const GdiObject* object = findObject(brush);
        if (!object || object->kind != GdiKind::brush) return 0;
        if (object->isNull) return 1;
        colour = object->colour;
    }
    // Edges are pulled to at most one pixel outside the surface, which keeps huge values out of
    // Cairo: a left edge of -50000 becomes -1. Empty or reversed rectangles then return 1 without
    // drawing.
    const long left = std::clamp<long>(rect.left, -1, widthPx_ + 1);
    const long right = std::clamp<long>(rect.right, -1, widthPx_ + 1);
    const long top = std::clamp<long>(rect.top, -1, heightPx_ + 1);
    const long bottom = std::clamp<long>(rect.bottom, -1, heightPx_ + 1);
    if (right <= left || bottom <= top || !cr_) return 1;
    setSource(colour);
    cairo_save(cr_);
    // Rectangles cover whole pixels. The restore brings antialiasing back for later lines and
    // curves.
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(cr_, left, top, right - left, bottom - top);
    cairo_fill(cr_);
    cairo_restore(cr_);
    return 1;
}

// Each kind has its own slot, and the handle it replaces is returned so that the caller can select
// it again. Pens and brushes are copied; for a font only the handle changes, and text stays in
// font_. An unknown handle changes nothing.
HGDIOBJ DeviceContext::select(HGDIOBJ object) {
    const GdiObject* found = findObject(object);
    if (!found) return nullptr;
    HGDIOBJ previous = nullptr;
    switch (found->kind) {
        case GdiKind::pen:
            previous = penHandle_;
            penHandle_ = object;
            pen_ = *found;
            break;
        case GdiKind::brush:
            previous = brushHandle_;
            brushHandle_ = object;
            brush_ = *found;
            break;
        case GdiKind::font:
            previous = fontHandle_;
            fontHandle_ = object;
            break;
    }
    return previous;
}

void DeviceContext::drawTitle(const char* title) {
    if (!title) return;
    // Without TA_UPDATECP in the alignment, textOut() neither reads nor moves the current
    // position. The background mode is not touched, so an opaque context also fills behind the
    // title.
    const UINT align = setTextAlign(TA_LEFT | TA_TOP | TA_NOUPDATECP);
    const COLORREF colour = setTextColour(kTitleColour);
    // At most 256 bytes of the title are drawn, starting half a character cell from the left edge.
    textOut(font_.cellWidth / 2, 0, title, static_cast<int>(strnlen(title, 256)));
    setTextColour(colour);
    setTextAlign(align);
}

}  // namespace vantor::display
