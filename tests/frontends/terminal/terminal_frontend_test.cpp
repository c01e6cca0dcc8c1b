// The terminal front end inside tmux: the picture in 24-bit half blocks on
// the alternate screen, and the normal screen given back on every way out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "support/child_process.h"
#include "support/scratch_directory.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ScratchDirectory;
using testing_support::ToolAvailable;
using testing_support::WaitUntil;

std::string Shell(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    ::pclose(pipe);
  }
  return output;
}

class TerminalFrontendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ToolAvailable("tmux")) GTEST_SKIP() << "tmux is not installed";
    dir_.AddFont();
    socket_ = (dir_.path() / "tmux.sock").string();
  }
  void TearDown() override { Tmux("kill-server 2>/dev/null"); }

  std::string Tmux(const std::string& arguments) { return Shell("tmux -S " + socket_ + " " + arguments); }

  // Starts quorl in a 100 x 40 pane; the pane stays after it exits and the
  // exit code is written to a file. The audio device is SDL's silent one
  // unless `audio` names another.
  void Start(const std::string& options, const std::string& audio = "SDL_AUDIODRIVER=dummy") {
    // The inner shell gives quorl its process id before it execs it.
    const std::string script = "cd " + dir_.path().string() + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                               audio + " sh -c 'echo \\$\\$ > pid.txt; exec " + QUORL_BINARY + " " +
                               options + " 2>err.txt'; echo \\$? > code.txt; sleep 60";
    Tmux("new-session -d -x 100 -y 40 \"" + script + "\"");
  }
  std::string Screen() { return Tmux("capture-pane -p -e"); }
  bool InAlternateScreen() { return Tmux("display-message -p '#{alternate_on}'").starts_with("1"); }
  int ExitCode() {
    const auto code = testing_support::ReadBytes(dir_.path() / "code.txt");
    return code.empty() ? -1 : std::stoi(std::string(code.begin(), code.end()));
  }
  bool Ended() { return std::filesystem::exists(dir_.path() / "code.txt") && ExitCode() >= 0; }

  ScratchDirectory dir_;
  std::string socket_;
};

TEST_F(TerminalFrontendTest, GivenTheGreetingsWhenPlayedThenHalfBlocksIn24BitColourFillTheAlternateScreen) {
  Start("--frontend=terminal --start-at=greetings --speed=max --clock=12:00:00.00 --mute");
  ASSERT_TRUE(WaitUntil([&] { return InAlternateScreen() && Screen().find("\u2580") != std::string::npos; }, 10s));
  std::this_thread::sleep_for(500ms);
  const std::string screen = Screen();
  EXPECT_NE(screen.find("38;2;"), std::string::npos);
  EXPECT_NE(screen.find("48;2;"), std::string::npos);
  // 100 x 40 cells fit the picture as 100 x 38 half-block cells.
  std::size_t rows_with_blocks = 0;
  for (std::size_t at = 0, end = 0; at < screen.size(); at = end + 1) {
    end = screen.find('\n', at);
    if (end == std::string::npos) end = screen.size();
    if (screen.substr(at, end - at).find("\u2580") != std::string::npos) ++rows_with_blocks;
  }
  EXPECT_EQ(rows_with_blocks, 38u);
  Tmux("send-keys C-c");
  ASSERT_TRUE(WaitUntil([&] { return Ended(); }, 15s));
  EXPECT_EQ(ExitCode(), 255);
  EXPECT_FALSE(InAlternateScreen());
  EXPECT_EQ(Tmux("display-message -p '#{cursor_flag}'").substr(0, 1), "1") << "cursor left hidden";
}

TEST_F(TerminalFrontendTest, GivenSigtermWhilePlayingThenTheRunEndsWith255AndTheNormalScreenIsBack) {
  Start("--frontend=terminal --start-at=walk --speed=max --mute");
  ASSERT_TRUE(WaitUntil([&] { return InAlternateScreen(); }, 10s));
  const auto pid = testing_support::ReadBytes(dir_.path() / "pid.txt");
  ASSERT_FALSE(pid.empty());
  ::kill(std::stoi(std::string(pid.begin(), pid.end())), SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return Ended(); }, 15s));
  EXPECT_EQ(ExitCode(), 255);
  EXPECT_FALSE(InAlternateScreen());
  EXPECT_EQ(Screen().find("\u2580"), std::string::npos);
}

TEST_F(TerminalFrontendTest, GivenNoSuchSoundDeviceWhenPlayingThenOneLineSaysItPlaysSilently) {
  // The sound library's own complaints would come on top of the program's.
  // The line comes with the title's jingle, the speaker's first use.
  Start("--frontend=terminal --start-at=title --speed=max", "SDL_AUDIODRIVER=alsa AUDIODEV=quorl-no-such-device");
  const auto errors_so_far = [&] {
    const auto bytes = testing_support::ReadBytes(dir_.path() / "err.txt");
    return std::string(bytes.begin(), bytes.end());
  };
  ASSERT_TRUE(WaitUntil([&] { return errors_so_far().find("playing silently") != std::string::npos; }, 10s));
  Tmux("send-keys C-c");
  ASSERT_TRUE(WaitUntil([&] { return Ended(); }, 15s));
  const std::string errors = errors_so_far();
  EXPECT_TRUE(errors.starts_with("quorl: no audio device (")) << errors;
  EXPECT_TRUE(errors.ends_with("; playing silently\n")) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

TEST_F(TerminalFrontendTest, GivenARunToTheEndThenTheFarewellIsOnTheNormalScreenInBlinkingBrightWhite) {
  // The Mandelbrot scene's palette cycle plays in real time: about 30 s.
  Start("--frontend=terminal --start-at=mandelbrot --speed=max --mute");
  ASSERT_TRUE(WaitUntil([&] { return Ended(); }, 60s));
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_FALSE(InAlternateScreen());
  const std::string screen = Screen();
  EXPECT_NE(screen.find("SEE YA - MERVOK"), std::string::npos) << screen;
  const std::size_t first_line = screen.find("THIS WAS MY FIRST DEMO");
  ASSERT_NE(first_line, std::string::npos);
  const std::string attributes = screen.substr(0, first_line);
  EXPECT_NE(attributes.find("\x1b[5m"), std::string::npos) << "not blinking";
  EXPECT_NE(attributes.find("97m"), std::string::npos) << "not bright white";
  EXPECT_EQ(screen.find("\u2580"), std::string::npos);
}

TEST_F(TerminalFrontendTest, GivenATinyTerminalWhenPlayingThenAOneLineNoticeStandsInForThePicture) {
  Start("--frontend=terminal --start-at=walk --speed=max --mute");
  ASSERT_TRUE(WaitUntil([&] { return InAlternateScreen(); }, 10s));
  Tmux("resize-window -x 15 -y 8");
  EXPECT_TRUE(WaitUntil([&] { return Screen().find("quorl: termina") != std::string::npos; }, 15s)) << Screen();
  EXPECT_EQ(Screen().find("\u2580"), std::string::npos);
  Tmux("resize-window -x 100 -y 40");
  EXPECT_TRUE(WaitUntil([&] { return Screen().find("\u2580") != std::string::npos; }, 15s));
}

}  // namespace
