#pragma once
// What the window tests share: an X server of their own, a scratch
// directory with the font, the program started on that display, a
// screenshot of the whole screen, and the demo's held walk picture to
// compare it with.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/dac.h"
#include "support/child_process.h"
#include "support/scratch_directory.h"
#include "support/virtual_display.h"

namespace window_tests {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ReadBytes;
using testing_support::ScratchDirectory;
using testing_support::ToolAvailable;
using testing_support::VirtualDisplay;
using testing_support::WaitUntil;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
};

// A binary PPM as ImageMagick writes it.
inline Image ReadPpm(const std::filesystem::path& path) {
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

// The screen rectangle that shows the picture at 4:3.
struct Area {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// How many colour components of the picture the screen shows wrongly in
// `area`, looking at the middle of each picture pixel's block.
inline int PictureMismatches(const Image& shot, const Area& area, const std::vector<unsigned char>& pixels,
                             const std::vector<unsigned char>& dac) {
  if (shot.width < area.left + area.width || shot.height < area.top + area.height) return 320 * 200 * 3;
  int mismatches = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int sx = area.left + (2 * x + 1) * area.width / 640;
      const int sy = area.top + (2 * y + 1) * area.height / 400;
      const unsigned char* got = &shot.rgb[static_cast<std::size_t>((sy * shot.width + sx) * 3)];
      const std::size_t index = pixels[static_cast<std::size_t>(y * 320 + x)];
      for (int c = 0; c < 3; ++c) {
        if (got[c] != platform::Expand6To8(dac[index * 3 + static_cast<std::size_t>(c)])) ++mismatches;
      }
    }
  }
  return mismatches;
}

class WindowTest : public ::testing::Test {
 protected:
  static constexpr int kScreenWidth = VirtualDisplay::kWidth;
  static constexpr int kScreenHeight = VirtualDisplay::kHeight;

  void SetUp() override {
    if (!ToolAvailable("Xvfb") || !ToolAvailable("import")) GTEST_SKIP() << "Xvfb or ImageMagick is not installed";
    display_.emplace();
    ASSERT_FALSE(display_->display().empty()) << display_->why_not();
    dir_.AddFont();
  }

  // The test's display again, with a screen of another size.
  void UseScreen(int width, int height) {
    manager_.reset();
    display_.emplace(width, height);
    ASSERT_FALSE(display_->display().empty()) << display_->why_not();
  }

  // A window manager on the test's display (openbox), until the test ends;
  // skips the test where it is not installed.
  void StartWindowManager(const std::string& program) {
    if (!ToolAvailable(program)) GTEST_SKIP() << program << " is not installed";
    testing_support::ChildSetup setup;
    setup.program = program;
    // Its log and settings in the scratch directory, not the user's home.
    setup.set_environment = {display_->Environment(), "XDG_CACHE_HOME=" + (dir_.path() / "cache").string(),
                             "XDG_CONFIG_HOME=" + (dir_.path() / "config").string()};
    const auto ready = dir_.path() / "manager-ready";
    std::filesystem::remove(ready);
    manager_ = std::make_unique<ChildProcess>(std::vector<std::string>{"--startup", "touch " + ready.string()},
                                              dir_.path(), setup);
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(ready); }, 10s)) << program << " did not start";
  }

  // On the test's display with SDL's silent audio device; `environment`
  // adds to or replaces those entries.
  std::unique_ptr<ChildProcess> StartQuorl(const std::vector<std::string>& arguments,
                                          const std::vector<std::string>& environment = {}) {
    testing_support::ChildSetup setup;
    setup.set_environment = environment;
    for (const std::string& entry : {display_->Environment(), std::string("SDL_AUDIODRIVER=dummy")}) {
      const std::string name = entry.substr(0, entry.find('=') + 1);
      const bool replaced = std::any_of(environment.begin(), environment.end(),
                                        [&](const std::string& given) { return given.starts_with(name); });
      if (!replaced) setup.set_environment.push_back(entry);
    }
    return std::make_unique<ChildProcess>(arguments, dir_.path(), setup);
  }

  // Runs an X client of the test's display to its end; its exit code.
  int OnDisplay(const std::string& command) const {
    return std::system((display_->Environment() + " " + command).c_str());
  }

  Image Screenshot() {
    const auto shot = dir_.path() / "shot.ppm";
    if (OnDisplay("import -window root -depth 8 ppm:" + shot.string()) != 0) return {};
    return ReadPpm(shot);
  }

  // The walk's picture as a headless run dumps it. With these options the
  // walk takes no time and its picture is held for 10 s.
  static std::vector<std::string> HeldWalk() { return {"--start-at=walk", "--speed=max", "--clock=12:34:56.78"}; }
  void DumpHeldWalk(std::vector<unsigned char>& pixels, std::vector<unsigned char>& dac) {
    std::vector<std::string> headless = HeldWalk();
    headless.insert(headless.end(), {"--frontend=headless", "--dump=dumps"});
    ASSERT_EQ(testing_support::RunProgram(headless, dir_.path()).exit_code, 0);
    pixels = ReadBytes(dir_.path() / "dumps" / "1-walk.vga");
    dac = ReadBytes(dir_.path() / "dumps" / "1-walk.dac");
    ASSERT_EQ(pixels.size(), 64000u);
    ASSERT_EQ(dac.size(), 768u);
  }

  ScratchDirectory dir_;
  std::optional<VirtualDisplay> display_;
  std::unique_ptr<ChildProcess> manager_;
};

}  // namespace window_tests
