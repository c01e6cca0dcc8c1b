// The terminal front end inside tmux: the picture in 24-bit half blocks on
// the alternate screen, the normal screen given back on every way out, Esc,
// Ctrl+Z and fg, Ctrl+S; and the terminals it refuses.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// The state letter of /proc/PID/stat: T for a stopped process.
char StateOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), {});
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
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
  // Standard error goes to err.txt unless `errors` sends it elsewhere ("":
  // to the terminal, as a user's shell leaves it).
  void Start(const std::string& options, const std::string& audio = "SDL_AUDIODRIVER=dummy",
             const std::string& errors = "2>err.txt") {
    // The inner shell gives quorl its process id before it execs it.
    const std::string script = "cd " + dir_.path().string() + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                               audio + " sh -c 'echo \\$\\$ > pid.txt; exec " + QUORL_BINARY + " " +
                               options + " " + errors + "'; echo \\$? > code.txt; sleep 60";
    Tmux("new-session -d -x 100 -y 40 \"" + script + "\"");
  }
  // An interactive shell with job control in the pane, where the test
  // types the command line as a user would; its history stays in the
  // scratch directory.
  void StartShell() {
    Tmux("new-session -d -x 100 -y 40 \"cd " + dir_.path().string() + " && env -u DISPLAY -u WAYLAND_DISPLAY HISTFILE=" +
         (dir_.path() / "history").string() + " bash --norc --noprofile -i\"");
    ASSERT_TRUE(WaitUntil([&] { return Screen().find("$") != std::string::npos ||
                                       Screen().find("#") != std::string::npos; }, 10s));
  }
  void Type(const std::string& line) {
    Tmux("send-keys -l '" + line + "'");
    Tmux("send-keys Enter");
  }
  // The program that the pane's shell started.
  pid_t ShellChild() {
    const std::string shell = Tmux("display-message -p '#{pane_pid}'");
    std::ifstream children("/proc/" + std::to_string(std::stoi(shell)) + "/task/" + std::to_string(std::stoi(shell)) +
                           "/children");
    pid_t child = -1;
    children >> child;
    return child;
  }
  pid_t Pid() {
    const auto pid = testing_support::ReadBytes(dir_.path() / "pid.txt");
    return pid.empty() ? -1 : std::stoi(std::string(pid.begin(), pid.end()));
  }
  bool ShowsPicture() { return InAlternateScreen() && Screen().find("\u2580") != std::string::npos; }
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
  ASSERT_GT(Pid(), 0);
  ::kill(Pid(), SIGTERM);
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

TEST_F(TerminalFrontendTest, GivenNoSoundDeviceAndErrorsOnTheTerminalWhenPlayingThenTheLineWaitsForTheNormalScreen) {
  // Written while the picture is up, the line would land on the alternate
  // screen under the picture and go with it.
  Start("--frontend=terminal --start-at=title --speed=max", "SDL_AUDIODRIVER=alsa AUDIODEV=quorl-no-such-device", "");
  ASSERT_TRUE(WaitUntil([&] { return ShowsPicture(); }, 10s));
  // The jingle, the speaker's first use, takes the title's first 2.3 s.
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(Screen().find("no audio device"), std::string::npos) << "the line was written over the picture";
  Tmux("send-keys C-c");
  ASSERT_TRUE(WaitUntil([&] { return Ended(); }, 15s));
  EXPECT_EQ(ExitCode(), 255);
  EXPECT_FALSE(InAlternateScreen());
  const std::string screen = Screen();
  // The pane is narrower than the line, which wraps.
  const std::size_t line = screen.find("quorl: no audio device (");
  ASSERT_NE(line, std::string::npos) << screen;
  EXPECT_EQ(screen.find("no audio device", line + std::strlen("quorl: no audio device (")), std::string::npos)
      << screen;
}

TEST_F(TerminalFrontendTest, GivenARecordingAndErrorsOnTheTerminalWhenCtrlCThenWhatTheFileHoldsIsOnTheNormalScreen) {
  Start("--frontend=terminal --start-at=walk --speed=max --mute --wav=cut.wav", "SDL_AUDIODRIVER=dummy", "");
  ASSERT_TRUE(WaitUntil([&] { return ShowsPicture(); }, 10s));
  Tmux("send-keys C-c");
  ASSERT_TRUE(WaitUntil([&] { return Ended(); }, 15s));
  EXPECT_EQ(ExitCode(), 255);
  EXPECT_FALSE(InAlternateScreen());
  EXPECT_NE(Screen().find("run cut short: cut.wav holds the first"), std::string::npos) << Screen();
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "cut.wav"));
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

// The Mandelbrot scene turns the palette at every frame, so pictures go out
// as fast as they may and many frames' are dropped: a resize that lands on
// such a frame must bring the notice all the same (under load, the same
// happens to a frame that is late).
TEST_F(TerminalFrontendTest, GivenATinyTerminalWhenPlayingThenAOneLineNoticeStandsInForThePicture) {
  Start("--frontend=terminal --start-at=mandelbrot --speed=max --mute");
  ASSERT_TRUE(WaitUntil([&] { return ShowsPicture(); }, 10s));
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Tmux("resize-window -x 15 -y 8");
    ASSERT_TRUE(WaitUntil([&] { return Screen().find("quorl: termina") != std::string::npos; }, 15s)) << Screen();
    EXPECT_EQ(Screen().find("\u2580"), std::string::npos);
    Tmux("resize-window -x 100 -y 40");
    ASSERT_TRUE(WaitUntil([&] { return Screen().find("\u2580") != std::string::npos; }, 15s));
  }
  EXPECT_FALSE(Ended());
}

TEST_F(TerminalFrontendTest, GivenKeySequencesAndThenALoneEscWhenPlayingThenOnlyTheEscEndsTheRunWith255) {
  Start("--frontend=terminal --start-at=walk --speed=max --mute");
  ASSERT_TRUE(WaitUntil([&] { return ShowsPicture(); }, 10s));
  // Arrows, a function key and Alt+x all begin with the Esc key's byte.
  Tmux("send-keys Up Down F1 M-x");
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(Ended());
  Tmux("send-keys Escape");
  ASSERT_TRUE(WaitUntil([&] { return Ended(); }, 5s));
  EXPECT_EQ(ExitCode(), 255);
  EXPECT_FALSE(InAlternateScreen());
}

// The player's keys in the terminal: Space pauses with the timeline on the
// last rows and the picture standing still, -> seeks 5 s on, ? shows the
// key help, s saves the picture, q ends the run.
TEST_F(TerminalFrontendTest, GivenThePlayersKeysWhenPlayingThenThePauseTheSeekTheHelpAndTheScreenshotShow) {
  Start("--frontend=terminal --seek=greetings --clock=12:34:56.78", "SDL_AUDIODRIVER=dummy QUORL_REPORT_PLAYER=1");
  ASSERT_TRUE(WaitUntil([&] { return ShowsPicture(); }, 10s));
  std::this_thread::sleep_for(500ms);
  Tmux("send-keys Space");
  ASSERT_TRUE(WaitUntil([&] { return Screen().find("PAUSED  GREETINGS") != std::string::npos; }, 5s)) << Screen();
  std::this_thread::sleep_for(300ms);
  const std::string paused = Screen();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(Screen(), paused) << "the picture or the clock moved while paused";
  const std::string text = Tmux("capture-pane -p");
  const std::size_t at = text.find(" / 4:11");
  ASSERT_NE(at, std::string::npos) << text;
  const std::string shown = text.substr(text.rfind(' ', at - 1) + 1, at - text.rfind(' ', at - 1) - 1);
  const int seconds = std::stoi(shown.substr(0, shown.find(':'))) * 60 + std::stoi(shown.substr(shown.find(':') + 1));

  Tmux("send-keys Right");
  char later[32];
  std::snprintf(later, sizeof later, "%d:%02d / 4:11", (seconds + 5) / 60, (seconds + 5) % 60);
  EXPECT_TRUE(WaitUntil([&] { return Tmux("capture-pane -p").find(later) != std::string::npos; }, 5s))
      << "not " << later << ":\n" << Tmux("capture-pane -p");
  Tmux("send-keys '?'");
  EXPECT_TRUE(WaitUntil([&] { return Screen().find("PAUSE / PLAY") != std::string::npos; }, 5s));
  Tmux("send-keys '?'");
  EXPECT_TRUE(WaitUntil([&] { return Screen().find("PAUSE / PLAY") == std::string::npos; }, 5s)) << "the help stayed";
  Tmux("send-keys s");
  Tmux("send-keys q");
  ASSERT_TRUE(WaitUntil([&] { return Ended(); }, 5s));
  EXPECT_EQ(ExitCode(), 255);
  EXPECT_FALSE(InAlternateScreen());
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "quorl-0001.png"));
  const auto err = testing_support::ReadBytes(dir_.path() / "err.txt");
  const std::string lines(err.begin(), err.end());
  EXPECT_NE(lines.find("paused at tick"), std::string::npos) << lines;
  EXPECT_NE(lines.find("saved quorl-0001.png"), std::string::npos) << lines;
}

// The emulated clock stands still while stopped: "THATS ALL" follows the
// walk after the interlude's 10 s hold plus the time spent stopped.
TEST_F(TerminalFrontendTest, GivenCtrlZThenTheTerminalIsGivenBackAndAfterFgThePictureAndItsClockGoOnWhereTheyWere) {
  using Clock = std::chrono::steady_clock;
  StartShell();
  Type(std::string(QUORL_BINARY) + " --frontend=terminal --start-at=walk --speed=max --mute 2>err.txt");
  ASSERT_TRUE(WaitUntil([&] { return ShowsPicture(); }, 10s));
  const auto pictured = Clock::now();
  std::this_thread::sleep_for(1s);
  const std::string walk = Screen();
  const pid_t pid = ShellChild();
  ASSERT_GT(pid, 0);

  Tmux("send-keys C-z");
  const auto stopped = Clock::now();
  ASSERT_TRUE(WaitUntil([&] { return !InAlternateScreen(); }, 5s)) << "the terminal was not given back";
  EXPECT_EQ(Tmux("display-message -p '#{cursor_flag}'").substr(0, 1), "1") << "cursor left hidden";
  ASSERT_TRUE(WaitUntil([&] { return StateOf(pid) == 'T'; }, 5s)) << "not stopped";
  std::this_thread::sleep_for(3s);

  Type("fg");
  const auto continued = Clock::now();
  ASSERT_TRUE(WaitUntil([&] { return ShowsPicture(); }, 5s)) << "no picture after fg";
  EXPECT_TRUE(WaitUntil([&] { return Screen() == walk; }, 5s)) << "the picture was not drawn again whole";
  ASSERT_TRUE(WaitUntil([&] { return Screen() != walk; }, 20s)) << "THATS ALL never came";
  const auto words = Clock::now();
  const auto expected = pictured + 10s + (continued - stopped);
  EXPECT_LT(std::chrono::abs(words - expected), 1s)
      << "THATS ALL came " << std::chrono::duration<double>(words - pictured).count() << " s after the picture, "
      << std::chrono::duration<double>(continued - stopped).count() << " s of it stopped";

  Tmux("send-keys Escape");
  ASSERT_TRUE(WaitUntil([&] { return !InAlternateScreen(); }, 5s));
  Type("echo $? > code.txt");
  ASSERT_TRUE(WaitUntil([&] { return Ended(); }, 5s));
  EXPECT_EQ(ExitCode(), 255);
}

// A write to a terminal whose output is paused blocks; the picture's do
// not, and the restore waits only briefly before resuming the output.
TEST_F(TerminalFrontendTest, GivenOutputPausedWithCtrlSWhenSigtermArrivesThenTheRunEndsWithinASecondAndTheScreenIsBack) {
  Start("--frontend=terminal --start-at=greetings --mute");
  ASSERT_TRUE(WaitUntil([&] { return ShowsPicture(); }, 10s));
  Tmux("send-keys C-s");
  // The greetings change every frame: the terminal's queue fills up.
  std::this_thread::sleep_for(1s);
  ASSERT_GT(Pid(), 0);
  ASSERT_FALSE(Ended());
  ::kill(Pid(), SIGTERM);
  EXPECT_TRUE(WaitUntil([&] { return Ended(); }, 1s)) << "still running a second after SIGTERM";
  ASSERT_TRUE(WaitUntil([&] { return Ended(); }, 10s));
  EXPECT_EQ(ExitCode(), 255);
  EXPECT_FALSE(InAlternateScreen());
  EXPECT_EQ(Tmux("display-message -p '#{cursor_flag}'").substr(0, 1), "1") << "cursor left hidden";
}

// No tmux here: the program's own pseudo-terminal with TERM unset or dumb.
TEST(TerminalChoiceTest, GivenTermUnsetOrDumbThenTheTerminalFrontEndRefusesAndTheDefaultPlaysHeadless) {
  struct Case {
    std::vector<std::string> environment;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {{}, "quorl: the terminal front end needs TERM to name the terminal, and it is not set\n"},
      {{"TERM=dumb"}, "quorl: the terminal front end cannot draw on a dumb terminal (TERM=dumb)\n"},
  };
  for (const Case& c : cases) {
    ScratchDirectory dir;
    dir.AddFont();
    testing_support::ChildSetup setup;
    setup.stdout_on_pty = true;
    setup.set_environment = c.environment;
    setup.unset_environment = {"DISPLAY", "WAYLAND_DISPLAY", "TERM"};
    const auto refused = testing_support::RunProgram({"--frontend=terminal", "--speed=max"}, dir.path(), setup);
    EXPECT_EQ(refused.exit_code, 2) << c.refusal;
    EXPECT_EQ(refused.err, c.refusal);
    // Headless: the whole Mandelbrot scene at once, then the farewell.
    testing_support::ChildProcess child({"--speed=max", "--start-at=mandelbrot"}, dir.path(), setup);
    const auto chosen = child.Wait(20s);
    EXPECT_EQ(chosen.exit_code, 0) << c.refusal << chosen.err;
    EXPECT_LT(chosen.wall_s, 10.0) << c.refusal << ": played in real time";
    EXPECT_NE(chosen.pty_tail.find("SEE YA - MERVOK"), std::string::npos) << c.refusal;
    EXPECT_EQ(chosen.pty_tail.find("\x1b[?1049h"), std::string::npos) << c.refusal << ": the alternate screen";
  }
}

}  // namespace
