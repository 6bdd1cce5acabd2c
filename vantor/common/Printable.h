// User text made safe to print inside a one-line message: control bytes
// (C0, DEL and the UTF-8 forms of the C1 controls) become '?', so a script
// or a module cannot move the cursor, ring the bell or break the line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantor {

// With a limit, text beyond `maxBytes` is cut and marked with "...".
inline std::string printable(std::string_view text, std::size_t maxBytes = std::string_view::npos) {
    std::string out;
    out.reserve(text.size() < 256 ? text.size() : 256);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (out.size() >= maxBytes) {
            out += "...";
            break;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            out += '?';
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            out += '?';  // U+0080 ... U+009F
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace vantor
