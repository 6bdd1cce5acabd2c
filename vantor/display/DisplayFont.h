// The display font: DejaVu Sans Mono, sized so that 24 text rows fill the
// height of a display. The character cell it gives is what the MFD base
// reports to the modules.
#pragma once

#include <cairo.h>

namespace vantor::display {

struct FontMetrics {
    double sizePx = 0;    // Cairo font size
    int cellWidth = 0;    // advance of one character, pixels (whole: hinted metrics)
    int cellHeight = 0;   // one text row, pixels (display height / 24)
    double ascentPx = 0;  // baseline below the top of a row
    double descentPx = 0;
};

// Metrics of the display font for a display of this height (cached).
const FontMetrics& displayFont(int displayHeightPx);

// Selects a DejaVu Sans Mono face of the given size into cr, with whole
// pixel advances so that text lines up with the character cells.
void selectMonoFont(cairo_t* cr, double sizePx, bool bold = false);
// Proportional face for panel captions and dialogs.
void selectSansFont(cairo_t* cr, double sizePx, bool bold = false);

}  // namespace vantor::display
