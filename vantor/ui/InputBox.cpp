/*
 * Holds the state of a single input box and passes a scripted answer to its callback. open()
 * replaces whatever box was there, and answer() closes it on acceptance or keeps it open with the
 * refused text.
 */
#include "ui/InputBox.h"

#include <cstring>
#include <vector>

#include "Cp1252.h"

namespace vantor::ui {

namespace {
constexpr std::size_t kMaxTitle = 256;
// Room the callback gets beyond the answer itself: some write into the text.
constexpr std::size_t kAnswerSlack = 256;
}  // namespace

void InputBox::open(const char* title, InputBoxCallback callback, const char* preset, int visibleLength,
                    void* userData) {
    callback_ = callback;
    userData_ = userData;
    titleRaw_ = title ? std::string(title, strnlen(title, kMaxTitle)) : std::string();
    title_ = utf8FromCp1252(titleRaw_);
    text_ = preset ? utf8FromCp1252(std::string_view(preset, strnlen(preset, kMaxTitle))) : std::string();
    // Zero or a negative length falls back to 20.
    visibleLength_ = visibleLength > 0 ? visibleLength : 20;
    // Lets answer() notice that the callback opened another box.
    ++generation_;
}

void InputBox::close() {
    callback_ = nullptr;
    userData_ = nullptr;
    title_.clear();
    titleRaw_.clear();
    text_.clear();
}

ActionResult InputBox::answer(const std::string& text) {
    if (!isOpen()) return ActionResult::refused("input \"" + text + "\": no input box is open");
    // Copied first, because the callback may call open() or close() and overwrite these members.
    const InputBoxCallback callback = callback_;
    void* userData = userData_;
    const unsigned generation = generation_;
    const std::string prompt = title_;

    // "abc" gets 3 + 256 = 259 zeroed bytes, so the text is terminated and has room to grow.
    std::vector<char> buffer(text.size() + kAnswerSlack, '\0');
    std::memcpy(buffer.data(), text.data(), text.size());
    bool accepted = false;
    try {
        accepted = callback(this, buffer.data(), userData);
    } catch (...) {
        // After an exception the box stays open with its former text.
        return ActionResult::refused("input \"" + text + "\" for \"" + prompt +
                                     "\" failed: " + describeCurrentException());
    }
    if (generation != generation_) return {};  // the callback opened a new box: that one stays
    if (accepted) {
        close();
        return {};
    }
    text_ = text;
    return ActionResult::refused("input \"" + text + "\" not accepted by \"" + prompt + "\"; the box stays open");
}

}  // namespace vantor::ui
