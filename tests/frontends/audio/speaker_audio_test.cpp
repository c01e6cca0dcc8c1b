// The audio device as the window opens it: without one, the demo plays
// silently and says so once, when the speaker is first used.

#include <gtest/gtest.h>

#include <algorithm>

#include "frontends/window/window_fixture.h"

namespace {

using namespace window_tests;

const std::vector<std::string> kNoSuchDevice = {"SDL_AUDIODRIVER=alsa", "AUDIODEV=quorl-no-such-device"};
constexpr const char* kSilently = "; playing silently\n";

TEST_F(WindowTest, GivenNoAudioDeviceWhenTheFontIsMissingThenFileNotFoundComesWithoutAWordOfTheSound) {
  std::filesystem::create_directories(dir_.path() / "empty");
  auto quorl = StartQuorl({"--frontend=window", "--dos-dir=empty"}, kNoSuchDevice);
  const auto result = quorl->Wait(10s);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.out.find("File not found"), std::string::npos) << result.out;
  EXPECT_EQ(result.err, "");
}

TEST_F(WindowTest, GivenNoAudioDeviceWhenTheJinglePlaysThenOneLineSaysTheDemoPlaysSilently) {
  auto quorl = StartQuorl({"--frontend=window", "--start-at=title", "--speed=max"}, kNoSuchDevice);
  // The jingle opens the title: twenty notes, each a use of the speaker.
  std::this_thread::sleep_for(2s);
  quorl->Signal(SIGTERM);
  const auto result = quorl->Wait(3s);
  EXPECT_EQ(result.exit_code, 255);
  EXPECT_TRUE(result.err.starts_with("quorl: no audio device (")) << result.err;
  EXPECT_TRUE(result.err.ends_with(kSilently)) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

}  // namespace
