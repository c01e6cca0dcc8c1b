// Fullscreen on and off under a virtual X server, bare or with a window
// manager: the whole picture, letterboxed, each time.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "frontends/window/window_fixture.h"

namespace {

using namespace window_tests;

// The inside of a mapped window, as xwininfo gives it (xdotool counts a
// manager's frame into the position).
std::optional<Area> ParseWindowInfo(const std::string& text) {
  if (text.find("Map State: IsViewable") == std::string::npos) return std::nullopt;
  Area area;
  const auto field = [&](const char* name, int& into) {
    const std::size_t at = text.find(name);
    return at != std::string::npos && std::sscanf(text.c_str() + at + std::strlen(name), "%d", &into) == 1;
  };
  if (!field("Absolute upper-left X:", area.left) || !field("Absolute upper-left Y:", area.top) ||
      !field("Width:", area.width) || !field("Height:", area.height)) {
    return std::nullopt;
  }
  return area;
}

class FullscreenTest : public WindowTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure() || std::string(GetParam()).empty()) return;
    if (!ToolAvailable(GetParam())) GTEST_SKIP() << GetParam() << " is not installed";
    testing_support::ChildSetup setup;
    setup.program = GetParam();
    // Its log and settings in the scratch directory, not the user's home.
    setup.set_environment = {display_->Environment(), "XDG_CACHE_HOME=" + (dir_.path() / "cache").string(),
                             "XDG_CONFIG_HOME=" + (dir_.path() / "config").string()};
    const auto ready = dir_.path() / "manager-ready";
    manager_ = std::make_unique<ChildProcess>(std::vector<std::string>{"--startup", "touch " + ready.string()},
                                              dir_.path(), setup);
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(ready); }, 10s)) << GetParam() << " did not start";
  }

  std::optional<Area> WindowArea() {
    const auto info = dir_.path() / "window.txt";
    if (OnDisplay("xwininfo -name quorl > " + info.string() + " 2>/dev/null") != 0) return std::nullopt;
    return ParseWindowInfo(testing_support::Slurp(info));
  }

  std::unique_ptr<ChildProcess> manager_;
};

INSTANTIATE_TEST_SUITE_P(Managers, FullscreenTest, ::testing::Values("", "openbox"),
                         [](const auto& info) { return std::string(info.param).empty() ? "bare" : info.param; });

TEST_P(FullscreenTest, GivenFullscreenWhenToggledOffAndOnWithAltEnterThenEachTimeTheWholePictureIsShown) {
  if (!ToolAvailable("xdotool") || !ToolAvailable("xwininfo")) GTEST_SKIP() << "xdotool or xwininfo is not installed";
  std::vector<unsigned char> pixels;
  std::vector<unsigned char> dac;
  ASSERT_NO_FATAL_FAILURE(DumpHeldWalk(pixels, dac));
  std::vector<std::string> arguments = HeldWalk();
  arguments.insert(arguments.end(), {"--frontend=window", "--fullscreen", "--scale=2"});
  auto quorl = StartQuorl(arguments);
  ASSERT_TRUE(WaitUntil([&] { return WindowArea().has_value(); }, 10s)) << quorl->Wait(1s).err;

  // 1280 x 1024 shows the picture at 1280 x 960 with bands of 32 rows; the
  // window at --scale=2 is 640 x 480, wherever the manager puts it.
  const Area screen_area{0, (kScreenHeight - 960) / 2, 1280, 960};
  const char* states[] = {"fullscreen", "windowed", "fullscreen again"};
  for (const char* state : states) {
    if (state != states[0]) {
      ASSERT_EQ(OnDisplay("xdotool search --onlyvisible --name quorl windowfocus --sync key alt+Return"), 0);
    }
    std::this_thread::sleep_for(1s);
    const Image shot = Screenshot();
    const std::optional<Area> window = WindowArea();
    ASSERT_TRUE(window.has_value()) << state;
    if (state == states[1]) {
      EXPECT_EQ(window->width, 640) << state;
      EXPECT_EQ(window->height, 480) << state;
      EXPECT_EQ(PictureMismatches(shot, *window, pixels, dac), 0) << state;
    } else {
      EXPECT_EQ(PictureMismatches(shot, screen_area, pixels, dac), 0) << state;
      EXPECT_EQ(shot.rgb[0] | shot.rgb[1] | shot.rgb[2], 0) << state << ": no black band above";
    }
  }
  quorl->Signal(SIGTERM);
  EXPECT_EQ(quorl->Wait(3s).exit_code, 255);
}

}  // namespace
