// The fast PNG writer of display pictures: what a browser decodes must be the
// picture that was drawn, colour channels, transparency and all.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/PngEncode.h"

namespace {

using vantor::display::encodePngFast;

// Read position in an encoded picture, advanced by readPng between cairo's calls. It only points
// at the string, which must stay alive and unchanged while cairo decodes.
struct Reader {
    const std::string* png;
    size_t at = 0;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<Reader*>(closure);
    // Cairo expects exactly the length it asks for. Running past the end is reported as an error
    // and nothing is copied, so a cut-off stream fails to decode.
    if (r->at + length > r->png->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->png->data() + r->at, length);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
}

uint32_t pixel(cairo_surface_t* s, int x, int y) {
    uint32_t p;
    // Rows are a stride apart, which may be more than 4 * width. Copying the bytes reads the pixel
    // as one native-endian word without casting the byte pointer.
    std::memcpy(&p, cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + 4 * x, 4);
    return p;
}

// Premultiplied ARGB words: opaque, half-transparent, nearly clear, clear.
constexpr uint32_t kPixels[] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xff123456, 0x80400020,
                                0x80808080, 0x10100800, 0x00000000, 0xc0c08040};

TEST(PngEncode, DecodesToThePictureDrawn) {
    for (cairo_format_t format : {CAIRO_FORMAT_ARGB32, CAIRO_FORMAT_RGB24}) {
        SCOPED_TRACE(format == CAIRO_FORMAT_ARGB32 ? "ARGB32" : "RGB24");
        const int width = 3, height = 3;
        cairo_surface_t* drawn = cairo_image_surface_create(format, width, height);
        // Cairo requires a flush before its pixels are touched directly and a dirty mark
        // afterwards.
        cairo_surface_flush(drawn);
        for (int i = 0; i < width * height; ++i) {
            uint32_t p = kPixels[i];
            // The top byte of an RGB24 pixel carries no meaning, so it is filled to give a defined
            // word. The clear pixel 0x00000000 becomes opaque black.
            if (format == CAIRO_FORMAT_RGB24) p |= 0xff000000;
            // Pixels are laid out row by row: index 5 goes to row 1, column 2.
            std::memcpy(cairo_image_surface_get_data(drawn) + (i / width) * cairo_image_surface_get_stride(drawn) +
                            4 * (i % width),
                        &p, 4);
        }
        cairo_surface_mark_dirty(drawn);

        std::string png, error;
        ASSERT_TRUE(encodePngFast(drawn, png, error)) << error;
        Reader reader{&png};
        cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(readPng, &reader);
        ASSERT_EQ(cairo_surface_status(decoded), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_image_surface_get_width(decoded), width);
        ASSERT_EQ(cairo_image_surface_get_height(decoded), height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // RGB24 has no transparency, so the decoded pixel must come back fully opaque.
                const uint32_t want = pixel(drawn, x, y) | (format == CAIRO_FORMAT_RGB24 ? 0xff000000 : 0);
                const uint32_t got = pixel(decoded, x, y);
                // Each channel within 1: colour is stored divided by alpha and
                // multiplied back on reading, rounding twice.
                for (int shift = 0; shift < 32; shift += 8) {
                    // Shifts 0, 8, 16 and 24 pick blue, green, red and alpha: 0x80400020 gives
                    // 0x20, 0x00, 0x40 and 0x80.
                    const int a = static_cast<int>((want >> shift) & 0xff), b = static_cast<int>((got >> shift) & 0xff);
                    EXPECT_LE(std::abs(a - b), 1)
                        << "pixel " << x << "," << y << std::hex << " drawn " << want << " decoded " << got;
                }
            }
        }
        cairo_surface_destroy(decoded);
        cairo_surface_destroy(drawn);
    }
}

TEST(PngEncode, RefusesWhatIsNotAnImageItCanRead) {
    std::string png, error;
    // An A8 surface is an image, but it holds only alpha, one byte per pixel, so the refusal must
    // name the format.
    cairo_surface_t* a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, 4, 4);
    EXPECT_FALSE(encodePngFast(a8, png, error));
    EXPECT_NE(error.find("pixel format"), std::string::npos) << error;
    cairo_surface_destroy(a8);

    // A recording surface keeps drawing operations and has no pixels to read.
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    // Cleared so that the text checked below comes from the second call.
    error.clear();
    EXPECT_FALSE(encodePngFast(recording, png, error));
    EXPECT_NE(error.find("not an image"), std::string::npos) << error;
    cairo_surface_destroy(recording);
}

}  // namespace
