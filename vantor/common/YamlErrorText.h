// The message of a YAML reading error, in words a user can act on.
#pragma once

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include <string>

namespace vantor {

inline std::string yamlErrorText(const YAML::Exception& error) {
    // The reader stops at a fixed depth of nested maps and lists; its own
    // message ("bad file") does not say so.
    if (const auto* deep = dynamic_cast<const YAML::DeepRecursion*>(&error))
        return "maps and lists nested too deeply (at most " + std::to_string(deep->depth() - 1) + " levels)";
    return error.msg;
}

}  // namespace vantor
