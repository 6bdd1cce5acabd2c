// PNG frames of the panel: when they are written, their names and what they
// show.
#include <cairo.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "TestDisplay.h"
#include "display/PanelRenderer.h"

namespace vantor::display {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

class Frames : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep two test processes, or two tests of one
        // process, out of each other's folder. What an earlier run left under the same name is
        // removed, and the folder is not created here.
        dir_ = fs::temp_directory_path() / ("vantor-frames-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
    }
    void TearDown() override {
        // The display system is one shared instance, so whatever a test leaves open or configured
        // would reach the next one. closeAll can still write a last frame, which is why the folder
        // is removed at the very end.
        DisplaySystem::instance().closeAll();
        DisplaySystem::instance().reset();
        DisplaySystem::instance().configure({});
        fs::remove_all(dir_);
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        if (fs::exists(dir_))
            for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        // A directory iterator gives no particular order. The padded names sort by time, so the
        // sorted list is also the order of writing.
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir_;
};

TEST(FrameNames, CarryTheSimulationTimeAndSortByIt) {
    EXPECT_EQ(frameFileName(0), "frame_0000000.00.png");
    EXPECT_EQ(frameFileName(123'400'000'000), "frame_0000123.40.png");
    // Times are in nanoseconds: 59.996 s is 5999.6 hundredths, which rounds to 6000 and carries
    // into the seconds as 60.00.
    EXPECT_EQ(frameFileName(59'996'000'000), "frame_0000060.00.png") << "nearest hundredth";
    // Without the leading zeros "9.99" would sort after "10.00" as text.
    EXPECT_LT(frameFileName(9'990'000'000), frameFileName(10'000'000'000));
}

TEST_F(Frames, WrittenEveryFrameIntervalWithThePanelAroundTheDisplay) {
    Options options;
    options.framesDir = dir_;
    options.frameEvery = 0.5;
    test::startProbe(options);
    DisplaySystem& ds = DisplaySystem::instance();
    ASSERT_TRUE(ds.open(0, "Probe").ok);
    // Counting whole hundredths and dividing each time keeps rounding errors from adding up, so
    // 0.50 and 1.00 are hit on the grid.
    for (int c = 2; c <= 110; c += 2) ds.afterStep(c / 100.0);
    EXPECT_THAT(files(), ElementsAre("frame_0000000.02.png", "frame_0000000.50.png", "frame_0000001.00.png"))
        << "the first step, then on the grid of the frame interval";
    // The run ends at 1.10 s, off the 0.5 s grid, so this frame can come only from closing.
    ds.closeAll();
    EXPECT_THAT(files().back(), "frame_0000001.10.png") << "a last frame at the end of the run";

    cairo_surface_t* png = cairo_image_surface_create_from_png((dir_ / "frame_0000000.50.png").string().c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_GT(cairo_image_surface_get_width(png), 400 + 2 * 60) << "display, bezel and button columns";
    EXPECT_GT(cairo_image_surface_get_height(png), 400 + 60);
    cairo_surface_destroy(png);
}

TEST_F(Frames, AnUnwritableFolderStopsFramesWithAMessageAndTheRunGoesOn) {
    fs::create_directories(dir_);
    // A regular file stands where a parent folder is needed, so creating the folder below it fails
    // whatever the user's rights.
    const fs::path blocker = dir_ / "file";
    std::ofstream(blocker) << "not a folder";
    Options options;
    options.framesDir = blocker / "frames";
    test::startProbe(options);
    DisplaySystem& ds = DisplaySystem::instance();
    ASSERT_TRUE(ds.open(0, "Probe").ok);
    ::testing::internal::CaptureStderr();
    ds.afterStep(0.02);
    // A second step gives a repeated message the chance to show up as a second newline.
    ds.afterStep(1.02);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, ::testing::HasSubstr("cannot create the frames folder"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "said once";
    EXPECT_TRUE(ds.keys(0, {0xC8}).ok);
}

}  // namespace
}  // namespace vantor::display
