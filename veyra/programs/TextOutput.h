// Text output in character cells: every page positions its lines by column
// and row of the cell size last given to SetTextCell.
#pragma once

#include "VantorDraw.h"

// Colours of the pages.
constexpr COLORREF COLOUR_GREY = RGB(192, 192, 192);
constexpr COLORREF COLOUR_GREEN = RGB(0, 255, 0);
constexpr COLORREF COLOUR_DARK_GREEN = RGB(0, 192, 0);
constexpr COLORREF COLOUR_RED = RGB(255, 0, 0);
constexpr COLORREF COLOUR_DARK_RED = RGB(192, 0, 0);
constexpr COLORREF COLOUR_YELLOW = RGB(255, 255, 0);

// Length of the line buffer of PrintAt; longer lines are cut.
constexpr int LINE_BUFFER = 252;

// Stores the cell size, makes text start at and advance the current position,
// and moves to cell (0, 0).
void SetTextCell(HDC hdc, int w, int h);
// Moves the current position to a cell; a negative column or row keeps the
// current x or y.
void MoveToCell(HDC hdc, int column, int row);
// Formats one line (format: a constant of ours) and draws it at a cell.
void PrintAt(HDC hdc, int column, int row, const char* format, ...) __attribute__((format(printf, 4, 5)));
// As PrintAt, in a colour on a transparent background.
void PrintColourAt(HDC hdc, int column, int row, COLORREF colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Cell size last given to SetTextCell.
int TextCellWidth();
int TextCellHeight();
