// The program under bad input and interruptions: font names that match only
// ignoring case, output that cannot be written, no display, Ctrl+C and
// SIGTERM while it runs.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "support/child_process.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ChildSetup;
using testing_support::Join;
using testing_support::kFast;
using testing_support::ReadBytes;
using testing_support::RunProgram;
using testing_support::ScratchDirectory;
using testing_support::WaitUntil;

// Unpaced work costs emulated time, so every scene takes frames and a break
// is seen inside it.
const std::vector<std::string> kPaced = {"--frontend=headless", "--speed=p60", "--clock=12:00:00.00"};

void WriteFont(const fs::path& path, std::size_t bytes) {
  const std::vector<unsigned char> font = ReadBytes(QUORL_FONT);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(font.data()), static_cast<std::streamsize>(std::min(bytes, font.size())));
}

std::vector<std::string> Entries(const fs::path& directory) {
  std::vector<std::string> names;
  if (!fs::exists(directory)) return names;  // a dump directory is made with the first dump
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The search asks for "BIOSTEXT.DAT", the load opens "biostext.dat". Both
// pick, among the entries equal to the name ignoring case, the one whose
// bytes sort first, so they always pick the same file.
TEST(RobustnessTest, GivenFontNamesDifferingOnlyInCaseWhenRunThenByteOrderPicksOneFileForBoth) {
  struct Entry {
    std::string name;
    std::size_t bytes;  // 0: a directory
  };
  struct Case {
    std::string what;
    std::vector<Entry> entries;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {"only a mixed-case name", {{"BiosText.Dat", 3776}}, 0},
      {"the load's own spelling is short, but sorts second", {{"BIOSTEXT.DAT", 3776}, {"biostext.dat", 100}}, 0},
      {"the search's own spelling is short and sorts first", {{"BIOSTEXT.DAT", 100}, {"biostext.dat", 3776}}, 100},
      {"neither spelling: the first in byte order is short", {{"BiosText.Dat", 100}, {"bIOSTEXT.DAT", 3776}}, 100},
      {"neither spelling: the first in byte order is whole", {{"BiosText.Dat", 3776}, {"bIOSTEXT.DAT", 100}}, 0},
      {"the first in byte order is a directory", {{"BIOSTEXT.DAT", 0}, {"biostext.dat", 3776}}, 5},
  };
  for (const Case& c : cases) {
    ScratchDirectory dir;
    for (const Entry& e : c.entries) {
      if (e.bytes == 0) fs::create_directory(dir.path() / e.name);
      else WriteFont(dir.path() / e.name, e.bytes);
    }
    const auto result = RunProgram(kFast, dir.path());
    EXPECT_EQ(result.exit_code, c.exit_code) << c.what << ": " << result.out << result.err;
    if (c.exit_code == 0) {
      EXPECT_NE(result.out.find("SEE YA - MERVOK"), std::string::npos) << c.what;
    }
  }
}

TEST(RobustnessTest, GivenStandardOutputPipeClosedWhenConsoleWritesThenReportOnStderrNotASilentDeath) {
  struct Case {
    std::string what;
    std::vector<std::string> arguments;
    bool font;
  };
  const std::vector<Case> cases = {
      {"help", {"-?"}, false},
      {"File not found", {"--dos-dir=."}, false},
      {"farewell", {}, true},
  };
  for (const Case& c : cases) {
    ScratchDirectory dir;
    if (c.font) dir.AddFont();
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    ChildSetup setup;
    setup.stdout_fd = ends[1];
    ChildProcess child(Join(kFast, c.arguments), dir.path(), setup);
    ::close(ends[1]);
    const auto result = child.Wait();
    EXPECT_EQ(result.exit_code, 101) << c.what << " (141 is death by SIGPIPE)";
    EXPECT_EQ(result.err.rfind("Runtime error 101 at ", 0), 0u) << c.what << ": " << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << c.what << ": " << result.err;
  }
}

TEST(RobustnessTest, GivenOutputPathThatCannotBeWrittenWhenRunThenExitTwoBeforeTheDemoAndNothingCreated) {
  // No font: a run that got past the checks would end with "File not found".
  // The DOS directory is named, so that the font beside the program is not used.
  for (const std::string option :
       {"--dump=missing/dumps", "--dump=file/dumps", "--dump=/proc/quorl-dumps", "--record=missing/run.mp4",
        "--record=file/run.mp4", "--wav=missing/run.wav", "--wav=file/run.wav"}) {
    ScratchDirectory dir;
    std::ofstream(dir.path() / "file") << "x";
    const auto result = RunProgram(Join(kFast, {"--dos-dir=.", option}), dir.path());
    EXPECT_EQ(result.exit_code, 2) << option << ": " << result.out << result.err;
    EXPECT_EQ(result.out, "") << option;
    ASSERT_FALSE(result.err.empty()) << option;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << option << ": " << result.err;
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"file"}) << option;
    EXPECT_FALSE(fs::exists("/proc/quorl-dumps"));
  }
}

TEST(RobustnessTest, GivenNoDisplayWhenRunWithoutFrontendChoiceThenPlaysHeadlessNotInAWindow) {
  ScratchDirectory dir;
  dir.AddFont();
  ChildSetup setup;
  setup.unset_environment = {"DISPLAY", "WAYLAND_DISPLAY"};
  ChildProcess child({"--speed=max", "--dump=d"}, dir.path(), setup);
  const auto result = child.Wait();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find("SEE YA - MERVOK"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir.path() / "d" / "1-mandelbrot.png"));
}

// A run that came to headless by itself says so in one line and how to
// watch it; one that asked for headless, or writes what it plays, does not.
TEST(RobustnessTest, GivenNoDisplayAndAPipeWhenItPlaysHeadlessByDefaultThenOneLineSaysHowToWatch) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string notice;  // "": no line at all
  };
  const std::vector<std::string> by_default = {"--speed=max", "--clock=12:00:00.00"};
  const std::vector<Case> cases = {
      {by_default, {}, "there is no display and standard output is not a terminal"},
      {Join(by_default, {"-L", "--passes=2"}), {}, "there is no display"},
      {by_default, {"DISPLAY=:4242"}, "the window cannot open"},
      {Join(by_default, {"--frontend=headless"}), {}, ""},
      {Join(by_default, {"--dump=d"}), {}, ""},
      {Join(by_default, {"--wav=a.wav"}), {}, ""},
      {Join(by_default, {"-?"}), {}, ""},
      {Join(by_default, {"--dos-dir=empty"}), {}, ""},  // File not found, and the line on it
  };
  for (const Case& c : cases) {
    ScratchDirectory dir;
    dir.AddFont();
    fs::create_directory(dir.path() / "empty");
    ChildSetup setup;
    setup.unset_environment = {"DISPLAY", "WAYLAND_DISPLAY"};
    setup.set_environment = c.environment;
    const auto result = RunProgram(c.arguments, dir.path(), setup);
    const std::string what = c.arguments.back() + (c.environment.empty() ? "" : " " + c.environment[0]);
    EXPECT_TRUE(result.exit_code == 0 || result.exit_code == 1) << what << ": " << result.err;
    if (c.notice.empty()) {
      EXPECT_EQ(result.err.find("headless"), std::string::npos) << what << ": " << result.err;
      continue;
    }
    EXPECT_NE(result.out.find("SEE YA - MERVOK"), std::string::npos) << what;
    EXPECT_EQ(result.err.rfind("quorl: playing headless", 0), 0u) << what << ": " << result.err;
    EXPECT_NE(result.err.find(c.notice), std::string::npos) << what << ": " << result.err;
    EXPECT_NE(result.err.find("with a display"), std::string::npos) << what << ": " << result.err;
    EXPECT_NE(result.err.find("--frontend=terminal"), std::string::npos) << what << ": " << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << what << ": " << result.err;
  }
}

TEST(RobustnessTest, GivenTooSmallOrExactHeapWhenRunThenOnlyTheTooSmallOneFaultsAtTheBackBuffer) {
  for (const auto& [heap, exit_code] : std::vector<std::pair<std::string, int>>{{"0", 203}, {"64000", 0}}) {
    ScratchDirectory dir;
    dir.AddFont();
    const auto result = RunProgram(Join(kFast, {"--heap=" + heap, "--dump=d"}), dir.path());
    EXPECT_EQ(result.exit_code, exit_code) << heap << ": " << result.out;
    EXPECT_TRUE(fs::exists(dir.path() / "d" / "1-folks.vga")) << heap;
    EXPECT_EQ(fs::exists(dir.path() / "d" / "1-mandelbrot.vga"), exit_code == 0) << heap;
  }
}

// A run ended by a break: exit 255, no farewell, no dump left half-written.
void ExpectBrokenRun(const testing_support::ProgramResult& result, const fs::path& dumps, const std::string& what) {
  EXPECT_EQ(result.exit_code, 255) << what << ": " << result.out << result.err;
  EXPECT_EQ(result.out, "") << what << ": no farewell after a break";
  EXPECT_EQ(result.err, "") << what;
  for (const auto& name : Entries(dumps)) {
    EXPECT_EQ(name.find(".part"), std::string::npos) << what << ": " << name;
    if (name.ends_with(".dac")) {
      EXPECT_EQ(fs::file_size(dumps / name), 768u) << what << ": " << name;
    }
  }
}

// Standard output is a full pipe and there is no font: the run blocks in
// writing "File not found", before graphics mode and the first picture,
// until the signal.
TEST(RobustnessTest, GivenAConsoleWriteBlockedBeforeTheFirstPictureWhenSignalledThenExit255) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    ScratchDirectory dir;
    testing_support::FullPipe full;
    ChildSetup setup;
    setup.stdout_fd = full.write_end();
    ChildProcess child(Join(kPaced, {"--dos-dir=.", "--dump=d"}), dir.path(), setup);
    ASSERT_TRUE(WaitUntil([&] { return !child.Running() || child.Blocked(); }, 30s));
    ASSERT_TRUE(child.Running()) << "the write should block";
    child.Signal(signal_number);
    const auto result = child.Wait();
    EXPECT_EQ(result.exit_code, 255) << strsignal(signal_number) << ": " << result.err;
    EXPECT_EQ(result.err, "") << strsignal(signal_number);
    EXPECT_FALSE(fs::exists(dir.path() / "d")) << "the font never loaded, so no dump was made";
  }
}

// Whatever stands at the name a dump's temporary file would take is never
// opened: the dump takes a temporary name of its own, nothing waits for a
// FIFO's reader, and a break later in the run is taken as usual.
TEST(RobustnessTest, GivenSomethingOtherThanAFileAtADumpsTemporaryNameThenNothingBlocksAndItIsLeftAlone) {
  struct Obstacle {
    std::string what;
    std::function<void(const fs::path&)> make;
    std::function<bool(const fs::path&)> still_there;
  };
  const std::vector<Obstacle> obstacles = {
      {"a FIFO", [](const fs::path& at) { ::mkfifo(at.c_str(), 0644); },
       [](const fs::path& at) { return fs::is_fifo(fs::symlink_status(at)); }},
      {"a directory", [](const fs::path& at) { fs::create_directory(at); },
       [](const fs::path& at) { return fs::is_directory(fs::symlink_status(at)); }},
      {"a dangling link", [](const fs::path& at) { fs::create_symlink("nowhere", at); },
       [](const fs::path& at) { return fs::is_symlink(fs::symlink_status(at)) && !fs::exists(at); }},
      {"a link to a FIFO",
       [](const fs::path& at) {
         ::mkfifo((at.parent_path().parent_path() / "fifo").c_str(), 0644);
         fs::create_symlink("../fifo", at);
       },
       [](const fs::path& at) { return fs::is_symlink(fs::symlink_status(at)) && fs::is_fifo(at); }},
  };
  // The one pass to its end, then a looping run broken into after the
  // second pass's dump passed the obstacle.
  for (const Obstacle& obstacle : obstacles) {
    for (const bool looping : {false, true}) {
      const std::string what = obstacle.what + (looping ? ", broken into" : "");
      ScratchDirectory dir;
      dir.AddFont();
      fs::create_directory(dir.path() / "d");
      const std::string pass = looping ? "2" : "1";
      const fs::path at = dir.path() / "d" / (pass + "-title.vga.part");
      obstacle.make(at);
      ChildProcess child(Join(kFast, looping ? std::vector<std::string>{"--dump=d", "-L"}
                                              : std::vector<std::string>{"--dump=d"}),
                         dir.path());
      if (looping) {
        ASSERT_TRUE(WaitUntil([&] { return !child.Running() || fs::exists(dir.path() / "d" / "2-walk.vga"); }, 30s));
        child.Signal(SIGTERM);
      }
      const auto result = child.Wait(30s);
      EXPECT_EQ(result.exit_code, looping ? 255 : 0) << what << ": " << result.err;
      EXPECT_EQ(fs::file_size(dir.path() / "d" / (pass + "-title.vga")), 64000u) << what;
      EXPECT_TRUE(obstacle.still_there(at)) << what;
      for (const auto& name : Entries(dir.path() / "d")) {
        if (name != at.filename()) {
          EXPECT_EQ(name.find(".part"), std::string::npos) << what << ": " << name;
        }
      }
    }
  }
}

TEST(RobustnessTest, GivenLoopingRunWhenSignalledInItsSecondPassThenExit255WithoutFarewell) {
  ScratchDirectory dir;
  dir.AddFont();
  ChildProcess child(Join(kPaced, {"--dump=d", "-L"}), dir.path());
  ASSERT_TRUE(WaitUntil([&] { return !child.Running() || fs::exists(dir.path() / "d" / "2-title.png"); }, 300s));
  child.Signal(SIGTERM);
  const auto result = child.Wait();
  ExpectBrokenRun(result, dir.path() / "d", "looping");
  EXPECT_TRUE(fs::exists(dir.path() / "d" / "1-mandelbrot.png"));
}

}  // namespace
