// Windows-1252 text, as the modules write it, to UTF-8 for Cairo and for
// the text records.
#pragma once

#include <string>
#include <string_view>

namespace vantor {

// Every byte becomes one code point; the five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+FFFD.
std::string utf8FromCp1252(std::string_view text);

}  // namespace vantor
