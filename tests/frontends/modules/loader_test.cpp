// The program maps SDL and FFmpeg only for the runs that use them, finds its
// modules beside its own executable, and says so in one line when one is
// missing.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/child_process.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ChildSetup;
using testing_support::ProgramResult;
using testing_support::ScratchDirectory;
using testing_support::WaitUntil;

// The program, or another path to it, with no display in its environment.
ChildSetup NoDisplay(const fs::path& program = {}, const std::vector<std::string>& environment = {}) {
  ChildSetup setup;
  setup.unset_environment = {"DISPLAY", "WAYLAND_DISPLAY"};
  setup.set_environment = environment;
  setup.program = program;
  return setup;
}

std::string Maps(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Held {
  std::string maps;
  ProgramResult result;
};

// There is no font and standard output is a full pipe, so the run holds in
// writing "File not found", after the front end and the recorders have been
// set up and before the demo draws.
Held HoldAtTheFont(std::vector<std::string> arguments, ChildSetup setup) {
  ScratchDirectory dir;
  testing_support::FullPipe full;
  setup.stdout_fd = full.write_end();
  arguments.push_back("--dos-dir=.");
  ChildProcess child(arguments, dir.path(), setup);
  Held held;
  EXPECT_TRUE(WaitUntil([&] { return !child.Running() || child.Blocked(); }, 30s));
  EXPECT_TRUE(child.Running()) << "the run should hold at the font";
  held.maps = Maps(child.pid());
  child.Signal(SIGTERM);
  held.result = child.Wait();
  return held;
}

bool Mapped(const std::string& maps, const std::string& name) { return maps.find(name) != std::string::npos; }

TEST(LoaderTest, GivenRunsWithoutWindowSoundOrVideoWhenTheyHoldThenNeitherSdlNorFfmpegIsMapped) {
  const std::vector<std::vector<std::string>> runs = {
      {"--frontend=headless", "--speed=p60"},
      {"--speed=p60"},  // no display, no terminal: the default is headless
      {"--frontend=headless", "--wav=run.wav"},
      {"--frontend=headless", "--mute", "--dump=dumps"},
  };
  for (const auto& arguments : runs) {
    const Held held = HoldAtTheFont(arguments, NoDisplay());
    const std::string what = arguments.back();
    ASSERT_TRUE(Mapped(held.maps, "libstdc++")) << what << ": the maps were read";
    for (const char* library : {"libSDL2", "libavcodec", "libavformat", "quorl-sdl.so", "quorl-video.so"}) {
      EXPECT_FALSE(Mapped(held.maps, library)) << what << " maps " << library;
    }
    EXPECT_EQ(held.result.exit_code, 255) << what;
  }
}

// Started through a link in another directory, the program still finds the
// modules beside the executable itself.
TEST(LoaderTest, GivenRecordThroughALinkToTheProgramWhenItHoldsThenFfmpegIsMappedButNotSdl) {
  ScratchDirectory links;
  fs::create_symlink(QUORL_BINARY, links.path() / "quorl");
  const Held held = HoldAtTheFont({"--frontend=headless", "--record=run.mkv"}, NoDisplay(links.path() / "quorl"));
  EXPECT_TRUE(Mapped(held.maps, "quorl-video.so"));
  EXPECT_TRUE(Mapped(held.maps, "libavcodec"));
  EXPECT_FALSE(Mapped(held.maps, "libSDL2"));
  EXPECT_EQ(held.result.exit_code, 255);
}

class LoaderMissingModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = bin_.path() / "quorl";
    fs::copy_file(QUORL_BINARY, program_);
    fs::permissions(program_, fs::perms::owner_all);
    dir_.AddFont();
  }

  ProgramResult Run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
    ChildProcess child(arguments, dir_.path(), NoDisplay(program_, environment));
    return child.Wait();
  }

  ScratchDirectory bin_;
  ScratchDirectory dir_;
  fs::path program_;
};

TEST_F(LoaderMissingModuleTest, GivenNoModulesBesideTheProgramWhenAskedForVideoOrAWindowThenOneLineAndExit2) {
  struct Case {
    std::vector<std::string> arguments;
    std::string line_start;
    std::string module;
  };
  const std::vector<Case> cases = {
      {{"--frontend=headless", "--record=run.mkv"}, "quorl: cannot record video: ", "quorl-video.so"},
      {{"--frontend=window"}, "quorl: cannot open a window: ", "quorl-sdl.so"},
  };
  for (const Case& c : cases) {
    const ProgramResult result = Run(c.arguments);
    EXPECT_EQ(result.exit_code, 2) << c.line_start;
    EXPECT_EQ(result.err.rfind(c.line_start, 0), 0u) << result.err;
    EXPECT_NE(result.err.find((bin_.path() / c.module).string()), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.out, "") << "the demo never started";
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "run.mkv"));
  EXPECT_FALSE(fs::exists(dir_.path() / "run.mkv.part"));
}

// Where the window was only the default choice, the run goes on without it.
TEST_F(LoaderMissingModuleTest, GivenADisplayButNoSdlModuleWhenRunByDefaultThenItRunsHeadless) {
  const ProgramResult result = Run({"--speed=max", "--wav=run.wav"}, {"DISPLAY=:0"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("SEE YA - MERVOK"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_.path() / "run.wav"));
}

}  // namespace
