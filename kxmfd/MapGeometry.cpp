// Scale, projection, line clipping, distance text and the nearest body.
#include <cmath>
#include <cstdio>

#include "KXMFD.h"

double ZoomedIn(double zoom) { return zoom * 2.0 <= ZOOM_MAX ? zoom * 2.0 : zoom; }

double ZoomedOut(double zoom) { return zoom / 2.0 >= ZOOM_MIN ? zoom / 2.0 : zoom; }

double MapScale(int selected, const VECTOR3& vesselPos, const VECTOR3& centredPos, int width, double zoom) {
    if (selected == SHIP) {
        return zoom;
    }
    // At zoom 1 the vessel lies a quarter of the display width from the centre.
    const double distance = Length(vesselPos - centredPos);
    const int halfWidthPx = width / 2;  // whole pixels
    const double scale = halfWidthPx / (2.0 * distance) * zoom;
    return std::isfinite(scale) ? scale : 0.0;
}

ScreenPoint ProjectToScreen(const VECTOR3& pos, const VECTOR3& centredPos, double scale, int width, int height) {
    // Map x grows with global x, map y (downwards on the display) with -z.
    const double mapX = (pos.x - centredPos.x) * scale;
    const double mapY = -(pos.z - centredPos.z) * scale;
    const int centreXPx = width / 2, centreYPx = height / 2;  // whole pixels
    return {centreXPx + mapX, centreYPx + mapY};
}

bool ClipLine(ScreenPoint& a, ScreenPoint& b, double left, double top, double right, double bottom) {
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) {
        return false;
    }
    auto inside = [&](const ScreenPoint& p) { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; };
    if (inside(a) && inside(b)) {
        return true;
    }
    // Both ends beyond the same border: nothing to draw.
    if ((a.x < left && b.x < left) || (a.x > right && b.x > right) || (a.y < top && b.y < top) ||
        (a.y > bottom && b.y > bottom)) {
        return false;
    }
    // The part inside is a <= t <= b along a + t (b - a): narrow [t0, t1] by
    // the crossing with each border.
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - left, right - a.x, a.y - top, bottom - a.y};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0) {
                return false;  // parallel to this border and outside it
            }
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0.0) {
            if (t > t1) return false;
            if (t > t0) t0 = t;
        } else {
            if (t < t0) return false;
            if (t < t1) t1 = t;
        }
    }
    const ScreenPoint from = a;
    a = {from.x + t0 * dx, from.y + t0 * dy};
    b = {from.x + t1 * dx, from.y + t1 * dy};
    // Rounding in the crossings must not leave an end a hair outside.
    auto clamp = [&](ScreenPoint& e) {
        e.x = std::fmin(std::fmax(e.x, left), right);
        e.y = std::fmin(std::fmax(e.y, top), bottom);
    };
    clamp(a);
    clamp(b);
    return true;
}

void FormatDistance(double distance, char* text, std::size_t size) {
    if (text == nullptr || size == 0) {
        return;
    }
    if (distance < 1000.0) {
        std::snprintf(text, size, "%.2f", distance);
    } else if (distance < 1e6) {
        std::snprintf(text, size, "%.2fk", distance * 0.001);
    } else if (distance < 1e9) {
        std::snprintf(text, size, "%.2fM", distance * 1e-6);
    } else if (distance < 1e12) {
        std::snprintf(text, size, "%.2fG", distance * 1e-9);
    } else {
        std::snprintf(text, size, "%.2fAU", distance * 6.684581344670383e-12);
    }
}

int NearestBody(const VECTOR3 positions[BODY_COUNT], const VECTOR3 shipRelative[BODY_COUNT],
                const bool known[BODY_COUNT]) {
    int best = SUN;
    double bestDistance = known[SUN] ? Length(positions[SHIP]) : INFINITY;
    for (int body = MERCURY; body < BODY_COUNT; ++body) {
        if (!known[body]) {
            continue;
        }
        const double distance = Length(shipRelative[body]);
        if (distance < bestDistance) {
            best = body;
            bestDistance = distance;
        }
    }
    return best;
}
