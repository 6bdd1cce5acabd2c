// What became of an action on the host's displays, dialogs, input box or
// custom commands: done, or refused with the reason (no such display, no
// box open, the module threw ...). A refused action is reported and the run
// goes on.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace vantor {

struct ActionResult {
    bool ok = true;
    std::string message;  // why it was refused
    static ActionResult refused(std::string why) { return {false, std::move(why)}; }
};

// Module code runs inside a try block: an exception out of a module is
// described for the refusal, not passed on into the run loop. Call it in a
// catch block only.
inline std::string describeCurrentException() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace vantor
