// Helpers of the scenario and command-line tests: scratch files, a small
// inline vessel class, running scenario text through the runner.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "scenario/Runner.h"
#include "scenario/Scenario.h"

namespace vantor::testing {

// A scratch directory removed with the object.
class ScratchDir {
public:
    ScratchDir() {
        path_ = std::filesystem::temp_directory_path() /
                ("vantor-test-" + std::to_string(getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path write(const std::string& name, const std::string& text) const {
        const auto file = path_ / name;
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

private:
    static int& counter() {
        static int value = 0;
        return value;
    }
    std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An inline class so the tests do not depend on the built-in class data.
inline const char* kTestClass = R"(classes:
  test-lander:
    mass: 1000
    propellant: 500
    pmi: [2.0, 2.0, 1.5]
    size: 3
    cog_elev: 1.5
    isp: 3000
    landing_axis: y
    thrusters:
      - {pos: [0, -1, 0], dir: [0, 1, 0], max: 20000, group: hover}
      - {pos: [0, 0, -2], dir: [0, 0, 1], max: 15000, group: main}
)";

// Runs scenario text with no module directory surprises; messages are kept.
inline scenario::RunResult runText(const std::string& text, scenario::RunOptions options = {},
                                   const std::string& name = "test.yaml") {
    if (!options.onMessage) options.onMessage = [](const std::string&) {};
    return scenario::runScenario(scenario::parseScenario(text, name), options);
}

}  // namespace vantor::testing
