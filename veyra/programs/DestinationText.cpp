/*
 * Fetches object names into caller-owned buffers and prints a destination line, numbering pads
 * from 1.
 */
#include "programs/DestinationText.h"

#include "programs/TextOutput.h"

void CopyName(OBJHANDLE object, char* name, int length) {
    name[0] = '\0';
    if (object != nullptr) vapiGetObjectName(object, name, length);
    // Ends a name that fills the whole buffer; length must be at least 1, or this writes before
    // it.
    name[length - 1] = '\0';
}

void PrintDestination(HDC hdc, int row, COLORREF colour, const char* name, int padIndex, bool trailingBlank) {
    if (padIndex < 0) {
        if (trailingBlank) {
            PrintColourAt(hdc, 1, row, colour, "%s ", name);
        } else {
            PrintColourAt(hdc, 1, row, colour, "%s", name);
        }
    } else {
        PrintColourAt(hdc, 1, row, colour, "%s Pad %d", name, padIndex + 1);
    }
}
