// The host's input box: a module opens it with a prompt and a callback; the
// script's `input` answers it. A callback returning false keeps the box open
// for the next answer.
#pragma once

#include <string>

#include "ActionResult.h"
#include "VantorAPI.h"

namespace vantor::ui {

class InputBox {
public:
    void open(const char* title, InputBoxCallback callback, const char* preset, int visibleLength, void* userData);
    ActionResult answer(const std::string& text);
    void close();

    bool isOpen() const { return callback_ != nullptr; }
    const std::string& title() const { return title_; }  // UTF-8
    const std::string& text() const { return text_; }    // UTF-8: preset, or the last refused answer
    int visibleLength() const { return visibleLength_; }

private:
    InputBoxCallback callback_ = nullptr;
    void* userData_ = nullptr;
    std::string titleRaw_;  // as the module gave it
    std::string title_, text_;
    int visibleLength_ = 20;
    unsigned generation_ = 0;  // tells a box opened from inside the callback from the one answered
};

}  // namespace vantor::ui
