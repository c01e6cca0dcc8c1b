// The audio device as the window opens it: without one, the demo plays
// silently and says so once, when the speaker is first used.

#include <gtest/gtest.h>

#include <algorithm>

#include "frontends/window/window_fixture.h"

namespace {

using namespace window_tests;

TEST_F(WindowTest, GivenNoAudioDeviceThenPlayingSilentlyIsSaidOnceOnlyWhenTheSpeakerSounds) {
  std::filesystem::create_directories(dir_.path() / "empty");
  struct Case {
    const char* run;
    std::vector<std::string> arguments;
    int exit_code;
    bool said;
  };
  const Case cases[] = {
      // The window and the device open before the demo looks for its font.
      {"font missing", {"--dos-dir=empty"}, 1, false},
      // The jingle is run through unheard; nothing after it sounds.
      {"from the walk", {"--start-at=walk", "--speed=max"}, 255, false},
      // The jingle opens the title: twenty notes, each a use of the speaker.
      {"from the title", {"--start-at=title", "--speed=max"}, 255, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--frontend=window"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    auto quorl = StartQuorl(arguments, {"SDL_AUDIODRIVER=alsa", "AUDIODEV=quorl-no-such-device"});
    std::this_thread::sleep_for(2s);
    quorl->Signal(SIGTERM);
    const auto result = quorl->Wait(3s);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.run;
    if (c.exit_code == 1) {
      EXPECT_NE(result.out.find("File not found"), std::string::npos) << result.out;
    }
    if (!c.said) {
      EXPECT_EQ(result.err.find("playing silently"), std::string::npos) << c.run << ": " << result.err;
      continue;
    }
    EXPECT_TRUE(result.err.starts_with("quorl: no audio device (")) << result.err;
    EXPECT_TRUE(result.err.ends_with("; playing silently\n")) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
}

}  // namespace
