// Drawing functions of the host interface: thin checks at the boundary, the
// work is in display/Gdi.cpp.
#include "VantorDraw.h"
#include "display/Gdi.h"

using vantor::display::DeviceContext;
using vantor::display::GdiKind;
using vantor::display::GdiObject;

BOOL TextOutA(HDC hdc, int x, int y, const char* text, int length) {
    // fromHandle turns the raw handle into a context or null; the && then skips the call, so text
    // and length reach textOut as the caller gave them.
    DeviceContext* dc = DeviceContext::fromHandle(hdc);
    return dc && dc->textOut(x, y, text, length);
}

UINT SetTextAlign(HDC hdc, UINT align) {
    DeviceContext* dc = DeviceContext::fromHandle(hdc);
    return dc ? dc->setTextAlign(align) : 0;
}

COLORREF SetTextColor(HDC hdc, COLORREF colour) {
    DeviceContext* dc = DeviceContext::fromHandle(hdc);
    return dc ? dc->setTextColour(colour) : 0;
}

int SetBkMode(HDC hdc, int mode) {
    DeviceContext* dc = DeviceContext::fromHandle(hdc);
    return dc ? dc->setBkMode(mode) : 0;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous) {
    DeviceContext* dc = DeviceContext::fromHandle(hdc);
    return dc && dc->moveTo(x, y, previous);
}

BOOL LineTo(HDC hdc, int x, int y) {
    DeviceContext* dc = DeviceContext::fromHandle(hdc);
    return dc && dc->lineTo(x, y);
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    DeviceContext* dc = DeviceContext::fromHandle(hdc);
    return dc && dc->ellipse(left, top, right, bottom);
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    DeviceContext* dc = DeviceContext::fromHandle(hdc);
    // The rectangle is passed on by reference, so a null pointer has to stop here. The brush
    // handle is handed over unchecked.
    if (!dc || !rect) return 0;
    return dc->fillRect(*rect, brush);
}

HPEN CreatePen(int style, int width, COLORREF colour) {
    constexpr int kLastStyle = 6;  // solid, dash, dot, dash-dot, dash-dot-dot, null, inside-frame
    constexpr int kNullStyle = 5;
    // Styles run from 0 to 6; anything else creates no object and gives a null pen.
    if (style < 0 || style > kLastStyle) return nullptr;
    // A width below 1 becomes 1, so 0 and -3 both give a one-wide pen. The mask keeps the low 24
    // bits of the colour: 0xFF123456 is stored as 0x00123456. The last flag is true only for style
    // 5.
    GdiObject pen{GdiKind::pen, style, width < 1 ? 1 : width, colour & 0x00FFFFFF, style == kNullStyle};
    return vantor::display::createObject(pen);
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    // Pens and brushes share one GdiObject layout, so a brush fills the style and width slots with
    // PS_SOLID and 1.
    return vantor::display::createObject(GdiObject{GdiKind::brush, PS_SOLID, 1, colour & 0x00FFFFFF, false});
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    DeviceContext* dc = DeviceContext::fromHandle(hdc);
    return dc ? dc->select(object) : nullptr;
}

BOOL DeleteObject(HGDIOBJ object) { return vantor::display::deleteObject(object); }

HGDIOBJ GetStockObject(int which) { return vantor::display::stockObject(which); }
