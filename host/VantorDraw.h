// The small drawing interface a display draws with: device context, pens,
// brushes, text. Coordinates are pixels from the top left corner of the
// display. Text bytes are Windows-1252 (0xB0 is the degree sign, 0xB5 micro).
#pragma once

#include "VantorTypes.h"

typedef int BOOL;
typedef unsigned int UINT;
typedef uint32_t COLORREF;  // 0x00BBGGRR

typedef struct VantorDC* HDC;
typedef struct VantorGdiObject* HGDIOBJ;
typedef HGDIOBJ HPEN;
typedef HGDIOBJ HBRUSH;
typedef HGDIOBJ HFONT;

struct RECT {
    long left, top, right, bottom;
};
struct POINT {
    long x, y;
};

constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return c & 0xFF; }
constexpr int GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }

// Pen styles.
enum { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2 };

// Stock objects.
enum {
    WHITE_BRUSH = 0,
    LTGRAY_BRUSH = 1,
    GRAY_BRUSH = 2,
    DKGRAY_BRUSH = 3,
    BLACK_BRUSH = 4,
    NULL_BRUSH = 5,
    WHITE_PEN = 6,
    BLACK_PEN = 7,
    NULL_PEN = 8,
    SYSTEM_FONT = 13
};

// System colours; a brush of system colour c is the handle value c + 1
// (FillRect accepts it in place of a brush).
enum {
    COLOR_BACKGROUND = 1,
    COLOR_WINDOW = 5,
    COLOR_WINDOWTEXT = 8,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_BTNHIGHLIGHT = 20
};

// Text alignment flags.
enum { TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_TOP = 0, TA_BOTTOM = 8 };

// Background modes.
enum { TRANSPARENT = 1, OPAQUE = 2 };

VANTOR_API BOOL TextOutA(HDC hdc, int x, int y, const char* text, int length);
VANTOR_API UINT SetTextAlign(HDC hdc, UINT align);
VANTOR_API COLORREF SetTextColor(HDC hdc, COLORREF colour);
VANTOR_API int SetBkMode(HDC hdc, int mode);
VANTOR_API BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous);
VANTOR_API BOOL LineTo(HDC hdc, int x, int y);
VANTOR_API BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
VANTOR_API int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
VANTOR_API HPEN CreatePen(int style, int width, COLORREF colour);
VANTOR_API HBRUSH CreateSolidBrush(COLORREF colour);
VANTOR_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
VANTOR_API BOOL DeleteObject(HGDIOBJ object);
VANTOR_API HGDIOBJ GetStockObject(int which);
