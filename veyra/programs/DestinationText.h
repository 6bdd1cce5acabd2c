// Text of a page's destination: the base's name and, when a pad was chosen,
// its number.
#pragma once

#include "VantorAPI.h"

// Copies the object's name (cut to length - 1 characters); empty without an object.
void CopyName(OBJHANDLE object, char* name, int length);

// "Name" of the base itself, or "Name Pad n" of one of its pads, at column 1.
// trailingBlank writes the base's own name as "Name ".
void PrintDestination(HDC hdc, int row, COLORREF colour, const char* name, int padIndex, bool trailingBlank);
