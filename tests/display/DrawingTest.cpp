// The drawing interface on its own: a device context over an image surface,
// probed pixel by pixel.
#include <cairo.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Cp1252.h"
#include "VantorAPI.h"
#include "display/DisplayFont.h"
#include "display/Gdi.h"

namespace vantor::display {
namespace {

// Drives the GDI-style drawing calls and checks what they leave behind: colours read back from a
// black 400 x 400 cairo surface, and the positions, widths and strings in the context's text
// record. The fixture builds a surface and a context for a test and compares the number of live
// drawing objects before and after it, so a test must delete the pens and brushes it creates.
// Drawing state such as the selected pen, the current position and the text alignment stays in the
// context between calls, so the order of calls inside a test matters. The last tests need no
// canvas and cover the code page conversion and the font's cell sizes.
constexpr int kSize = 400;

class Canvas : public ::testing::Test {
protected:
    void SetUp() override {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSize, kSize);
        cairo_t* cr = cairo_create(surface_);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        dc_ = std::make_unique<DeviceContext>(surface_, kSize, kSize);
        // This baseline is taken with the context alive but compared after it is destroyed, so the
        // check also requires that destroying the context leaves the count unchanged.
        objectsBefore_ = liveObjectCount();
    }
    void TearDown() override {
        // The context goes before the surface it draws on.
        dc_.reset();
        cairo_surface_destroy(surface_);
        EXPECT_EQ(liveObjectCount(), objectsBefore_) << "a test leaked drawing objects";
    }
    HDC hdc() { return dc_->handle(); }
    // Reads one pixel from the surface's memory; x and y must lie in 0 to 399, as nothing checks
    // them here. Cairo may hold back drawing, hence the flush first. An RGB24 pixel is a
    // native-endian 32-bit word with red in bits 16 to 23 and an unused top byte, so the channels
    // are taken out one by one and packed again as a COLORREF.
    COLORREF pixel(int x, int y) {
        cairo_surface_flush(surface_);
        const unsigned char* data = cairo_image_surface_get_data(surface_);
        // A row may be longer than width x 4 bytes, so rows are stepped by the stride cairo
        // reports.
        const int stride = cairo_image_surface_get_stride(surface_);
        uint32_t v;
        std::memcpy(&v, data + y * stride + x * 4, 4);
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    // Largest difference of one colour channel.
    static int channelGap(COLORREF a, COLORREF b) {
        // The channels are compared separately and the worst one counts: RGB(255, 255, 0) against
        // RGB(250, 252, 3) gives 5, not the sum 11.
        return std::max({std::abs(GetRValue(a) - GetRValue(b)), std::abs(GetGValue(a) - GetGValue(b)),
                         std::abs(GetBValue(a) - GetBValue(b))});
    }
    // Pixels of exactly this colour inside the box [x0, x1) x [y0, y1).
    int countColour(COLORREF c, int x0, int y0, int x1, int y1) {
        int n = 0;
        // The match is exact, so anti-aliased pixels blended with the background are not counted.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += pixel(x, y) == c;
        return n;
    }

    cairo_surface_t* surface_ = nullptr;
    std::unique_ptr<DeviceContext> dc_;
    std::size_t objectsBefore_ = 0;
};

TEST_F(Canvas, FillRectWithBrushLeavesItsColourAndStopsBeforeRightAndBottomEdge) {
    const COLORREF c = RGB(12, 200, 77);
    HBRUSH brush = CreateSolidBrush(c);
    RECT r{10, 20, 30, 40};
    EXPECT_NE(FillRect(hdc(), &r, brush), 0);
    EXPECT_EQ(pixel(10, 20), c);
    EXPECT_EQ(pixel(29, 39), c);
    EXPECT_EQ(pixel(30, 25), RGB(0, 0, 0)) << "right edge excluded";
    EXPECT_EQ(pixel(15, 40), RGB(0, 0, 0)) << "bottom edge excluded";
    // The box searched is larger than the rectangle, so a total of exactly 400 shows both that the
    // inside has no holes and that nothing spilled over within the box.
    EXPECT_EQ(countColour(c, 0, 0, 60, 60), 20 * 20);
    EXPECT_TRUE(DeleteObject(brush));
}

TEST_F(Canvas, SystemColourBrushesAreColourIndexPlusOne) {
    struct Case {
        int index;
        const char* name;
    };
    for (const Case& c : {Case{COLOR_BTNFACE, "button face"}, Case{COLOR_WINDOW, "window"},
                          Case{COLOR_WINDOWTEXT, "window text"}, Case{COLOR_GRAYTEXT, "grey text"}}) {
        SCOPED_TRACE(c.name);
        COLORREF expected = 0;
        // An index without a colour would leave nothing to compare with, so the test stops here.
        ASSERT_TRUE(systemColour(c.index, expected));
        // Paint the probe area with a colour no system colour has first.
        HBRUSH marker = CreateSolidBrush(RGB(1, 2, 3));
        RECT r{50, 50, 60, 60};
        FillRect(hdc(), &r, marker);
        DeleteObject(marker);
        // The brush argument is no created object but a small integer in a handle's place: the
        // colour index plus one. Because the marker was painted first, the pixel below can only
        // match if this call painted it, even when the expected colour is black like the fresh
        // canvas.
        EXPECT_NE(FillRect(hdc(), &r, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(c.index + 1))), 0);
        EXPECT_EQ(pixel(55, 55), expected);
    }
    RECT r{0, 0, 5, 5};
    EXPECT_EQ(FillRect(hdc(), &r, reinterpret_cast<HBRUSH>(uintptr_t{40})), 0) << "no system colour 39";
    // A hollow brush still counts as success, so the result is 1 while the pixel below stays
    // black.
    EXPECT_EQ(FillRect(hdc(), &r, GetStockObject(NULL_BRUSH)), 1) << "hollow brush paints nothing";
    EXPECT_EQ(pixel(2, 2), RGB(0, 0, 0));
}

TEST_F(Canvas, SolidPenLineCoversItsPixelsAndLeavesOutTheLast) {
    const COLORREF red = RGB(255, 0, 0);
    HPEN pen = CreatePen(PS_SOLID, 1, red);
    HGDIOBJ old = SelectObject(hdc(), pen);
    EXPECT_EQ(old, GetStockObject(WHITE_PEN)) << "a display starts with the white pen";
    // Starts at -1 so that the 0 expected below must have been written by MoveToEx.
    POINT previous{-1, -1};
    MoveToEx(hdc(), 100, 50, &previous);
    EXPECT_EQ(previous.x, 0);
    EXPECT_TRUE(LineTo(hdc(), 200, 50));
    EXPECT_EQ(countColour(red, 100, 50, 200, 51), 100) << "every pixel of the row, full intensity";
    EXPECT_EQ(pixel(200, 50), RGB(0, 0, 0)) << "end point left out";
    EXPECT_EQ(countColour(red, 0, 49, kSize, 50), 0) << "nothing bleeds into the row above";
    // Selecting returns the object it replaces, which confirms the pen was in use until now. It
    // also frees the pen from the context before it is deleted.
    EXPECT_EQ(SelectObject(hdc(), old), pen);
    DeleteObject(pen);
}

TEST_F(Canvas, DottedPenLeavesGaps) {
    const COLORREF green = RGB(0, 255, 0);
    HPEN pen = CreatePen(PS_DOT, 1, green);
    SelectObject(hdc(), pen);
    MoveToEx(hdc(), 10, 80, nullptr);
    LineTo(hdc(), 310, 80);
    // Only fully green pixels count, so dots smeared over two pixels would lower the total.
    const int lit = countColour(green, 10, 80, 310, 81);
    // One pixel on, two off: a third of the 300 pixels, give or take the ends.
    EXPECT_NEAR(lit, 100, 2);
    SelectObject(hdc(), GetStockObject(WHITE_PEN));
    DeleteObject(pen);
}

TEST_F(Canvas, EllipseFillsWithTheBrushAndOutlinesWithThePen) {
    const COLORREF fill = RGB(0, 0, 200), outline = RGB(255, 255, 0);
    HBRUSH brush = CreateSolidBrush(fill);
    HPEN pen = CreatePen(PS_SOLID, 1, outline);
    SelectObject(hdc(), brush);
    SelectObject(hdc(), pen);
    // With the right and bottom edges left out, the box covers pixels 100 to 200. The centre is
    // therefore pixel 150 and the curve touches row 100 and column 100.
    EXPECT_TRUE(Ellipse(hdc(), 100, 100, 201, 201));
    EXPECT_EQ(pixel(150, 150), fill);
    // The curve is anti-aliased: where it runs along a pixel row its coverage
    // falls short of full by its sag over one pixel (under 1 %), a few levels.
    EXPECT_LE(channelGap(pixel(150, 100), outline), 8) << "top of the curve";
    EXPECT_LE(channelGap(pixel(100, 150), outline), 8) << "left of the curve";
    // This pixel is 47 away from the centre in both directions, about 66 in a straight line, well
    // beyond the radius of about 50.
    EXPECT_EQ(pixel(103, 103), RGB(0, 0, 0)) << "corner of the box is outside the curve";

    // The null brush leaves the inside alone.
    SelectObject(hdc(), GetStockObject(NULL_BRUSH));
    Ellipse(hdc(), 250, 250, 301, 301);
    EXPECT_EQ(pixel(275, 275), RGB(0, 0, 0));
    EXPECT_LE(channelGap(pixel(275, 250), outline), 8);

    // A curve far larger than the surface: no crash, the fill covers what it encloses.
    SelectObject(hdc(), brush);
    // The box is 4,000,000,000 wide, more than a signed 32-bit integer holds, so a width computed
    // in that type would overflow.
    EXPECT_TRUE(Ellipse(hdc(), -2000000000, -2000000000, 2000000000, 2000000000));
    EXPECT_EQ(pixel(5, 5), fill);
    SelectObject(hdc(), GetStockObject(WHITE_PEN));
    SelectObject(hdc(), GetStockObject(NULL_BRUSH));
    DeleteObject(brush);
    DeleteObject(pen);
}

TEST_F(Canvas, LinesFarOutsideAreClippedNotLost) {
    const COLORREF white = RGB(255, 255, 255);
    // No pen is selected here: the line relies on the white pen a display starts with.
    MoveToEx(hdc(), -100000000, 200, nullptr);
    LineTo(hdc(), 100000000, 200);
    EXPECT_EQ(countColour(white, 0, 200, kSize, 201), kSize);
}

TEST_F(Canvas, HandlesAreCheckedAndObjectsCounted) {
    const std::size_t before = liveObjectCount();
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(1, 1, 1));
    HBRUSH brush = CreateSolidBrush(RGB(2, 2, 2));
    EXPECT_EQ(liveObjectCount(), before + 2);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(pen)) << "already deleted";
    EXPECT_EQ(SelectObject(hdc(), pen), nullptr) << "a deleted pen cannot be selected";
    // These handles point at no object, so the calls have to recognise them as unknown without
    // reading through them.
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(uintptr_t{0xDEADBEEF})));
    EXPECT_EQ(SelectObject(hdc(), reinterpret_cast<HGDIOBJ>(uintptr_t{0x12345})), nullptr);
    EXPECT_EQ(CreatePen(99, 1, 0), nullptr) << "unknown pen style";
    EXPECT_EQ(GetStockObject(11), nullptr);
    EXPECT_EQ(GetStockObject(-1), nullptr);
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH))) << "stock objects ignore deletion";
    EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
    EXPECT_TRUE(DeleteObject(brush));
    // The count is back at its start, so the refused pen style and the repeated deletion did not
    // disturb it.
    EXPECT_EQ(liveObjectCount(), before);

    // Calls on a context that does not exist fail quietly.
    HDC bogus = reinterpret_cast<HDC>(uintptr_t{0x4242});
    EXPECT_FALSE(TextOutA(bogus, 0, 0, "x", 1));
    EXPECT_FALSE(LineTo(bogus, 1, 1));
    EXPECT_EQ(SelectObject(bogus, GetStockObject(WHITE_PEN)), nullptr);
    RECT r{0, 0, 1, 1};
    EXPECT_EQ(FillRect(bogus, &r, GetStockObject(WHITE_BRUSH)), 0);
    EXPECT_EQ(FillRect(hdc(), nullptr, GetStockObject(WHITE_BRUSH)), 0);
    EXPECT_FALSE(TextOutA(hdc(), 0, 0, nullptr, 3));
    EXPECT_FALSE(TextOutA(hdc(), 0, 0, "abc", -1));
}

TEST_F(Canvas, DeletingASelectedPenKeepsDrawingSafe) {
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    SelectObject(hdc(), pen);
    // The pen is still selected, yet deletion succeeds. The test then asks only that the line call
    // succeeds, not which colour it draws.
    EXPECT_TRUE(DeleteObject(pen));
    MoveToEx(hdc(), 0, 10, nullptr);
    EXPECT_TRUE(LineTo(hdc(), 50, 10));
    EXPECT_EQ(SelectObject(hdc(), GetStockObject(WHITE_PEN)), pen) << "the old handle comes back, now dead";
}

// --- text ------------------------------------------------------------------

TEST_F(Canvas, TextPositionsFollowTheAlignment) {
    const FontMetrics& font = displayFont(kSize);
    const int cw = font.cellWidth;

    TextOutA(hdc(), 10, 20, "left", 4);
    SetTextAlign(hdc(), TA_CENTER | TA_TOP);
    TextOutA(hdc(), 200, 40, "centred", 7);
    SetTextAlign(hdc(), TA_RIGHT | TA_TOP);
    TextOutA(hdc(), 300, 60, "right", 5);
    SetTextAlign(hdc(), TA_LEFT | TA_BOTTOM);
    TextOutA(hdc(), 10, 100, "bottom", 6);

    // The record holds the texts in call order, with x and y as the left and top of the drawn text
    // whatever the alignment was.
    const auto& t = dc_->texts();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].x, 10);
    EXPECT_EQ(t[0].y, 20);
    EXPECT_EQ(t[0].widthPx, 4 * cw) << "monospace: width is characters x cell";
    // The half width is rounded down: with a cell of 9 pixels the text is 63 wide, so x has to be
    // 200 - 31 = 169.
    EXPECT_EQ(t[1].x + t[1].widthPx / 2, 200) << "centred on x";
    EXPECT_EQ(t[1].widthPx, 7 * cw);
    EXPECT_EQ(t[2].x + t[2].widthPx, 300) << "ends at x";
    // The top is the given y minus the full font height, rounded to a whole pixel: an ascent of 13
    // and a descent of 4 would give 83.
    EXPECT_EQ(t[3].y, static_cast<int>(std::lround(100 - font.ascentPx - font.descentPx))) << "bottom at y";
}

TEST_F(Canvas, UpdateCurrentPositionStartsAtItAndAdvances) {
    const int cw = displayFont(kSize).cellWidth;
    SetTextAlign(hdc(), TA_UPDATECP);
    MoveToEx(hdc(), 40, 64, nullptr);
    TextOutA(hdc(), 999, 999, "abc", 3);  // x and y are ignored
    TextOutA(hdc(), 999, 999, "de", 2);
    POINT cp{};
    // MoveToEx hands back the position it replaces, which is how the test learns where the second
    // text ended.
    MoveToEx(hdc(), 0, 0, &cp);
    const auto& t = dc_->texts();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].x, 40);
    EXPECT_EQ(t[0].y, 64);
    // The first text moved the position by three cells and the second by two more, hence 3 and
    // then 5 cells from 40, with y unchanged.
    EXPECT_EQ(t[1].x, 40 + 3 * cw);
    EXPECT_EQ(t[1].y, 64);
    EXPECT_EQ(cp.x, 40 + 5 * cw);
    EXPECT_EQ(cp.y, 64);
}

TEST_F(Canvas, TextIsDrawnInTheTextColourAndConvertedFromWindows1252) {
    const COLORREF yellow = RGB(255, 255, 0);
    EXPECT_EQ(SetTextColor(hdc(), yellow), RGB(0, 255, 0)) << "displays start with green text";
    // A hex escape runs on through every hex digit that follows, so the characters after these
    // bytes must not be hex digits; the spaces and the s end them.
    const char text[] = "12\xB0 5\xB5s \x80";
    TextOutA(hdc(), 20, 200, text, static_cast<int>(std::strlen(text)));
    ASSERT_EQ(dc_->texts().size(), 1u);
    EXPECT_EQ(dc_->texts()[0].text, "12\u00B0 5\u00B5s \u20AC");
    // The string has 9 bytes in Windows-1252 but 13 in UTF-8, so the width must be worked out from
    // the original characters and not from the converted text's bytes.
    EXPECT_EQ(dc_->texts()[0].widthPx, 9 * displayFont(kSize).cellWidth) << "one cell per byte";
    EXPECT_GT(countColour(yellow, 20, 200, 20 + 9 * displayFont(kSize).cellWidth, 216), 10)
        << "the glyphs' cores are in the text colour";

    // Only the bytes before a terminating zero count.
    TextOutA(hdc(), 0, 0, "ab\0cd", 5);
    EXPECT_EQ(dc_->texts().back().text, "ab");
}

TEST_F(Canvas, OpaqueBackgroundFillsBehindTheText) {
    // The canvas starts black, so a white strip is needed for the black background to show.
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    RECT r{0, 300, kSize, 340};
    FillRect(hdc(), &r, white);
    DeleteObject(white);
    EXPECT_EQ(SetBkMode(hdc(), OPAQUE), TRANSPARENT);
    TextOutA(hdc(), 10, 310, "   ", 3);
    EXPECT_EQ(pixel(12, 312), RGB(0, 0, 0)) << "blanks in opaque mode paint the background";
    EXPECT_EQ(SetBkMode(hdc(), 77), 0) << "unknown mode refused";
}

// A context without a surface draws nothing, but its calls answer and its
// text record reads exactly as on a surface: same positions, widths, text.
TEST_F(Canvas, WithoutASurfaceTheTextRecordIsTheSame) {
    // The null surface is the case under test; the size is the same as the canvas so that both
    // contexts use the same font cells.
    DeviceContext blind(nullptr, kSize, kSize);
    HPEN pen = CreatePen(PS_DOT, 2, RGB(0, 0, 255));
    HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
    for (HDC dc : {hdc(), blind.handle()}) {
        SelectObject(dc, pen);
        SelectObject(dc, brush);
        TextOutA(dc, 10, 20, "left", 4);
        SetTextAlign(dc, TA_CENTER | TA_TOP);
        TextOutA(dc, 200, 40, "centred \xB0\xB5\x80", 11);
        SetTextAlign(dc, TA_RIGHT | TA_BOTTOM);
        TextOutA(dc, 300, 60, "right", 5);
        SetTextAlign(dc, TA_UPDATECP);
        MoveToEx(dc, 40, 64, nullptr);
        EXPECT_TRUE(LineTo(dc, 1 << 29, -(1 << 29)));
        // LineTo moved the current position to its far end point, and with TA_UPDATECP the next
        // text would start there, so the position is set again.
        MoveToEx(dc, 40, 64, nullptr);
        SetBkMode(dc, OPAQUE);
        TextOutA(dc, 999, 999, "abc", 3);
        TextOutA(dc, 999, 999, "de\0f", 4);
        EXPECT_TRUE(Ellipse(dc, -2000000000, -2000000000, 2000000000, 2000000000));
        RECT r{-50, 10, 900, 30};
        EXPECT_EQ(FillRect(dc, &r, brush), 1);
    }
    DeleteObject(pen);
    DeleteObject(brush);
    const auto& drawn = dc_->texts();
    const auto& recorded = blind.texts();
    // The loop indexes both records by the same number, so a difference in length has to stop the
    // test first.
    ASSERT_EQ(recorded.size(), drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(drawn[i].text);
        EXPECT_EQ(recorded[i].text, drawn[i].text);
        EXPECT_EQ(recorded[i].x, drawn[i].x);
        EXPECT_EQ(recorded[i].y, drawn[i].y);
        EXPECT_EQ(recorded[i].widthPx, drawn[i].widthPx);
    }
}

TEST(Cp1252, BytesMapToTheirCodePoints) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Bytes from 0xA0 up keep their number as code point, as 0xE9 becomes U+00E9. Those from 0x80
    // to 0x9F need the code page's own table, and one without a character becomes the replacement
    // character U+FFFD.
    const Case cases[] = {
        {"abc", "abc"},
        {"\xB0", "\u00B0"},  // degree
        {"\xB5", "\u00B5"},  // micro
        {"\x80", "\u20AC"},  // euro
        {"\x96", "\u2013"},  // en dash
        {"\x81", "\uFFFD"},  // undefined in the code page
        {"\xE9\xFF", "\u00E9\u00FF"},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8FromCp1252(c.in), c.out) << c.in;
}

TEST(DisplayFontTest, TwentyFourRowsFillTheHeight) {
    for (int height : {240, 290, 400, 600}) {
        SCOPED_TRACE(height);
        const FontMetrics& f = displayFont(height);
        // The division drops the remainder: 290 gives cells of 12, so 24 rows take 288 pixels and
        // 2 stay free at the bottom.
        EXPECT_EQ(f.cellHeight, height / 24);
        // Hinted metrics round ascent and descent up to whole pixels: at most
        // one pixel more than the cell in total, the glyphs themselves fit.
        EXPECT_LE(f.ascentPx + f.descentPx, f.cellHeight + 1.0);
        EXPECT_GT(f.cellWidth, f.cellHeight / 3);
        EXPECT_LT(f.cellWidth, f.cellHeight);
    }
    MFD base(400, 400, nullptr);
    // The subclass reads the inherited cell sizes, so that the values a display lays its text out
    // with are compared with the font itself: 400 / 24 gives 16.
    struct Probe : MFD {
        using MFD::MFD;
        uint32_t w() const { return cellWidth; }
        uint32_t h() const { return cellHeight; }
    } probe(400, 400, nullptr);
    EXPECT_EQ(probe.h(), 16u);
    EXPECT_EQ(probe.w(), static_cast<uint32_t>(displayFont(400).cellWidth));
}

}  // namespace
}  // namespace vantor::display
