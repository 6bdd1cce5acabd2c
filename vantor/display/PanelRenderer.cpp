/*
 * Draws hosted displays with cairo, either together as a panel frame written to a file or one
 * alone as PNG bytes in memory. Both routes go through drawUnit, which paints bezel, screen and
 * buttons back to front from the surface, labels and menu held in the HostedDisplay. The geometry
 * constants and unit helpers also feed unitLayout, so the cap positions it reports match the
 * painted ones. Font, source colour and path live in the cairo context and stay set until a later
 * step changes them, so text is measured and drawn only after its font is selected.
 */
#include "display/PanelRenderer.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "display/DialogRenderer.h"
#include "display/DisplayFont.h"
#include "display/PngEncode.h"

namespace vantor::display {

namespace {

// Panel geometry, pixels.
constexpr double kMargin = 22;        // around the panel
constexpr double kGap = 26;           // between two display units
constexpr double kSide = 74;          // bezel beside the display (button column)
constexpr double kTop = 40;           // bezel above the display (slot and mode)
constexpr double kBottom = 34;        // bezel below
constexpr double kStatusHeight = 34;  // status strip
constexpr double kCapWidth = 50, kCapHeight = 30;
constexpr int kButtonsPerSide = 6;

void rgb(cairo_t* cr, int r, int g, int b, double a = 1.0) {
    cairo_set_source_rgba(cr, r / 255.0, g / 255.0, b / 255.0, a);
}

// Uses the advance width, not the inked width, so that x can be moved on by it and trailing spaces
// count.
double textWidth(cairo_t* cr, const std::string& s) {
    cairo_text_extents_t te;
    cairo_text_extents(cr, s.c_str(), &te);
    return te.x_advance;
}

void centredText(cairo_t* cr, double cx, double cy, const std::string& s) {
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    // Cairo places text by its baseline. With ascent 12 and descent 4 the baseline goes 4 below
    // cy, so the line box runs from cy - 8 to cy + 8 whatever letters the text holds.
    cairo_move_to(cr, cx - textWidth(cr, s) / 2, cy + (fe.ascent - fe.descent) / 2);
    cairo_show_text(cr, s.c_str());
    // Showing text leaves a current point behind; without this reset a following cairo_arc would
    // join itself to it with a line.
    cairo_new_path(cr);
}

void leftText(cairo_t* cr, double x, double cy, const std::string& s) {
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_move_to(cr, x, cy + (fe.ascent - fe.descent) / 2);
    cairo_show_text(cr, s.c_str());
    cairo_new_path(cr);
}

// Shortens s with an ellipsis until it fits maxWidth.
std::string fitText(cairo_t* cr, std::string s, double maxWidth) {
    // Measured in the font now set on cr, so the caller selects the font first. Text that fits
    // comes back without an ellipsis.
    if (textWidth(cr, s) <= maxWidth) return s;
    // The ellipsis is measured with the text, so the result fits as a whole. If not even one
    // character fits, s runs empty and the ellipsis is returned alone, even when it is wider than
    // maxWidth.
    while (!s.empty() && textWidth(cr, s + "\u2026") > maxWidth) {
        // Drop one whole character: its continuation bytes, then its lead byte.
        while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
        if (!s.empty()) s.pop_back();
    }
    return s + "\u2026";
}

void screw(cairo_t* cr, double x, double y) {
    cairo_arc(cr, x, y, 4.2, 0, 2 * M_PI);
    // The inner circle sits 1.5 px up and to the left of the screw's centre, which puts the
    // highlight there and makes the head look lit from above.
    cairo_pattern_t* g = cairo_pattern_create_radial(x - 1.5, y - 1.5, 0.5, x, y, 4.5);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.62, 0.64, 0.67);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.22, 0.23, 0.25);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    rgb(cr, 30, 31, 34);
    cairo_set_line_width(cr, 1.2);
    cairo_move_to(cr, x - 2.6, y + 1.2);
    cairo_line_to(cr, x + 2.6, y - 1.2);
    cairo_stroke(cr);
}

void buttonCap(cairo_t* cr, double cx, double cy, const std::string& label) {
    const double x = cx - kCapWidth / 2, y = cy - kCapHeight / 2;
    // drop shadow
    roundedRect(cr, x + 1, y + 3, kCapWidth, kCapHeight, 7);
    rgb(cr, 0, 0, 0, 0.45);
    cairo_fill(cr);
    roundedRect(cr, x, y, kCapWidth, kCapHeight, 7);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, y, 0, y + kCapHeight);
    // A button without a label gets a darker cap and, below, a fainter highlight, so unused
    // buttons recede.
    if (label.empty()) {
        cairo_pattern_add_color_stop_rgb(g, 0, 0.42, 0.44, 0.47);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.30, 0.32, 0.35);
    } else {
        cairo_pattern_add_color_stop_rgb(g, 0, 0.86, 0.87, 0.88);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.64, 0.66, 0.69);
    }
    cairo_set_source(cr, g);
    // Keeps the path so that the outline below is stroked along the same rounded rectangle.
    cairo_fill_preserve(cr);
    // The context holds its own reference to the pattern, so ours can be dropped while it is still
    // the source.
    cairo_pattern_destroy(g);
    rgb(cr, 20, 21, 24);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // top highlight
    roundedRect(cr, x + 2, y + 1.5, kCapWidth - 4, kCapHeight / 2 - 1, 6);
    rgb(cr, 255, 255, 255, label.empty() ? 0.05 : 0.22);
    cairo_fill(cr);
    if (!label.empty()) {
        selectSansFont(cr, 12, true);
        rgb(cr, 24, 26, 30);
        // The 6 px taken off the cap width leave 3 px free on each side of the longest label.
        centredText(cr, cx, cy + 0.5, fitText(cr, label, kCapWidth - 6));
    }
}

double unitWidth(int displayWidth) { return displayWidth + 2 * kSide; }
double buttonPitch(int displayHeight) { return displayHeight * 0.145; }
// The six rows, 0 to 5, lie evenly about the middle of the screen, hence 2.5. For a 400 px high
// display the pitch is 58, so row 0 sits 55 px and row 5 345 px below screenY. Drawing and
// unitLayout both depend on this formula.
double buttonCentreY(double screenY, int displayHeight, int row) {
    return screenY + displayHeight * 0.5 + (row - 2.5) * buttonPitch(displayHeight);
}
// Room around a unit drawn on its own for its drop shadow.
constexpr int kShadowRight = 3, kShadowBelow = 6;
double unitHeight(int displayHeight) { return displayHeight + kTop + kBottom; }

// The corner (ux, uy) is that of the bezel, not of its shadow, which reaches 2 px further right
// and 5 px further down. A picture of a single unit needs the extra room of kShadowRight and
// kShadowBelow for it.
void drawUnit(cairo_t* cr, const HostedDisplay& d, double ux, double uy) {
    const double w = unitWidth(d.widthPx), h = unitHeight(d.heightPx);
    // Bezel: raised, rounded, brushed dark grey.
    roundedRect(cr, ux + 2, uy + 5, w, h, 20);
    rgb(cr, 0, 0, 0, 0.5);
    cairo_fill(cr);
    roundedRect(cr, ux, uy, w, h, 20);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, uy, 0, uy + h);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.33, 0.35, 0.38);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.20, 0.21, 0.23);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    rgb(cr, 12, 13, 15);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    roundedRect(cr, ux + 1.5, uy + 1.5, w - 3, h - 3, 19);
    rgb(cr, 255, 255, 255, 0.08);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);

    screw(cr, ux + 14, uy + 14);
    screw(cr, ux + w - 14, uy + 14);
    screw(cr, ux + 14, uy + h - 14);
    screw(cr, ux + w - 14, uy + h - 14);

    // Slot and mode on the top bezel.
    selectSansFont(cr, 11.5, true);
    std::string caption = slotName(d.slot);
    // Done before the mode name is appended, so only the slot name is put in capitals. The
    // unsigned char parameter keeps bytes above 127 from reaching toupper as negative values,
    // which it does not accept.
    std::transform(caption.begin(), caption.end(), caption.begin(), [](unsigned char c) { return std::toupper(c); });
    caption += "   \u00B7   " + d.modeName;
    rgb(cr, 190, 196, 204);
    centredText(cr, ux + w / 2, uy + kTop / 2 + 1, fitText(cr, caption, w - 80));

    // Screen: recessed glass with the display's drawing.
    const double sx = ux + kSide, sy = uy + kTop;
    roundedRect(cr, sx - 6, sy - 6, d.widthPx + 12, d.heightPx + 12, 8);
    rgb(cr, 6, 7, 8);
    cairo_fill(cr);
    // Without a surface the dark glass painted above stays visible. With one, the source is
    // shifted so that its top left pixel lands on the screen's corner, and the rectangle keeps the
    // fill within the display size.
    if (d.surface) {
        cairo_set_source_surface(cr, d.surface.get(), sx, sy);
        cairo_rectangle(cr, sx, sy, d.widthPx, d.heightPx);
        cairo_fill(cr);
    }
    // faint glass sheen and an inner edge
    cairo_pattern_t* sheen = cairo_pattern_create_linear(sx, sy, sx + d.widthPx * 0.6, sy + d.heightPx * 0.6);
    cairo_pattern_add_color_stop_rgba(sheen, 0, 1, 1, 1, 0.05);
    cairo_pattern_add_color_stop_rgba(sheen, 1, 1, 1, 1, 0.0);
    cairo_rectangle(cr, sx, sy, d.widthPx, d.heightPx);
    cairo_set_source(cr, sheen);
    cairo_fill(cr);
    cairo_pattern_destroy(sheen);
    roundedRect(cr, sx - 6.5, sy - 6.5, d.widthPx + 13, d.heightPx + 13, 8);
    rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);

    // Six buttons each side: 0 ... 5 on the left, 6 ... 11 on the right,
    // each with its menu line (ButtonMenu) engraved beneath it.
    const double pitch = buttonPitch(d.heightPx);
    for (int i = 0; i < kButtonsPerSide; ++i) {
        const double cy = buttonCentreY(sy, d.heightPx, i);
        // The list may hold fewer than twelve labels; a button past its end counts as unlabelled.
        auto label = [&](int b) { return b < static_cast<int>(d.labels.size()) ? d.labels[b] : std::string(); };
        buttonCap(cr, ux + kSide / 2, cy, label(i));
        buttonCap(cr, ux + w - kSide / 2, cy, label(i + kButtonsPerSide));
        // Menu lines need a pitch of at least 42 px: a 290 px high display has 42.05 and shows
        // them, a 289 px one has about 41.9 and does not. The caps are already drawn at this
        // point, so only the text is skipped.
        if (pitch - kCapHeight < 12) continue;  // no room for a menu line
        auto menuLine = [&](int b) { return b < static_cast<int>(d.menu.size()) ? d.menu[b].line1 : std::string(); };
        // Set again in each row because buttonCap changes the font whenever it draws a label.
        cairo_font_face_t* face =
            cairo_toy_font_face_create("DejaVu Sans Condensed", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_face(cr, face);
        cairo_font_face_destroy(face);
        cairo_set_font_size(cr, 9);
        rgb(cr, 160, 168, 178);
        // The line is centred 24 px below the cap's centre. At a pitch of 58 the next cap starts
        // 43 px below it, so the text lies between the two.
        const double my = cy + kCapHeight / 2 + 9;
        centredText(cr, ux + kSide / 2, my, fitText(cr, menuLine(i), kSide - 8));
        centredText(cr, ux + w - kSide / 2, my, fitText(cr, menuLine(i + kButtonsPerSide), kSide - 8));
    }
}

void drawStatusStrip(cairo_t* cr, const PanelScene& scene, double width, double y) {
    cairo_rectangle(cr, 0, y, width, kStatusHeight);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, y, 0, y + kStatusHeight);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.07, 0.08, 0.09);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.04, 0.04, 0.05);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    rgb(cr, 255, 255, 255, 0.07);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, 0, y + 0.5);
    cairo_line_to(cr, width, y + 0.5);
    cairo_stroke(cr);

    const double cy = y + kStatusHeight / 2;
    // Rounded once to whole hundredths, from which each field is then cut, so a carry reaches
    // every field: 59.999 s gives 6000 and reads 00:01:00.00, not 60 seconds. 3725.5 s gives
    // 372550 and reads 01:02:05.50.
    const auto totalCs = static_cast<int64_t>(std::llround(scene.simTimeS * 100));
    char clock[64];
    std::snprintf(clock, sizeof clock, "T+ %02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%02" PRId64, totalCs / 360000,
                  totalCs / 6000 % 60, totalCs / 100 % 60, totalCs % 100);
    selectMonoFont(cr, 13, true);
    rgb(cr, 120, 220, 140);
    leftText(cr, 14, cy, clock);
    // Measured before the font changes below, since the clock's width holds only for the mono
    // font.
    double x = 14 + textWidth(cr, clock) + 22;

    selectSansFont(cr, 12);
    // Draws key and value at x and moves x past them, so the order of the calls is the order on
    // the strip.
    auto field = [&](const std::string& key, const std::string& value, int r, int g2, int b) {
        rgb(cr, 130, 136, 145);
        leftText(cr, x, cy, key);
        x += textWidth(cr, key) + 6;
        rgb(cr, r, g2, b);
        // A value gets what is left of the strip less a 14 px margin, but at least 40 px, so a
        // long earlier field cannot bring its room down to zero or below.
        const std::string shown = fitText(cr, value, std::max(40.0, width - x - 14));
        leftText(cr, x, cy, shown);
        x += textWidth(cr, shown) + 22;
    };
    field("FOCUS", scene.focusName.empty() ? "\u2014" : scene.focusName, 230, 232, 236);
    field("VIEW", scene.cockpitView ? "cockpit" : "external", 230, 232, 236);
    if (!scene.debugLine.empty()) {
        selectMonoFont(cr, 12);
        field("DEBUG", scene.debugLine, 255, 196, 90);
    }
}

}  // namespace

std::string frameFileName(int64_t simTimeNs) {
    // Adding half a hundredth before the integer division rounds to nearest: 1.996 s becomes 200
    // and the name reads 0000002.00. The seven digits of whole seconds keep the width fixed up to
    // 9999999 s.
    const int64_t cs = (simTimeNs + 5'000'000) / 10'000'000;  // nearest hundredth of a second
    char name[64];
    std::snprintf(name, sizeof name, "frame_%07" PRId64 ".%02" PRId64 ".png", cs / 100, cs % 100);
    return name;
}

// Uses the same helpers as drawUnit with the bezel at (0, 0). A 400 x 400 display gives a 551 x
// 480 picture, with cap 0 at (12, 80) and cap 6 at (486, 80).
UnitLayout unitLayout(int displayWidthPx, int displayHeightPx) {
    UnitLayout layout;
    layout.widthPx = static_cast<int>(std::ceil(unitWidth(displayWidthPx))) + kShadowRight;
    layout.heightPx = static_cast<int>(std::ceil(unitHeight(displayHeightPx))) + kShadowBelow;
    // The left column is pushed whole before the right one, so a cap's index is its button number.
    for (int side = 0; side < 2; ++side) {
        const double cx = side == 0 ? kSide / 2 : unitWidth(displayWidthPx) - kSide / 2;
        for (int i = 0; i < kButtonsPerSide; ++i) {
            const double cy = buttonCentreY(kTop, displayHeightPx, i);
            layout.caps.push_back({cx - kCapWidth / 2, cy - kCapHeight / 2, kCapWidth, kCapHeight});
        }
    }
    return layout;
}

bool renderUnitPng(const HostedDisplay& display, std::string& png, std::string& error) {
    const UnitLayout layout = unitLayout(display.widthPx, display.heightPx);
    // With an alpha channel the area outside the rounded bezel stays transparent, and the shadow
    // blends with whatever the picture is placed on.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, layout.widthPx, layout.heightPx);
    cairo_t* cr = cairo_create(surface);
    drawUnit(cr, display, 0, 0);
    cairo_destroy(cr);
    // The encoder reads the pixels directly, so pending drawing must be finished first.
    cairo_surface_flush(surface);
    // The encoder appends to the string, so bytes left from an earlier picture would end up in
    // front of this one.
    png.clear();
    const bool encoded = encodePngFast(surface, png, error);
    cairo_surface_destroy(surface);
    return encoded;
}

bool writePanelPng(const PanelScene& scene, const std::filesystem::path& file, std::string& error) {
    // Panel size: the display units side by side, at least room for a dialog.
    double contentW = 0, contentH = 0;
    for (const HostedDisplay* d : scene.displays) {
        // The gap is added only from the second unit on: two 400 px displays take 548 + 26 + 548 =
        // 1122 px.
        contentW += (contentW > 0 ? kGap : 0) + unitWidth(d->widthPx);
        contentH = std::max(contentH, unitHeight(d->heightPx));
    }
    // Sizes the panel as if one display of the given size were open, so the frame size need not
    // jump when such a display opens or closes.
    if (scene.displays.empty()) {
        contentW = unitWidth(scene.emptyWidthPx);
        contentH = unitHeight(scene.emptyHeightPx);
    }
    // One 400 px display needs 548 + 44 = 592 px and is raised to the minimum of 600; its height
    // of 474 + 44 = 518 stands. The status strip is added below panelH, so it takes nothing from
    // the panel area.
    const double panelW = std::ceil(std::max(contentW + 2 * kMargin, 600.0));
    const double panelH = std::ceil(std::max(contentH + 2 * kMargin, 480.0));
    const int width = static_cast<int>(panelW);
    const int height = static_cast<int>(panelH + kStatusHeight);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);

    // Panel: dark, with a soft light from above.
    cairo_pattern_t* bg =
        cairo_pattern_create_radial(width / 2.0, -height * 0.3, 20, width / 2.0, height * 0.4, height * 1.2);
    cairo_pattern_add_color_stop_rgb(bg, 0, 0.20, 0.22, 0.24);
    cairo_pattern_add_color_stop_rgb(bg, 1, 0.09, 0.10, 0.11);
    cairo_set_source(cr, bg);
    cairo_paint(cr);
    cairo_pattern_destroy(bg);

    double x = (panelW - contentW) / 2;
    for (const HostedDisplay* d : scene.displays) {
        // Each unit is centred by its own height, so displays of different heights share a middle
        // line.
        const double y = (panelH - unitHeight(d->heightPx)) / 2;
        drawUnit(cr, *d, x, y);
        x += unitWidth(d->widthPx) + kGap;
    }
    if (scene.displays.empty()) {
        selectSansFont(cr, 15);
        rgb(cr, 150, 156, 164);
        centredText(cr, panelW / 2, panelH / 2, "no display open");
    }

    // Dialogs float over the panel, each a little lower and to the right of the last.
    double offset = 0;
    for (const ui::Dialog* dialog : scene.dialogs) {
        const SizePx size = dialogSize(*dialog);
        // Shrinks a dialog that exceeds the panel less its margins, but does not enlarge a small
        // one. In a 600 x 518 panel an 800 x 300 dialog is scaled by 556 / 800 = 0.695.
        const double scale = std::min({1.0, (panelW - 2 * kMargin) / size.width, (panelH - 2 * kMargin) / size.height});
        cairo_save(cr);
        // The move comes before the scaling, so the offset counts in panel pixels. Save and
        // restore keep both from carrying over to the next dialog and to the strip.
        cairo_translate(cr, (panelW - size.width * scale) / 2 + offset, (panelH - size.height * scale) / 2 + offset);
        cairo_scale(cr, scale, scale);
        drawDialog(cr, *dialog, 0, 0);
        cairo_restore(cr);
        offset += 24;
    }
    if (scene.inputBox && scene.inputBox->isOpen()) {
        const SizePx size = inputBoxSize(*scene.inputBox);
        drawInputBox(cr, *scene.inputBox, std::round((panelW - size.width) / 2),
                     std::round(panelH - size.height - kMargin - 30));
    }
    // Drawn last, so it covers any part of a dialog or input box that reaches below the panel
    // area.
    drawStatusStrip(cr, scene, width, panelH);

    cairo_destroy(cr);
    cairo_surface_flush(surface);
    // A surface already in an error state reports that error here too, so this one check also
    // covers a failed creation. The status is kept because the surface is released before it is
    // looked at.
    const cairo_status_t status = cairo_surface_write_to_png(surface, file.string().c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = "cannot write frame " + file.string() + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}

}  // namespace vantor::display
