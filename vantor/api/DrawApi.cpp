// Drawing functions. (placeholder bodies)
#include "VantorDraw.h"

BOOL TextOutA(HDC /*hdc*/, int /*x*/, int /*y*/, const char* /*text*/, int /*length*/) { return 0; }
UINT SetTextAlign(HDC /*hdc*/, UINT /*align*/) { return 0; }
COLORREF SetTextColor(HDC /*hdc*/, COLORREF /*colour*/) { return 0; }
int SetBkMode(HDC /*hdc*/, int /*mode*/) { return 0; }
BOOL MoveToEx(HDC /*hdc*/, int /*x*/, int /*y*/, POINT* /*previous*/) { return 0; }
BOOL LineTo(HDC /*hdc*/, int /*x*/, int /*y*/) { return 0; }
BOOL Ellipse(HDC /*hdc*/, int /*left*/, int /*top*/, int /*right*/, int /*bottom*/) { return 0; }
int FillRect(HDC /*hdc*/, const RECT* /*rect*/, HBRUSH /*brush*/) { return 0; }
HPEN CreatePen(int /*style*/, int /*width*/, COLORREF /*colour*/) { return nullptr; }
HBRUSH CreateSolidBrush(COLORREF /*colour*/) { return nullptr; }
HGDIOBJ SelectObject(HDC /*hdc*/, HGDIOBJ /*object*/) { return nullptr; }
BOOL DeleteObject(HGDIOBJ /*object*/) { return 0; }
HGDIOBJ GetStockObject(int /*which*/) { return nullptr; }
