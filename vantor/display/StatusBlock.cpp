#include "display/StatusBlock.h"

#include <cstring>
#include <unordered_set>

namespace vantor::display {

namespace {
std::unordered_set<const StatusBlock*>& liveBlocks() {
    static std::unordered_set<const StatusBlock*> blocks;
    return blocks;
}
// Longest key or value a module may write; longer text is cut.
constexpr std::size_t kMaxField = 1024;
}  // namespace

StatusBlock::StatusBlock(std::vector<std::string> lines) : lines_(std::move(lines)) { liveBlocks().insert(this); }
StatusBlock::~StatusBlock() { liveBlocks().erase(this); }

StatusBlock* StatusBlock::fromHandle(FILEHANDLE file) {
    auto* block = reinterpret_cast<StatusBlock*>(file);
    return liveBlocks().count(block) ? block : nullptr;
}

char* StatusBlock::nextLine() {
    if (next_ >= lines_.size()) return nullptr;
    const std::string& line = lines_[next_++];
    // Room to spare: modules scan lines in place and some write into them.
    buffer_.assign(line.size() + 256, '\0');
    std::memcpy(buffer_.data(), line.data(), line.size());
    return buffer_.data();
}

void StatusBlock::write(const char* key, const char* value) {
    std::string line(key ? key : "", key ? strnlen(key, kMaxField) : 0);
    line += ' ';
    if (value) line.append(value, strnlen(value, kMaxField));
    lines_.push_back(std::move(line));
}

}  // namespace vantor::display
