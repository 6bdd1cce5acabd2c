#include "display/DisplayFont.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

namespace vantor::display {

namespace {

constexpr int kRows = 24;

struct ScratchContext {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(surface);
    ~ScratchContext() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

void applyFontOptions(cairo_t* cr) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

FontMetrics measure(int heightPx) {
    FontMetrics metrics;
    metrics.cellHeight = std::max(1, heightPx / kRows);
    ScratchContext scratch;
    // Ratios of the face at a large size: line height and advance per pixel of size.
    constexpr double kProbe = 100.0;
    selectMonoFont(scratch.cr, kProbe);
    cairo_font_extents_t fe;
    cairo_font_extents(scratch.cr, &fe);
    cairo_text_extents_t te;
    cairo_text_extents(scratch.cr, "M", &te);
    const double lineRatio = (fe.ascent + fe.descent) / kProbe;
    const double advanceRatio = te.x_advance / kProbe;
    // Fit the row height, then shrink so that the advance is a whole pixel:
    // text drawn at a cell then ends exactly where the next cell starts.
    double size = metrics.cellHeight / lineRatio;
    const int cellWidth = std::max(1, static_cast<int>(std::floor(size * advanceRatio + 0.25)));
    size = std::min(size, (cellWidth + 0.45) / advanceRatio);
    selectMonoFont(scratch.cr, size);
    cairo_text_extents(scratch.cr, "M", &te);
    cairo_font_extents(scratch.cr, &fe);
    metrics.sizePx = size;
    metrics.cellWidth = std::max(1, static_cast<int>(std::lround(te.x_advance)));
    metrics.ascentPx = fe.ascent;
    metrics.descentPx = fe.descent;
    return metrics;
}

cairo_font_face_t* face(const char* family, bool bold) {
    return cairo_toy_font_face_create(family, CAIRO_FONT_SLANT_NORMAL,
                                      bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
}

void selectFace(cairo_t* cr, const char* family, double sizePx, bool bold) {
    cairo_font_face_t* f = face(family, bold);
    cairo_set_font_face(cr, f);
    cairo_font_face_destroy(f);  // the context holds its own reference
    cairo_set_font_size(cr, sizePx);
    applyFontOptions(cr);
}

}  // namespace

// Cairo and the font configuration below it keep caches for the life of
// the process. They are released at exit, so that a leak checker sees only
// what our own code failed to free.
void releaseFontCachesAtExit() {
    static const bool registered = [] {
        std::atexit([] {
            cairo_debug_reset_static_data();
            // The font configuration library comes in with Cairo; we do not
            // link it ourselves, so its finaliser is looked up by name.
            using Fini = void (*)();
            if (auto fini = reinterpret_cast<Fini>(dlsym(RTLD_DEFAULT, "FcFini"))) fini();
        });
        return true;
    }();
    (void)registered;
}

const FontMetrics& displayFont(int displayHeightPx) {
    releaseFontCachesAtExit();
    static std::map<int, FontMetrics> cache;
    auto it = cache.find(displayHeightPx);
    if (it == cache.end()) it = cache.emplace(displayHeightPx, measure(displayHeightPx)).first;
    return it->second;
}

void selectMonoFont(cairo_t* cr, double sizePx, bool bold) { selectFace(cr, "DejaVu Sans Mono", sizePx, bold); }
void selectSansFont(cairo_t* cr, double sizePx, bool bold) { selectFace(cr, "DejaVu Sans", sizePx, bold); }

}  // namespace vantor::display
