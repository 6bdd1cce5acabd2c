// An error in something the user gave us: a scenario, a data file, a typed
// text. It carries where it was found so the message can name file, line and key.
#pragma once

#include <stdexcept>
#include <string>

namespace vantor {

class InputError : public std::runtime_error {
public:
    InputError(std::string file, int line, std::string key, const std::string& message)
        : std::runtime_error(message), file_(std::move(file)), line_(line), key_(std::move(key)) {}

    const std::string& file() const { return file_; }
    int line() const { return line_; }  // 1-based; 0 when unknown
    const std::string& key() const { return key_; }

    // "file:line: key: message"
    std::string describe() const {
        std::string text = file_;
        if (line_ > 0) text += ":" + std::to_string(line_);
        text += ": ";
        if (!key_.empty()) text += key_ + ": ";
        text += what();
        return text;
    }

private:
    std::string file_;
    int line_;
    std::string key_;
};

}  // namespace vantor
