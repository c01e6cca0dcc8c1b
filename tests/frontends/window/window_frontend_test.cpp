// The window front end under a virtual X server: what the real window shows
// is compared with the headless dump of the same emulated instant.

#include <gtest/gtest.h>

#include "frontends/window/window_fixture.h"

namespace {

using namespace window_tests;

// Under Xvfb the window draws on its surface by itself; SDL_RENDER_DRIVER
// set by the user takes it through an SDL renderer instead.
class WindowFrontendPictureTest : public WindowTest, public ::testing::WithParamInterface<std::vector<std::string>> {};

INSTANTIATE_TEST_SUITE_P(Paths, WindowFrontendPictureTest,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"SDL_RENDER_DRIVER=software"},
                                           std::vector<std::string>{"SDL_RENDER_DRIVER=opengl"}));

TEST_P(WindowFrontendPictureTest, GivenTheHeldWalkPictureWhenShownAtScale2ThenTheWindowMatchesTheDumpPixelByPixel) {
  std::vector<unsigned char> pixels;
  std::vector<unsigned char> dac;
  ASSERT_NO_FATAL_FAILURE(DumpHeldWalk(pixels, dac));

  std::vector<std::string> window = HeldWalk();
  window.insert(window.end(), {"--frontend=window", "--scale=2"});
  auto quorl = StartQuorl(window, GetParam());
  std::this_thread::sleep_for(3s);
  const Image shot = Screenshot();
  ASSERT_EQ(shot.width, kScreenWidth);
  ASSERT_EQ(shot.height, kScreenHeight);

  // A 640 x 480 window centred on the screen: every picture row 2.4 screen rows tall.
  const Area window_area{(kScreenWidth - 640) / 2, (kScreenHeight - 480) / 2, 640, 480};
  EXPECT_EQ(PictureMismatches(shot, window_area, pixels, dac), 0);
  // Letterbox: the screen outside the window stays black.
  EXPECT_EQ(shot.rgb[0] | shot.rgb[1] | shot.rgb[2], 0);

  quorl->Signal(SIGTERM);
  EXPECT_EQ(quorl->Wait(3s).exit_code, 255);
}

TEST_F(WindowTest, GivenARunningWindowWhenF12ThenEscThenAScreenshotIsSavedAndTheRunEndsWith255) {
  if (!ToolAvailable("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  std::filesystem::create_directories(dir_.path());
  std::ofstream(dir_.path() / "quorl-0001.png") << "taken";
  auto quorl = StartQuorl({"--start-at=walk", "--speed=max", "--frontend=window", "--scale=1"});
  std::this_thread::sleep_for(1500ms);
  const std::string keys = "xdotool search --name quorl windowfocus --sync key ";
  ASSERT_EQ(OnDisplay(keys + "F12"), 0);
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(dir_.path() / "quorl-0002.png"); }, 15s));
  ASSERT_EQ(OnDisplay(keys + "Escape"), 0);
  const auto result = quorl->Wait(3s);
  EXPECT_EQ(result.exit_code, 255);
  const auto png = ReadBytes(dir_.path() / "quorl-0002.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png[1], 'P');
  // IHDR's width and height: 1600 x 1200, square pixels at 4:3.
  EXPECT_EQ((png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19]), 1600);
  EXPECT_EQ((png[20] << 24 | png[21] << 16 | png[22] << 8 | png[23]), 1200);
  EXPECT_NE(result.err.find("saved quorl-0002.png"), std::string::npos) << result.err;
}

// F12 shares the dumps' PNG encoder: a picture that cannot be compressed
// (zlib's compress2 failing, as without memory) is said in one line, and no
// file is left, and the run goes on.
TEST_F(WindowTest, GivenACompressorThatFailsWhenF12ThenOneLineSaysSoAndNoFileIsLeft) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' runtime must be the first library loaded";
#endif
  if (!ToolAvailable("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  std::filesystem::create_directories(dir_.path());
  auto quorl = StartQuorl({"--start-at=walk", "--speed=max", "--frontend=window", "--scale=1"},
                          {std::string("LD_PRELOAD=") + QUORL_FAILING_COMPRESS});
  std::this_thread::sleep_for(1500ms);
  const std::string keys = "xdotool search --name quorl windowfocus --sync key ";
  ASSERT_EQ(OnDisplay(keys + "F12"), 0);
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(quorl->Running()) << "a failed screenshot does not end the run";
  ASSERT_EQ(OnDisplay(keys + "Escape"), 0);
  const auto result = quorl->Wait(3s);
  EXPECT_EQ(result.exit_code, 255);
  EXPECT_NE(result.err.find("quorl: cannot save a screenshot: cannot compress the picture: out of memory\n"),
            std::string::npos)
      << result.err;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    EXPECT_NE(entry.path().extension(), ".png") << "no PNG without its picture";
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
  }
}

TEST_F(WindowTest, GivenARunningWindowWhenCtrlCThenTheRunEndsAtOnceWith255) {
  auto quorl = StartQuorl({"--start-at=walk", "--speed=max", "--frontend=window"});
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(quorl->Running());
  quorl->Signal(SIGINT);
  EXPECT_EQ(quorl->Wait(2s).exit_code, 255);
}

TEST_F(WindowTest, GivenAScaleLargerThanTheDesktopThenTheLargestThatFitsIsUsedAndOneLineSaysSo) {
  if (!ToolAvailable("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  struct Case {
    int screen_width;
    int screen_height;
    const char* manager;   // empty: a bare server, no frame around the window
    const char* scale;
    const char* geometry;  // as xdotool prints it
    const char* line;      // on stderr, or empty
  };
  const Case cases[] = {
      // 1280 x 960 fills the width of a bare 1280 x 1024 screen exactly.
      {1280, 1024, "", "--scale=4", "Geometry: 1280x960", ""},
      {1280, 1024, "", "--scale=5", "Geometry: 1280x960",
       "quorl: --scale=5 does not fit the 1280 x 1024 desktop; using --scale=4\n"},
      // A manager's frame takes a few pixels each side: 1280 x 960 no longer fits.
      {1280, 1024, "openbox", "--scale=4", "Geometry: 960x720",
       "quorl: --scale=4 does not fit the 1280 x 1024 desktop; using --scale=3\n"},
      {1280, 1024, "openbox", "--scale=3", "Geometry: 960x720", ""},
      // Smaller than the picture at 320 x 240: the largest 4:3 window.
      {100, 100, "", "--scale=1", "Geometry: 100x75",
       "quorl: --scale=1 does not fit the 100 x 100 desktop; using a 100 x 75 window\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen_width) + "x" + std::to_string(c.screen_height) + " " + c.manager + " " +
                 c.scale);
    ASSERT_NO_FATAL_FAILURE(UseScreen(c.screen_width, c.screen_height));
    if (*c.manager != '\0') {
      ASSERT_NO_FATAL_FAILURE(StartWindowManager(c.manager));
      if (IsSkipped()) return;
    }
    auto quorl = StartQuorl({"--start-at=walk", "--speed=max", "--frontend=window", c.scale});
    const auto geometry = dir_.path() / "geometry.txt";
    // The window is brought down, where it must be, just after it shows.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(WaitUntil(
        [&] {
          return OnDisplay("xdotool search --onlyvisible --name quorl getwindowgeometry > " + geometry.string()) == 0;
        },
        10s))
        << quorl->Wait(1s).err;
    EXPECT_NE(testing_support::Slurp(geometry).find(c.geometry), std::string::npos) << testing_support::Slurp(geometry);
    quorl->Signal(SIGTERM);
    const auto result = quorl->Wait(3s);
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_EQ(result.err, c.line);
  }
}

TEST_F(WindowTest, GivenThePointerOverTheWindowWhenTheMouseRestsForTwoSecondsThenItHidesUntilTheMouseMoves) {
  if (!ToolAvailable("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  if (!display_->PointerVisible().has_value()) GTEST_SKIP() << "the server's cursor cannot be read";
  auto quorl = StartQuorl({"--start-at=walk", "--speed=max", "--frontend=window", "--scale=2"});
  ASSERT_TRUE(WaitUntil([&] { return OnDisplay("xdotool search --onlyvisible --name quorl >/dev/null") == 0; }, 10s))
      << quorl->Wait(1s).err;
  // Xvfb starts with the pointer in the middle of the screen, over the window.
  ASSERT_EQ(OnDisplay("xdotool mousemove 600 500"), 0);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(display_->PointerVisible(), true) << "hidden before two seconds";
  EXPECT_TRUE(WaitUntil([&] { return display_->PointerVisible() == false; }, 3s)) << "never hidden";
  ASSERT_EQ(OnDisplay("xdotool mousemove 610 505"), 0);
  EXPECT_TRUE(WaitUntil([&] { return display_->PointerVisible() == true; }, 2s)) << "not shown on moving";
  quorl->Signal(SIGTERM);
  EXPECT_EQ(quorl->Wait(3s).exit_code, 255);
}

}  // namespace
