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
  // A window can exist before it is on screen; nullopt here lets a caller polling with WaitUntil
  // simply try again.
  if (text.find("Map State: IsViewable") == std::string::npos) return std::nullopt;
  Area area;
  // Finds the label and reads the number after it; %d skips the blanks between. False if the label
  // is missing or no number follows.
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

// The parameter is the window manager's command, or an empty string for a bare X server.
class FullscreenTest : public WindowTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here before a manager is started.
    if (IsSkipped() || HasFatalFailure() || std::string(GetParam()).empty()) return;
    StartWindowManager(GetParam());
  }

  // The inside of the window named quorl, or nullopt while xwininfo finds no such window or it is
  // not yet viewable. The output goes through a file in the test's own directory.
  std::optional<Area> WindowArea() {
    const auto info = dir_.path() / "window.txt";
    if (OnDisplay("xwininfo -name quorl > " + info.string() + " 2>/dev/null") != 0) return std::nullopt;
    return ParseWindowInfo(testing_support::Slurp(info));
  }
};

// The second argument names the cases: googletest takes no empty name, so the empty parameter
// becomes "bare".
INSTANTIATE_TEST_SUITE_P(Managers, FullscreenTest, ::testing::Values("", "openbox"),
                         [](const auto& info) { return std::string(info.param).empty() ? "bare" : info.param; });

TEST_P(FullscreenTest, GivenFullscreenWhenToggledOffAndOnWithAltEnterThenEachTimeTheWholePictureIsShown) {
  if (!ToolAvailable("xdotool") || !ToolAvailable("xwininfo")) GTEST_SKIP() << "xdotool or xwininfo is not installed";
  std::vector<unsigned char> pixels;
  std::vector<unsigned char> dac;
  // A failed ASSERT inside the helper leaves only the helper; this wrapper ends the test too,
  // before empty pixels are compared.
  ASSERT_NO_FATAL_FAILURE(DumpHeldWalk(pixels, dac));
  std::vector<std::string> arguments = HeldWalk();
  arguments.insert(arguments.end(), {"--frontend=window", "--fullscreen", "--scale=2"});
  auto quorl = StartQuorl(arguments);
  // The streamed text is evaluated only on failure, so a passing run does not wait for the program
  // to end here.
  ASSERT_TRUE(WaitUntil([&] { return WindowArea().has_value(); }, 10s)) << quorl->Wait(1s).err;

  // 1280 x 1024 shows the picture at 1280 x 960 with bands of 32 rows; the
  // window at --scale=2 is 640 x 480, wherever the manager puts it.
  const Area screen_area{0, (kScreenHeight - 960) / 2, 1280, 960};
  const char* states[] = {"fullscreen", "windowed", "fullscreen again"};
  for (const char* state : states) {
    // Comparing pointers is enough, since state is a copy of an element of states. The first round
    // checks the start under --fullscreen, without any key.
    if (state != states[0]) {
      ASSERT_EQ(OnDisplay("xdotool search --onlyvisible --name quorl windowfocus --sync key alt+Return"), 0);
    }
    // Gives the switch time to settle, so that the screenshot and the window's area describe the
    // same state.
    std::this_thread::sleep_for(1s);
    const Image shot = Screenshot();
    const std::optional<Area> window = WindowArea();
    ASSERT_TRUE(window.has_value()) << state;
    // Windowed, the picture is looked for wherever the window now lies; fullscreen, at the fixed
    // centred area, whatever xwininfo reports.
    if (state == states[1]) {
      EXPECT_EQ(window->width, 640) << state;
      EXPECT_EQ(window->height, 480) << state;
      EXPECT_EQ(PictureMismatches(shot, *window, pixels, dac), 0) << state;
    } else {
      EXPECT_EQ(PictureMismatches(shot, screen_area, pixels, dac), 0) << state;
      // The OR of the three channels is 0 only if each is 0. The screen's first pixel lies in the
      // upper band, rows 0 to 31.
      EXPECT_EQ(shot.rgb[0] | shot.rgb[1] | shot.rgb[2], 0) << state << ": no black band above";
    }
  }
  quorl->Signal(SIGTERM);
  EXPECT_EQ(quorl->Wait(3s).exit_code, 255);
}

// How many screen pixels of `area` show a colour that none of the picture
// pixels around the one they map to has: a whole picture, scaled down.
int ScaledMismatches(const Image& shot, const Area& area, const std::vector<unsigned char>& pixels,
                     const std::vector<unsigned char>& dac) {
  int mismatches = 0;
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      const unsigned char* got = &shot.rgb[static_cast<std::size_t>(((area.top + y) * shot.width + area.left + x) * 3)];
      // Maps a screen pixel back to the 320 x 200 picture, rounding down: in a 100 x 75 area, x =
      // 50 gives column 160 and y = 74 gives row 197.
      const int source_x = x * 320 / area.width;
      const int source_y = y * 200 / area.height;
      bool found = false;
      // Accepts a match among the 3 x 3 picture pixels around that one, because a scaler may round
      // to a neighbour when it drops pixels.
      for (int dy = -1; dy <= 1 && !found; ++dy) {
        for (int dx = -1; dx <= 1 && !found; ++dx) {
          // At the picture's edges the neighbourhood folds back onto the edge pixels instead of
          // reading outside the array.
          const int sx = std::clamp(source_x + dx, 0, 319);
          const int sy = std::clamp(source_y + dy, 0, 199);
          const std::size_t index = pixels[static_cast<std::size_t>(sy * 320 + sx)];
          // Starts true and falls with the first channel that differs; a neighbour matching in all
          // three ends both loops.
          found = true;
          for (int c = 0; c < 3; ++c) {
            found = found && got[c] == platform::Expand6To8(dac[index * 3 + static_cast<std::size_t>(c)]);
          }
        }
      }
      if (!found) ++mismatches;
    }
  }
  return mismatches;
}

TEST_P(FullscreenTest, GivenAScreenSmallerThanThePictureWhenFullscreenThenTheWholePictureIsLetterboxed) {
  if (!ToolAvailable("xwininfo")) GTEST_SKIP() << "xwininfo is not installed";
  std::vector<unsigned char> pixels;
  std::vector<unsigned char> dac;
  ASSERT_NO_FATAL_FAILURE(DumpHeldWalk(pixels, dac));
  ASSERT_NO_FATAL_FAILURE(UseScreen(100, 100));
  if (!std::string(GetParam()).empty()) {
    // SetUp started a manager before the screen was changed; this one is started after UseScreen.
    ASSERT_NO_FATAL_FAILURE(StartWindowManager(GetParam()));
  }
  std::vector<std::string> arguments = HeldWalk();
  arguments.insert(arguments.end(), {"--frontend=window", "--fullscreen"});
  auto quorl = StartQuorl(arguments);
  ASSERT_TRUE(WaitUntil([&] { return WindowArea().has_value(); }, 10s)) << quorl->Wait(1s).err;
  std::this_thread::sleep_for(1s);
  const Image shot = Screenshot();
  // The row checks below index with a width of 100, so another size must stop the test here.
  ASSERT_EQ(shot.width, 100);
  ASSERT_EQ(shot.height, 100);
  // 100 x 75 with bands of 12 and 13 rows.
  const Area picture{0, 12, 100, 75};
  EXPECT_EQ(ScaledMismatches(shot, picture, pixels, dac), 0);
  // The first and last row of each band: the picture fills rows 12 to 86, so 11 and 87 are the
  // ones touching it.
  for (const int row : {0, 11, 87, 99}) {
    for (int x = 0; x < 100; ++x) {
      const unsigned char* got = &shot.rgb[static_cast<std::size_t>((row * 100 + x) * 3)];
      ASSERT_EQ(got[0] | got[1] | got[2], 0) << "row " << row << " is no black band";
    }
  }
  quorl->Signal(SIGTERM);
  EXPECT_EQ(quorl->Wait(3s).exit_code, 255);
}

}  // namespace
