// Custom commands that modules add to the host's command list; a script's
// `command:` invokes one by its label.
#pragma once

#include <string>
#include <vector>

#include "ActionResult.h"
#include "VantorAPI.h"

namespace vantor::ui {

struct CustomCommand {
    int id = 0;
    std::string label, description;
    CustomCommandFn fn = nullptr;
    void* context = nullptr;
};

class CustomCommands {
public:
    // 0 when label or callback is missing.
    int add(const char* label, const char* description, CustomCommandFn fn, void* context);
    bool remove(int id);
    ActionResult invoke(const std::string& label);
    const std::vector<CustomCommand>& list() const { return commands_; }
    void clear() { commands_.clear(); }

private:
    std::vector<CustomCommand> commands_;
    int nextId_ = 1;
};

}  // namespace vantor::ui
