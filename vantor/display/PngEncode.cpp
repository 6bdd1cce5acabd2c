/*
 * Turns the pixels of a cairo image surface into PNG bytes in a string. encodePngFast checks the
 * surface and converts its pixels to plain RGBA rows, then writeRgbaPng hands them to libpng,
 * which passes its output to appendBytes piece by piece. The output is appended, so the caller
 * supplies an empty string, and after a failure it may hold part of a picture.
 */
#include "display/PngEncode.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vantor::display {

namespace {

// No exception may cross libpng: a failed append becomes libpng's error.
void appendBytes(png_structp writer, png_bytep data, size_t length) {
    bool appended = true;
    try {
        static_cast<std::string*>(png_get_io_ptr(writer))->append(reinterpret_cast<const char*>(data), length);
    } catch (...) {
        appended = false;
    }
    // Raised after the handler has ended, because png_error leaves by longjmp and must not jump
    // out of a catch block.
    if (!appended) png_error(writer, "out of memory");
}

// Given to libpng because a null flush function would select its default, which treats the string
// pointer as a FILE.
void flushNothing(png_structp) {}

// 8-bit RGBA rows into png. Fastest deflate and no row filter: a display
// picture is mostly flat colour, which deflate packs well on its own, at a
// quarter of the time of the usual settings.
bool writeRgbaPng(const unsigned char* rgba, int width, int height, std::string& png) {
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!writer) return false;
    png_infop info = png_create_info_struct(writer);
    // The jump target must be set before any later libpng call can fail. No C++ object with a
    // destructor is created after it, since a longjmp would skip the destructor.
    if (!info || setjmp(png_jmpbuf(writer))) {  // libpng's errors come back here
        png_destroy_write_struct(&writer, &info);
        return false;
    }
    png_set_write_fn(writer, &png, appendBytes, flushNothing);
    png_set_IHDR(writer, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(writer, 1);
    png_set_filter(writer, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(writer, info);
    for (int y = 0; y < height; ++y)
        png_write_row(writer, const_cast<png_bytep>(rgba + static_cast<size_t>(y) * width * 4));
    png_write_end(writer, info);
    png_destroy_write_struct(&writer, &info);
    return true;
}

}  // namespace

bool encodePngFast(cairo_surface_t* surface, std::string& png, std::string& error) {
    if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) {
        error = "cannot encode the display: not an image surface";
        return false;
    }
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) {
        error = "cannot encode the display: unsupported pixel format";
        return false;
    }
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    // Rows may be padded, so input rows advance by stride and output rows by width * 4.
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data || width <= 0 || height <= 0) {
        error = "cannot encode the display: empty picture";
        return false;
    }

    // Cairo keeps native-endian 32-bit pixels with the colour multiplied by
    // alpha; PNG wants straight R, G, B, A bytes.
    const bool alpha = format == CAIRO_FORMAT_ARGB32;
    std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = data + static_cast<size_t>(y) * stride;
        unsigned char* out = rgba.data() + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            uint32_t p;
            std::memcpy(&p, row + 4 * static_cast<size_t>(x), 4);
            // The top byte of an RGB24 pixel is unused and may hold anything, so such pixels are
            // made opaque.
            const unsigned a = alpha ? p >> 24 : 255;
            unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            // Undoes the multiplication with rounding: alpha 128 and red 64 give (64 * 255 + 64) /
            // 128 = 128. Alpha 0 is left out to avoid dividing by zero, and 255 needs no change.
            // The cap at 255 catches a colour larger than its alpha.
            if (a > 0 && a < 255) {
                r = std::min(255u, (r * 255 + a / 2) / a);
                g = std::min(255u, (g * 255 + a / 2) / a);
                b = std::min(255u, (b * 255 + a / 2) / a);
            }
            out[4 * x + 0] = static_cast<unsigned char>(r);
            out[4 * x + 1] = static_cast<unsigned char>(g);
            out[4 * x + 2] = static_cast<unsigned char>(b);
            out[4 * x + 3] = static_cast<unsigned char>(a);
        }
    }

    if (!writeRgbaPng(rgba.data(), width, height, png)) {
        error = "cannot encode the display: the PNG writer failed";
        return false;
    }
    return true;
}

}  // namespace vantor::display
