// Runs each test in a fresh temporary working directory (the module keeps
// its settings file relative to the working directory) with default settings.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ShakeSettings.h"

// While it lives, no file this process writes may grow beyond `bytes`: a
// write past that fails half-way (as on a full disk; the limit holds for
// root too, unlike file permissions).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        previousSignal_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        signal(SIGXFSZ, previousSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    sighandler_t previousSignal_ = SIG_DFL;
};

class TempDirFixture : public ::testing::Test {
protected:
    void SetUp() override {
        previousDir_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "quavix-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        tempDir_ = pattern;
        std::filesystem::current_path(tempDir_);
        settings = DefaultSettings();
    }

    void TearDown() override {
        std::filesystem::current_path(previousDir_);
        std::error_code ignored;
        std::filesystem::remove_all(tempDir_, ignored);
    }

    static std::filesystem::path ConfigPath() { return std::filesystem::path("Config/QuavixMod/QuavixMod.cfg"); }

    static void WriteConfigText(const std::string& text) {
        std::filesystem::create_directories(ConfigPath().parent_path());
        std::ofstream(ConfigPath(), std::ios::binary) << text;
    }

    // Names of the files in the settings folder.
    static std::vector<std::string> ConfigFolderFiles() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(ConfigPath().parent_path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    static std::string ReadConfigText() {
        std::ifstream in(ConfigPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path previousDir_;
    std::filesystem::path tempDir_;
};
