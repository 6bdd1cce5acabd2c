// A display's block of scenario lines, as ReadStatus reads it and
// WriteStatus writes it. The FILEHANDLE the modules see is the address of a
// live block; the host interface checks it before use.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "VantorTypes.h"

namespace vantor::display {

class StatusBlock {
public:
    explicit StatusBlock(std::vector<std::string> lines = {});
    ~StatusBlock();
    StatusBlock(const StatusBlock&) = delete;
    StatusBlock& operator=(const StatusBlock&) = delete;

    FILEHANDLE handle() { return reinterpret_cast<FILEHANDLE>(this); }
    static StatusBlock* fromHandle(FILEHANDLE file);

    // Next line for ReadStatus in a buffer the caller may modify until the
    // next call; null at the end of the block.
    char* nextLine();
    // "key value"; a null key or value counts as empty.
    void write(const char* key, const char* value);

    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
    std::vector<char> buffer_;
};

}  // namespace vantor::display
