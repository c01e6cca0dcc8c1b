// The window front end under a virtual X server: what the real window shows
// is compared with the headless dump of the same emulated instant.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "support/child_process.h"
#include "support/scratch_directory.h"
#include "support/virtual_display.h"
#include "platform/dac.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ReadBytes;
using testing_support::ScratchDirectory;
using testing_support::ToolAvailable;
using testing_support::VirtualDisplay;
using testing_support::WaitUntil;

constexpr int kScreenWidth = VirtualDisplay::kWidth;
constexpr int kScreenHeight = VirtualDisplay::kHeight;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
};

// A binary PPM as ImageMagick writes it.
Image ReadPpm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maximum = 0;
  Image image;
  in >> magic >> image.width >> image.height >> maximum;
  in.get();
  image.rgb.resize(static_cast<std::size_t>(image.width * image.height * 3));
  in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
  if (magic != "P6" || maximum != 255 || !in) return {};
  return image;
}

class WindowFrontendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ToolAvailable("Xvfb") || !ToolAvailable("import")) GTEST_SKIP() << "Xvfb or ImageMagick is not installed";
    display_.emplace();
    ASSERT_FALSE(display_->display().empty()) << display_->why_not();
    dir_.AddFont();
  }

  std::unique_ptr<ChildProcess> StartQuorl(const std::vector<std::string>& arguments,
                                          const std::vector<std::string>& extra_environment = {}) {
    testing_support::ChildSetup setup;
    setup.set_environment = {display_->Environment(), "SDL_AUDIODRIVER=dummy"};
    setup.set_environment.insert(setup.set_environment.end(), extra_environment.begin(), extra_environment.end());
    return std::make_unique<ChildProcess>(arguments, dir_.path(), setup);
  }

  Image Screenshot() {
    const auto shot = dir_.path() / "shot.ppm";
    const std::string command = display_->Environment() + " import -window root -depth 8 ppm:" + shot.string();
    if (std::system(command.c_str()) != 0) return {};
    return ReadPpm(shot);
  }

  ScratchDirectory dir_;
  std::optional<VirtualDisplay> display_;
};

// Under Xvfb the window draws on its surface by itself; SDL_RENDER_DRIVER
// set by the user takes it through an SDL renderer instead.
class WindowFrontendPictureTest : public WindowFrontendTest, public ::testing::WithParamInterface<std::vector<std::string>> {};

INSTANTIATE_TEST_SUITE_P(Paths, WindowFrontendPictureTest,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"SDL_RENDER_DRIVER=software"},
                                           std::vector<std::string>{"SDL_RENDER_DRIVER=opengl"}));

TEST_P(WindowFrontendPictureTest, GivenTheHeldWalkPictureWhenShownAtScale2ThenTheWindowMatchesTheDumpPixelByPixel) {
  // At --speed=max the walk takes no time, and its picture is held for 10 s.
  const std::vector<std::string> common = {"--start-at=walk", "--speed=max", "--clock=12:34:56.78"};
  std::vector<std::string> headless = common;
  headless.insert(headless.end(), {"--frontend=headless", "--dump=dumps"});
  ASSERT_EQ(testing_support::RunProgram(headless, dir_.path()).exit_code, 0);
  const auto pixels = ReadBytes(dir_.path() / "dumps" / "1-walk.vga");
  const auto dac = ReadBytes(dir_.path() / "dumps" / "1-walk.dac");
  ASSERT_EQ(pixels.size(), 64000u);
  ASSERT_EQ(dac.size(), 768u);

  std::vector<std::string> window = common;
  window.insert(window.end(), {"--frontend=window", "--scale=2"});
  auto quorl = StartQuorl(window, GetParam());
  std::this_thread::sleep_for(3s);
  const Image shot = Screenshot();
  ASSERT_EQ(shot.width, kScreenWidth);
  ASSERT_EQ(shot.height, kScreenHeight);

  // A 640 x 480 window centred on the screen: every picture row 2.4 screen rows tall.
  const int left = (kScreenWidth - 640) / 2;
  const int top = (kScreenHeight - 480) / 2;
  int mismatches = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int sx = left + 2 * x + 1;
      const int sy = top + (y * 24 + 12) / 10;
      const unsigned char* got = &shot.rgb[static_cast<std::size_t>((sy * shot.width + sx) * 3)];
      const std::size_t index = pixels[static_cast<std::size_t>(y * 320 + x)];
      for (int c = 0; c < 3; ++c) {
        if (got[c] != platform::Expand6To8(dac[index * 3 + static_cast<std::size_t>(c)])) ++mismatches;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Letterbox: the screen outside the window stays black.
  EXPECT_EQ(shot.rgb[0] | shot.rgb[1] | shot.rgb[2], 0);

  quorl->Signal(SIGTERM);
  EXPECT_EQ(quorl->Wait(3s).exit_code, 255);
}

TEST_F(WindowFrontendTest, GivenARunningWindowWhenF12ThenEscThenAScreenshotIsSavedAndTheRunEndsWith255) {
  if (!ToolAvailable("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  std::filesystem::create_directories(dir_.path());
  std::ofstream(dir_.path() / "quorl-0001.png") << "taken";
  auto quorl = StartQuorl({"--start-at=walk", "--speed=max", "--frontend=window", "--scale=1"});
  std::this_thread::sleep_for(1500ms);
  const std::string keys = display_->Environment() + " xdotool search --name quorl windowfocus --sync key ";
  ASSERT_EQ(std::system((keys + "F12").c_str()), 0);
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(dir_.path() / "quorl-0002.png"); }, 15s));
  ASSERT_EQ(std::system((keys + "Escape").c_str()), 0);
  const auto result = quorl->Wait(3s);
  EXPECT_EQ(result.exit_code, 255);
  const auto png = ReadBytes(dir_.path() / "quorl-0002.png");
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');
  EXPECT_NE(result.err.find("saved quorl-0002.png"), std::string::npos) << result.err;
}

TEST_F(WindowFrontendTest, GivenARunningWindowWhenCtrlCThenTheRunEndsAtOnceWith255) {
  auto quorl = StartQuorl({"--start-at=walk", "--speed=max", "--frontend=window"});
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(quorl->Running());
  quorl->Signal(SIGINT);
  EXPECT_EQ(quorl->Wait(2s).exit_code, 255);
}

}  // namespace
