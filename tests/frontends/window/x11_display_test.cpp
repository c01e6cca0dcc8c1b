// The window and its X server: no server, a silent one, and one that goes
// away under a running window.

#include <gtest/gtest.h>

#include <algorithm>

#include "frontends/window/window_fixture.h"
#include "support/media.h"

namespace {

using namespace window_tests;
namespace fs = std::filesystem;

// A display number that no server holds.
std::string UnusedDisplay() {
  for (int number = 990;; ++number) {
    const std::string digits = std::to_string(number);
    if (!fs::exists(fs::path("/tmp/.X11-unix") / ("X" + digits))) return std::string(":").append(digits);
  }
}

std::size_t LineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST_F(WindowTest, GivenNoDisplayOrOneThatDoesNotAnswerWhenAWindowIsAskedForThenExit2InOneLineWithinASecond) {
  struct Case {
    const char* display;
    std::string display_variable;  // empty: DISPLAY unset
    bool stop_server;
    const char* why;
  };
  const Case cases[] = {
      {"none", "", false, "quorl: cannot open a window: no display (DISPLAY is not set)\n"},
      {"no server", "DISPLAY=" + UnusedDisplay(), false, "quorl: cannot open a window: no X server at DISPLAY=:"},
      {"a stopped server", display_->Environment(), true, "quorl: cannot open a window: the X server at DISPLAY=:"},
  };
  for (const Case& c : cases) {
    testing_support::ChildSetup setup;
    setup.unset_environment = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    if (!c.display_variable.empty()) setup.set_environment = {c.display_variable};
    if (c.stop_server) display_->Signal(SIGSTOP);
    ChildProcess quorl({"--frontend=window", "--speed=max"}, dir_.path(), setup);
    const auto result = quorl.Wait(1s);
    if (c.stop_server) display_->Signal(SIGCONT);
    EXPECT_EQ(result.exit_code, 2) << c.display;
    EXPECT_TRUE(result.err.starts_with(c.why)) << c.display << ": " << result.err;
    EXPECT_EQ(LineCount(result.err), 1u) << c.display << ": " << result.err;
    EXPECT_EQ(result.out, "") << c.display;
  }
}

TEST_F(WindowTest, GivenADisplayThatDoesNotAnswerWhenNoFrontEndIsNamedThenTheRunGoesOnHeadlessSayingSoInOneLine) {
  testing_support::ChildSetup setup;
  setup.unset_environment = {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  setup.set_environment = {"DISPLAY=" + UnusedDisplay()};
  // Standard output is no terminal: headless, the pass at full speed.
  const auto result = testing_support::RunProgram({"--speed=max"}, dir_.path(), setup);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.out.find("SEE YA - MERVOK"), std::string::npos);
  EXPECT_EQ(result.err.rfind("quorl: playing headless, nothing shown: the window cannot open", 0), 0u) << result.err;
  EXPECT_EQ(LineCount(result.err), 1u) << result.err;
}

TEST_F(WindowTest, GivenTheOffscreenDriverNamedByTheUserWhenNoDisplayExistsThenTheWindowPlaysOnIt) {
  testing_support::ChildSetup setup;
  setup.unset_environment = {"DISPLAY", "WAYLAND_DISPLAY"};
  setup.set_environment = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
  ChildProcess quorl({"--frontend=window", "--start-at=walk", "--speed=max"}, dir_.path(), setup);
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(quorl.Running());
  quorl.Signal(SIGTERM);
  EXPECT_EQ(quorl.Wait(3s).exit_code, 255);
}

// What a lost display leaves: the run ended as a break, each recording
// completed as cut short and playable with no part file beside it, and
// `line` of its own before the recordings', as every run's end says why
// first. Xlib's own handlers would print their own lines and exit with 1,
// the code of the demo's help text.
void ExpectEndedAsABreak(const testing_support::ProgramResult& result, const fs::path& directory,
                         const std::vector<std::string>& recordings, const std::string& line) {
  EXPECT_EQ(result.exit_code, 255);
  for (const std::string& recording : recordings) {
    EXPECT_NE(result.err.find("quorl: run cut short: " + recording + " holds the first"), std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(directory / (recording + ".part"))) << recording;
    if (recording.ends_with(".wav")) {
      EXPECT_FALSE(testing_support::DecodeAudio(directory / recording).empty()) << recording << " is not playable";
    } else {
      EXPECT_FALSE(testing_support::FrameDigests(directory / recording).empty()) << recording << " is not playable";
    }
  }
  EXPECT_TRUE(result.err.starts_with(line + "\n")) << result.err;
  EXPECT_EQ(LineCount(result.err), recordings.size() + 1) << result.err;
}

const std::vector<std::string> kRecordings = {"--wav=cut.wav", "--record=cut.mkv", "--record-scale=1"};

TEST_F(WindowTest, GivenARunningWindowWhenTheXServerIsKilledThenTheRunEndsAsABreakWithTheVideoCutShort) {
  if (!testing_support::MediaToolsPresent()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
  auto quorl =
      StartQuorl({"--frontend=window", "--start-at=walk", "--speed=p60", "--record=cut.mkv", "--record-scale=1"});
  std::this_thread::sleep_for(2s);
  ASSERT_TRUE(quorl->Running());
  display_->Signal(SIGKILL);
  ExpectEndedAsABreak(quorl->Wait(5s), dir_.path(), {"cut.mkv"}, "quorl: the connection to the display was lost");
}

// The server closes the client's connection, as xkill does; or it destroys
// the window under the client, which goes on talking to the server about
// it.
TEST_F(WindowTest, GivenARunningWindowWhenTheWindowIsKilledOrDestroyedThenTheRunEndsAsABreakWithTheRecordingsCutShort) {
  if (!testing_support::MediaToolsPresent()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
  if (!ToolAvailable("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  struct Case {
    const char* command;
    const char* line;
  };
  const Case cases[] = {
      {"windowkill", "quorl: the connection to the display was lost"},
      {"windowclose", "quorl: the window was destroyed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::vector<std::string> arguments = {"--frontend=window", "--start-at=walk", "--speed=p60"};
    arguments.insert(arguments.end(), kRecordings.begin(), kRecordings.end());
    auto quorl = StartQuorl(arguments);
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(quorl->Running());
    ASSERT_EQ(OnDisplay(std::string("xdotool search --onlyvisible --name quorl ") + c.command), 0);
    ExpectEndedAsABreak(quorl->Wait(5s), dir_.path(), {"cut.wav", "cut.mkv"}, c.line);
    fs::remove(dir_.path() / "cut.wav");
    fs::remove(dir_.path() / "cut.mkv");
  }
}

// The X library waits for a stopped server without end, and goes back to
// waiting after each signal: the break must not wait with it.
TEST_F(WindowTest, GivenAStalledXServerWhenABreakComesThenTheRunEndsWithinASecondWithTheRecordingsCutShort) {
  if (!testing_support::MediaToolsPresent()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
  for (const int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    std::vector<std::string> arguments = {"--frontend=window", "--start-at=walk", "--speed=p60"};
    arguments.insert(arguments.end(), kRecordings.begin(), kRecordings.end());
    auto quorl = StartQuorl(arguments);
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(quorl->Running());
    display_->Signal(SIGSTOP);
    // Long enough for the window to be held in a call that waits for the server.
    std::this_thread::sleep_for(500ms);
    quorl->Signal(signal_number);
    const auto result = quorl->Wait(1s);
    display_->Signal(SIGCONT);
    ExpectEndedAsABreak(result, dir_.path(), {"cut.wav", "cut.mkv"}, "quorl: the display stopped answering");
    fs::remove(dir_.path() / "cut.wav");
    fs::remove(dir_.path() / "cut.mkv");
  }
}

}  // namespace
