/*
 * Paints dialogs and the input box onto a Cairo context, turning dialog units into pixels and the
 * controls' code page 1252 text into UTF-8. drawDialog takes the outer size from dialogSize, lays
 * down the floating box, then the caption bar, and hands each control to a helper chosen by its
 * kind. drawInputBox starts the same way from inputBoxSize but draws its title, field and cursor
 * itself. The control helpers set their own colours yet measure and draw with the font that
 * drawDialog selected before its loop, so that selection must come first. Save and restore pairs
 * keep clips, fonts and colours from reaching the caller.
 */
#include "display/DialogRenderer.h"

#include <algorithm>
#include <cmath>

#include "Cp1252.h"
#include "display/DisplayFont.h"

namespace vantor::display {

using ui::Dialog;
using ui::DialogControlState;
using ui::InputBox;

namespace {

// Enters both the height from dialogSize and the origin of the controls in drawDialog; the two
// must agree or the lowest controls leave the box.
constexpr double kCaptionPx = 28;
constexpr double kFontPx = 11.5;

void rgb(cairo_t* cr, int r, int g, int b, double a = 1.0) {
    cairo_set_source_rgba(cr, r / 255.0, g / 255.0, b / 255.0, a);
}

void selectDialogFont(cairo_t* cr, double size, bool bold = false) {
    cairo_font_face_t* f = cairo_toy_font_face_create("DejaVu Sans Condensed", CAIRO_FONT_SLANT_NORMAL,
                                                      bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_face(cr, f);
    cairo_font_face_destroy(f);
    cairo_set_font_size(cr, size);
}

// Uses the advance, not the inked width, so trailing spaces count: the cursor of the input box
// moves on after a typed space.
double textWidth(cairo_t* cr, const std::string& utf8) {
    cairo_text_extents_t te;
    cairo_text_extents(cr, utf8.c_str(), &te);
    return te.x_advance;
}

// Text with its vertical middle at cy.
void textAt(cairo_t* cr, double x, double cy, const std::string& utf8) {
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    // The baseline comes from the font's extents, not the string's, so texts with and without
    // descenders line up. With ascent 11, descent 3 and cy 50 the baseline is 54 and the line
    // spans 43 to 57.
    cairo_move_to(cr, x, cy + (fe.ascent - fe.descent) / 2);
    cairo_show_text(cr, utf8.c_str());
    // Showing text leaves a current point at its end; without this, a following arc would be
    // joined to it by a stray line.
    cairo_new_path(cr);
}

void drawCheckBox(cairo_t* cr, const DialogControlState& c, double x, double y, double w, double h) {
    const double box = 12;
    const double by = y + (h - box) / 2;
    rgb(cr, 255, 255, 255);
    cairo_rectangle(cr, x + 0.5, by + 0.5, box, box);
    cairo_fill_preserve(cr);
    rgb(cr, 120, 120, 120);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (c.checked) {
        rgb(cr, 30, 90, 170);
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, x + 3, by + box / 2 + 0.5);
        cairo_line_to(cr, x + 5.5, by + box - 2.5);
        cairo_line_to(cr, x + box - 2, by + 3);
        cairo_stroke(cr);
    }
    c.enabled ? rgb(cr, 20, 20, 20) : rgb(cr, 140, 140, 140);
    textAt(cr, x + box + 5, y + h / 2, utf8FromCp1252(c.text));
    (void)w;
}

void drawButton(cairo_t* cr, const DialogControlState& c, double x, double y, double w, double h) {
    // A pushed button moves its text one pixel right and down, while the frame stays in place.
    const double shift = c.pushed ? 1 : 0;
    cairo_pattern_t* grad = cairo_pattern_create_linear(0, y, 0, y + h);
    if (c.pushed) {
        cairo_pattern_add_color_stop_rgb(grad, 0, 0.80, 0.86, 0.94);
        cairo_pattern_add_color_stop_rgb(grad, 1, 0.70, 0.79, 0.90);
    } else {
        cairo_pattern_add_color_stop_rgb(grad, 0, 0.99, 0.99, 0.99);
        cairo_pattern_add_color_stop_rgb(grad, 1, 0.89, 0.89, 0.90);
    }
    roundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 3);
    cairo_set_source(cr, grad);
    cairo_fill_preserve(cr);
    // The context holds its own reference to the source pattern, so the gradient stays valid for
    // later use.
    cairo_pattern_destroy(grad);
    c.pushed ? rgb(cr, 60, 110, 180) : rgb(cr, 160, 160, 160);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    const std::string text = utf8FromCp1252(c.text);
    c.enabled ? rgb(cr, 20, 20, 20) : rgb(cr, 150, 150, 150);
    // Text wider than the button gets a start left of x and is cut on both sides by the clip that
    // drawDialog has set.
    textAt(cr, x + (w - textWidth(cr, text)) / 2 + shift, y + h / 2 + shift, text);
}

void drawEdit(cairo_t* cr, const DialogControlState& c, double x, double y, double w, double h) {
    c.enabled ? rgb(cr, 255, 255, 255) : rgb(cr, 236, 236, 236);
    // The path is inset by half a pixel because a stroke is centred on it: the 1 px frame then
    // covers exactly x to x + w.
    cairo_rectangle(cr, x + 0.5, y + 0.5, w - 1, h - 1);
    cairo_fill_preserve(cr);
    rgb(cr, 130, 135, 144);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    c.enabled ? rgb(cr, 10, 10, 10) : rgb(cr, 120, 120, 120);
    textAt(cr, x + 3, y + h / 2, utf8FromCp1252(c.text));
}

void drawGroupBox(cairo_t* cr, const DialogControlState& c, double x, double y, double w, double h) {
    const std::string text = utf8FromCp1252(c.text);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    const double top = y + fe.height / 2;
    // The frame's top line stays open around the text, which starts at x + 8. A text 30 px wide
    // ends at x + 38 and the gap runs from x + 6 to x + 42.
    const double gapStart = x + 6, gapEnd = x + 10 + textWidth(cr, text) + 2;
    rgb(cr, 200, 200, 204);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, gapStart, top + 0.5);
    cairo_line_to(cr, x + 0.5, top + 0.5);
    cairo_line_to(cr, x + 0.5, y + h - 0.5);
    cairo_line_to(cr, x + w - 0.5, y + h - 0.5);
    cairo_line_to(cr, x + w - 0.5, top + 0.5);
    // Without the limit, a text wider than the box would carry the top line out past the right
    // edge.
    cairo_line_to(cr, std::min(gapEnd, x + w - 0.5), top + 0.5);
    cairo_stroke(cr);
    rgb(cr, 20, 60, 120);
    textAt(cr, x + 8, top, text);
}

void drawLabel(cairo_t* cr, const DialogControlState& c, double x, double y, double w, double h, bool right) {
    const std::string text = utf8FromCp1252(c.text);
    c.enabled ? rgb(cr, 20, 20, 20) : rgb(cr, 140, 140, 140);
    const double tx = right ? x + w - textWidth(cr, text) : x;
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    // A label taller than one line keeps its text at the top: with h 40 and a line height of 14
    // the middle is y + 7, while h 10 gives y + 5.
    textAt(cr, tx, y + std::min(h, fe.height) / 2, text);
}

}  // namespace

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // A radius above half a side would make the corner arcs overlap, so a box 10 px wide gets at
    // most 5.
    r = std::min({r, w / 2, h / 2});
    // Starts without a current point, so the first arc is not tied to an earlier path. The
    // straight sides need no calls, as each arc is joined to the end of the one before.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

SizePx dialogSize(const Dialog& dialog) {
    // Sizes below one unit count as one. A layout of 200 by 100 units becomes 350 by 203 px: 175
    // for the controls plus 28 for the caption.
    return {std::max(1, dialog.layout.width) * kDialogUnitPx,
            std::max(1, dialog.layout.height) * kDialogUnitPx + kCaptionPx};
}

namespace {

// A soft drop shadow of `layers` rings, offset by (dx, dy), under a light
// rounded box with a thin frame: the body of a dialog or the input box.
struct Shadow {
    int layers;
    double dx, dy, alpha;
};

void drawFloatingBox(cairo_t* cr, double x, double y, const SizePx& size, const Shadow& shadow) {
    // The rings are full shapes that overlap, so their faint alphas add up towards the box: six
    // layers of 0.06 reach about 0.31 where all of them lie.
    for (int i = shadow.layers; i >= 1; --i) {
        roundedRect(cr, x - i + shadow.dx, y - i + shadow.dy, size.width + 2 * i, size.height + 2 * i, 8 + i);
        rgb(cr, 0, 0, 0, shadow.alpha);
        cairo_fill(cr);
    }
    roundedRect(cr, x, y, size.width, size.height, 7);
    rgb(cr, 243, 243, 245);
    cairo_fill_preserve(cr);
    rgb(cr, 90, 100, 115);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

}  // namespace

void drawDialog(cairo_t* cr, const Dialog& dialog, double x, double y) {
    const SizePx size = dialogSize(dialog);
    cairo_save(cr);
    // Shadow, frame, caption bar.
    drawFloatingBox(cr, x, y, size, {6, 4, 6, 0.06});

    cairo_save(cr);
    roundedRect(cr, x, y, size.width, size.height, 7);
    // Gives the caption rectangle the rounded top corners of the box. A clip can only shrink, so
    // the inner save and restore is what removes it before the controls are drawn.
    cairo_clip(cr);
    cairo_pattern_t* grad = cairo_pattern_create_linear(0, y, 0, y + kCaptionPx);
    cairo_pattern_add_color_stop_rgb(grad, 0, 0.24, 0.42, 0.65);
    cairo_pattern_add_color_stop_rgb(grad, 1, 0.16, 0.31, 0.52);
    cairo_rectangle(cr, x, y, size.width, kCaptionPx);
    cairo_set_source(cr, grad);
    cairo_fill(cr);
    cairo_pattern_destroy(grad);
    cairo_restore(cr);

    selectDialogFont(cr, 12.5, true);
    rgb(cr, 255, 255, 255);
    textAt(cr, x + 10, y + kCaptionPx / 2, utf8FromCp1252(dialog.layout.caption));
    // close box
    rgb(cr, 230, 236, 245);
    cairo_set_line_width(cr, 1.6);
    const double cx = x + size.width - 16, cy = y + kCaptionPx / 2;
    cairo_move_to(cr, cx - 4.5, cy - 4.5);
    cairo_line_to(cr, cx + 4.5, cy + 4.5);
    cairo_move_to(cr, cx + 4.5, cy - 4.5);
    cairo_line_to(cr, cx - 4.5, cy + 4.5);
    cairo_stroke(cr);

    selectDialogFont(cr, kFontPx);
    const double ox = x, oy = y + kCaptionPx;
    // Group boxes first, so that the controls inside them draw over their frames.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& c : dialog.layout.controls) {
            // Pass 0 takes the group boxes and pass 1 the other kinds, so no control is drawn
            // twice.
            if ((c.kind == DLGCTRL_GROUPBOX) != (pass == 0)) continue;
            const double cxp = ox + c.x * kDialogUnitPx, cyp = oy + c.y * kDialogUnitPx;
            const double w = c.width * kDialogUnitPx, h = c.height * kDialogUnitPx;
            cairo_save(cr);
            // Labels may run past their own rectangle; the other kinds are cut to theirs, with one
            // pixel spare for the frame.
            if (c.kind != DLGCTRL_LABEL && c.kind != DLGCTRL_LABEL_RIGHT) {
                cairo_rectangle(cr, cxp - 1, cyp - 1, w + 2, h + 2);
                cairo_clip(cr);
            }
            switch (c.kind) {
                case DLGCTRL_CHECKBOX:
                    drawCheckBox(cr, c, cxp, cyp, w, h);
                    break;
                case DLGCTRL_GROUPBOX:
                    drawGroupBox(cr, c, cxp, cyp, w, h);
                    break;
                case DLGCTRL_LABEL:
                    drawLabel(cr, c, cxp, cyp, w, h, false);
                    break;
                case DLGCTRL_LABEL_RIGHT:
                    drawLabel(cr, c, cxp, cyp, w, h, true);
                    break;
                case DLGCTRL_EDIT:
                    drawEdit(cr, c, cxp, cyp, w, h);
                    break;
                case DLGCTRL_BUTTON:
                    drawButton(cr, c, cxp, cyp, w, h);
                    break;
            }
            cairo_restore(cr);
        }
    }
    cairo_restore(cr);
}

SizePx inputBoxSize(const InputBox& box) {
    // The width follows the length within limits: up to 28 characters the minimum of 300 px holds,
    // 29 give 301, and 48 or more give 472.
    const double chars = std::clamp(box.visibleLength(), 12, 48);
    return {std::max(300.0, chars * 9.0 + 40), 92};
}

void drawInputBox(cairo_t* cr, const InputBox& box, double x, double y) {
    const SizePx size = inputBoxSize(box);
    cairo_save(cr);
    drawFloatingBox(cr, x, y, size, {5, 3, 5, 0.07});

    selectDialogFont(cr, 12.5, true);
    rgb(cr, 25, 50, 90);
    cairo_save(cr);
    cairo_rectangle(cr, x + 8, y, size.width - 16, 40);
    cairo_clip(cr);
    // Title and text go to Cairo as they are, without the code page conversion that dialog texts
    // get, so the box must hold UTF-8.
    textAt(cr, x + 14, y + 22, box.title().empty() ? std::string("Input") : box.title());
    cairo_restore(cr);

    const double fx = x + 14, fy = y + 40, fw = size.width - 28, fh = 30;
    rgb(cr, 255, 255, 255);
    cairo_rectangle(cr, fx + 0.5, fy + 0.5, fw, fh);
    cairo_fill_preserve(cr);
    rgb(cr, 60, 110, 180);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);

    selectMonoFont(cr, 14);
    cairo_save(cr);
    cairo_rectangle(cr, fx + 2, fy + 2, fw - 4, fh - 4);
    // Keeps long text and the cursor from being drawn over the field's frame.
    cairo_clip(cr);
    rgb(cr, 10, 10, 10);
    textAt(cr, fx + 7, fy + fh / 2 + 1, box.text());
    // text cursor after the text
    const double cursorX = fx + 8 + textWidth(cr, box.text());
    rgb(cr, 30, 30, 30);
    cairo_set_line_width(cr, 1.2);
    cairo_move_to(cr, cursorX, fy + 7);
    cairo_line_to(cr, cursorX, fy + fh - 7);
    cairo_stroke(cr);
    cairo_restore(cr);
    cairo_restore(cr);
}

}  // namespace vantor::display
