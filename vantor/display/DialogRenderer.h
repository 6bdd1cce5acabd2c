// Drawing of the open dialogs and the input box into panel frames: a light
// dialog box with its controls at their dialog-unit positions, and the
// input box as a prompt with the text typed so far.
#pragma once

#include <cairo.h>

#include "ui/Dialogs.h"
#include "ui/InputBox.h"

namespace vantor::display {

struct SizePx {
    double width = 0, height = 0;
};

// Pixels per dialog unit.
constexpr double kDialogUnitPx = 1.75;

SizePx dialogSize(const ui::Dialog& dialog);
// Draws the dialog with its top left corner at (x, y).
void drawDialog(cairo_t* cr, const ui::Dialog& dialog, double x, double y);

SizePx inputBoxSize(const ui::InputBox& box);
void drawInputBox(cairo_t* cr, const ui::InputBox& box, double x, double y);

// Rounded rectangle path.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);

}  // namespace vantor::display
