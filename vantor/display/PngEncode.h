// PNG bytes of a cairo image surface, written for speed over size: the
// cockpit page waits on each picture of a redrawn display.
#pragma once

#include <cairo.h>

#include <string>

namespace vantor::display {

// Encodes an ARGB32 or RGB24 image surface (flushed) as 8-bit RGBA PNG into
// png. On failure returns false and says why in error.
bool encodePngFast(cairo_surface_t* surface, std::string& png, std::string& error);

}  // namespace vantor::display
