// Text output in character cells.
#include "programs/TextOutput.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Shared by every device context; until SetTextCell runs both sizes are 0, so every cell falls at
// the origin.
int cellW = 0;
int cellH = 0;

void DrawLine(HDC hdc, const char* format, va_list args) {
    char line[LINE_BUFFER];
    int length = std::vsnprintf(line, sizeof line, format, args);
    if (length < 0) return;
    // vsnprintf returns the untruncated length: for 300 characters it gives 300, but only 251 are
    // in the buffer to draw.
    if (length >= LINE_BUFFER) length = LINE_BUFFER - 1;
    // Under TA_UPDATECP the 0, 0 is ignored and the text starts at the current position.
    TextOutA(hdc, 0, 0, line, length);
}

}  // namespace

void SetTextCell(HDC hdc, int w, int h) {
    cellW = w;
    cellH = h;
    SetTextAlign(hdc, TA_UPDATECP);
    MoveToCell(hdc, 0, 0);
}

void MoveToCell(HDC hdc, int column, int row) {
    // The current position (advanced by the last text) answers a negative cell.
    POINT current = {0, 0};
    // Reading the position moves it to the origin; the last call puts it back.
    if (column < 0 || row < 0) MoveToEx(hdc, 0, 0, &current);
    // Columns start half a cell in: width 10, column 4 gives x = 45.
    const int x = column >= 0 ? cellW * column + cellW / 2 : static_cast<int>(current.x);
    const int y = row >= 0 ? cellH * row : static_cast<int>(current.y);
    MoveToEx(hdc, x, y, nullptr);
}

void PrintAt(HDC hdc, int column, int row, const char* format, ...) {
    MoveToCell(hdc, column, row);
    va_list args;
    va_start(args, format);
    DrawLine(hdc, format, args);
    va_end(args);
}

void PrintColourAt(HDC hdc, int column, int row, COLORREF colour, const char* format, ...) {
    // Mode and colour stay set on hdc for later PrintAt calls.
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, colour);
    MoveToCell(hdc, column, row);
    va_list args;
    va_start(args, format);
    DrawLine(hdc, format, args);
    va_end(args);
}

int TextCellWidth() { return cellW; }
int TextCellHeight() { return cellH; }
