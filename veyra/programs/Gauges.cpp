// Drawing elements shared by the program pages: the bar gauge and the
// flight director (thrust bars and an attitude cue).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/VeyraConstants.h"
#include "programs/AutopilotRecord.h"
#include "programs/DisplaySize.h"
#include "programs/TextOutput.h"

namespace {

// Fill of gauges: the system colour of active window captions.
HBRUSH CaptionBrush() { return reinterpret_cast<HBRUSH>(static_cast<intptr_t>(2 + 1)); }

// Truncates towards zero into [lo, hi]; not-a-number gives lo.
int TruncateInto(double value, int lo, int hi) {
    if (!(value >= lo)) return lo;
    if (value > hi) return hi;
    return static_cast<int>(value);
}

void Fill(HDC hdc, int left, int top, int right, int bottom) {
    RECT rect = {left, top, right, bottom};
    FillRect(hdc, &rect, CaptionBrush());
}

void Outline(HDC hdc, int left, int top, int right, int bottom) {
    MoveToEx(hdc, left, bottom, nullptr);
    LineTo(hdc, left, top);
    LineTo(hdc, right, top);
    LineTo(hdc, right, bottom);
    LineTo(hdc, left, bottom);
}

// Vertical thrust bar between y1 and y2 for level L, with a triangle at the
// commanded level that points from tipX towards baseX.
void ThrustBar(HDC hdc, int left, int right, int y1, int y2, double level, double commanded, int tipX, int baseX,
               int cw) {
    Outline(hdc, left, y1, right, y2);
    level = std::clamp(std::isfinite(level) ? level : 0.0, 0.0, 1.0);
    Fill(hdc, left + 1, y1 + static_cast<int>((y2 - y1) * (1.0 - level)), right, y2);
    commanded = std::clamp(std::isfinite(commanded) ? commanded : 0.0, 0.0, 1.0);
    const int y = y1 + static_cast<int>((y2 - y1) * (1.0 - commanded));
    MoveToEx(hdc, tipX, y, nullptr);
    LineTo(hdc, baseX, y + cw);
    LineTo(hdc, baseX, y - cw);
    LineTo(hdc, tipX, y);
}

}  // namespace

void AutopilotRecord::DrawBar(HDC hdc, int row, double value, double full, bool centred) {
    const int cw = charW, ch = charH;
    SetTextCell(hdc, cw, ch);
    const int x1 = 14 * cw;
    const int x2 = displayWidth - 3 * cw;
    const int yb = (row + 1) * ch;
    const int yt = yb - ch;
    Outline(hdc, x1, yt, x2, yb);

    const double fraction = value / full;
    if (!centred) {
        const int xr = TruncateInto(x1 + 1 + (x2 - x1 - 1) * fraction, x1, x2);
        Fill(hdc, x1 + 1, yt + 1, xr, yb);
        return;
    }
    const int half = (x2 - x1) / 2;
    const int xm = x1 + half;
    if (value > 0) {
        Fill(hdc, xm, yt + 1, TruncateInto(xm + half * fraction, xm, xm + half), yb);
    } else {
        Fill(hdc, TruncateInto(xm + half * fraction, x1, xm), yt + 1, xm, yb);
    }
}

void AutopilotRecord::DrawFlightDirector(HDC hdc, int W, int H, int cw, int ch) {
    VESSEL* v = Vessel();
    if (v == nullptr) return;
    const int y1 = H / 2 + 2 * ch;
    const int y2 = H - 2 * ch;

    // Thrust bars of the engines in use.
    int right = 0;
    if (engineSet >= 2) {
        PrintColourAt(hdc, 0, 12, COLOUR_GREY, "Hover");
        ThrustBar(hdc, 2 * cw, 4 * cw, y1, y2, v->GetThrusterGroupLevel(THGROUP_HOVER), thrustLevel, 4 * cw, 5 * cw,
                  cw);
        right = 4 * cw;
    }
    if (engineSet != 2) {
        PrintColourAt(hdc, 6, 12, COLOUR_GREY, "Main");
        ThrustBar(hdc, 7 * cw, 9 * cw, y1, y2, v->GetThrusterGroupLevel(THGROUP_MAIN), thrustLevel, 7 * cw, 6 * cw, cw);
        right = 9 * cw;
    }

    // Attitude cue: a fixed mark, a horizon bar for pitch and bank, a yaw tick.
    const int cx = W - (W - right) / 2;
    const int cy = (H / 2 + H) / 2;
    Fill(hdc, cx - 4 * cw, cy - 2, cx + 4 * cw, cy + 2);
    Fill(hdc, cx - 2, cy - 2 * ch, cx + 2, cy);

    const double limit = 20.0 * RAD;
    auto limited = [limit](double e) { return std::isfinite(e) ? std::clamp(e, -limit, limit) : 0.0; };
    const double bank = limited(attError.z);
    const double pitch = limited(attError.x);
    const double yaw = limited(attError.y);

    const int y0 = cy - static_cast<int>(pitch * DEG * (H - y1) / 60.0);
    const double s = std::sin(bank), c = std::cos(bank);
    const int ri = 4 * cw + 6, ro = 8 * cw;
    MoveToEx(hdc, cx - static_cast<int>(ri * c), y0 - static_cast<int>(ri * s), nullptr);
    LineTo(hdc, cx - static_cast<int>(ro * c), y0 - static_cast<int>(ro * s));
    MoveToEx(hdc, cx + static_cast<int>(ri * c), y0 + static_cast<int>(ri * s), nullptr);
    LineTo(hdc, cx + static_cast<int>(ro * c), y0 + static_cast<int>(ro * s));

    const int yawPxPerDegree = (W - right) / 60;  // whole pixels
    const int x = cx - static_cast<int>(yaw * DEG * yawPxPerDegree);
    const int yt = cy - 2 * ch - 4;
    MoveToEx(hdc, x, yt, nullptr);
    LineTo(hdc, x, yt - 2 * ch);
    if (std::fabs(yaw) >= limit) {
        // Arrow head: the yaw error is larger than the cue shows.
        const int k = yaw > 0 ? 1 : -1;
        LineTo(hdc, x - k * cw, yt - ch);
        LineTo(hdc, x, yt);
    }
}
