// Runs each test in a fresh temporary working directory (the module keeps
// its settings file relative to the working directory) with default settings.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "ShakeSettings.h"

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

    static std::string ReadConfigText() {
        std::ifstream in(ConfigPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path previousDir_;
    std::filesystem::path tempDir_;
};
