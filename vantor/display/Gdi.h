// The drawing objects and device context behind the drawing interface of
// host/VantorDraw.h, on Cairo.
//
// Handles are opaque numbers, never pointers a caller could dereference:
// every call looks its handle up and fails (returns 0 / null) for a handle
// that is unknown or already deleted. Created objects are counted so that a
// leak (an object never deleted) shows in liveObjectCount().
#pragma once

#include <cairo.h>

#include <cstddef>
#include <string>
#include <vector>

#include "VantorDraw.h"
#include "display/DisplayFont.h"

namespace vantor::display {

enum class GdiKind { pen, brush, font };

struct GdiObject {
    GdiKind kind = GdiKind::pen;
    int style = PS_SOLID;  // pens
    int widthPx = 1;       // pens
    COLORREF colour = 0;
    bool isNull = false;  // null pen / null (hollow) brush
};

// Created drawing objects still alive (stock objects are not counted).
std::size_t liveObjectCount();

HGDIOBJ createObject(const GdiObject& object);
bool deleteObject(HGDIOBJ handle);
HGDIOBJ stockObject(int which);
// The object behind a handle (created or stock); null when unknown or deleted.
const GdiObject* findObject(HGDIOBJ handle);

// Colour of a system colour index (COLOR_x); false when there is none.
bool systemColour(int index, COLORREF& colour);

// What TextOutA drew, for the display's text record.
struct DrawnText {
    int x = 0, y = 0;  // top left of the text, pixels
    int widthPx = 0;
    std::string text;  // UTF-8
};

// A device context drawing into a Cairo surface. One lives for one refresh
// of a display; its handle is valid only while it lives. Without a surface
// (null) it draws nothing but keeps its state and records text as usual,
// measured in character cells of the display font.
class DeviceContext {
public:
    DeviceContext(cairo_surface_t* surface, int widthPx, int heightPx);
    ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    HDC handle() { return reinterpret_cast<HDC>(this); }
    // The live context behind a handle, or null.
    static DeviceContext* fromHandle(HDC hdc);

    bool textOut(int x, int y, const char* text, int length);
    UINT setTextAlign(UINT align);
    COLORREF setTextColour(COLORREF colour);
    int setBkMode(int mode);
    bool moveTo(int x, int y, POINT* previous);
    bool lineTo(int x, int y);
    bool ellipse(int left, int top, int right, int bottom);
    int fillRect(const RECT& rect, HBRUSH brush);
    HGDIOBJ select(HGDIOBJ object);

    // Title of a display: top left, in the title colour; leaves the
    // context's alignment, colour and current position as they were.
    void drawTitle(const char* title);

    const std::vector<DrawnText>& texts() const { return texts_; }
    const FontMetrics& font() const { return font_; }

    static constexpr COLORREF kDefaultTextColour = RGB(0, 255, 0);
    static constexpr COLORREF kTitleColour = RGB(235, 235, 235);

private:
    void setSource(COLORREF colour);
    void strokeSegment(double x0, double y0, double x1, double y1);

    cairo_t* cr_;  // null: draw nothing
    int widthPx_, heightPx_;
    const FontMetrics& font_;
    GdiObject pen_, brush_;
    HGDIOBJ penHandle_, brushHandle_, fontHandle_;
    COLORREF textColour_ = kDefaultTextColour;
    COLORREF bkColour_ = RGB(0, 0, 0);
    int bkMode_ = TRANSPARENT;
    UINT align_ = TA_LEFT | TA_TOP | TA_NOUPDATECP;
    POINT current_{0, 0};
    std::vector<DrawnText> texts_;
};

}  // namespace vantor::display
