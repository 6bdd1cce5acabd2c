// Writing a whole file so that a reader, or a campaign stopped half way,
// sees either the old file or the new one, never a part of it.
#pragma once

#include <filesystem>
#include <string>

namespace vantor::campaign {

// Writes `text` to a temporary file beside `file` and renames it over
// `file`. Throws InputError naming the file when it cannot be written.
void writeFileAtomically(const std::filesystem::path& file, const std::string& text);

}  // namespace vantor::campaign
