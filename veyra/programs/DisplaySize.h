// Size of the display in pixels, set by the display when it opens; the pages
// lay out their gauges and the flight director by it.
#pragma once

extern int displayWidth, displayHeight;
