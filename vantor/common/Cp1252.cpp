/*
 * Maps each byte to a code point, through the table for 0x80 to 0x9F and by its own value
 * otherwise, and appends it as UTF-8.
 */
#include "Cp1252.h"

#include <array>
#include <cstdint>

namespace vantor {

namespace {

// Code points of the bytes 0x80 ... 0x9F; 0xA0 ... 0xFF are Latin-1 as they stand.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,  // 88-8F
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,  // 98-9F
};

// Three bytes suffice, as no code point passed in exceeds 0xFFFD: 0x20AC splits into 0x2, 0x02 and
// 0x2C and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string utf8FromCp1252(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (char c : text) {
        // Plain char may be signed; without this cast a byte from 0x80 up could turn negative and
        // miss the table.
        auto byte = static_cast<uint8_t>(c);
        char32_t cp = byte;
        if (byte >= 0x80 && byte < 0xA0) cp = kHighControls[byte - 0x80];
        appendUtf8(out, cp);
    }
    return out;
}

}  // namespace vantor
