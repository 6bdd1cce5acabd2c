/*
 * Writes text to a sibling file named with the process id and renames it over the target, removing
 * the sibling before throwing if either step fails.
 */
#include "campaign/AtomicFile.h"

#include <unistd.h>

#include <fstream>

#include "InputError.h"

namespace vantor::campaign {

void writeFileAtomically(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::path temporary = file;
    temporary += ".tmp-" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing flushes the buffer, so a full disk shows in the stream state tested next, before
        // the old file is replaced.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw InputError(file.string(), 0, "", "cannot write the file");
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw InputError(file.string(), 0, "", "cannot write the file: " + error.message());
    }
}

}  // namespace vantor::campaign
