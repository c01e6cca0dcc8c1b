// The Mandelbrot scene's worker threads under host limits that keep them
// from starting: the rows are computed on the demo thread, and the pictures
// and the emulated instants are those of an unlimited run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramResult;
using testing_support::ReadBytes;

// Unpaced work costs emulated time, so the scan's instants show in the WAV's
// length and in the second pass, whose seeding reads the emulated clock.
const std::vector<std::string> kRun = {"--frontend=headless", "--speed=p60", "--clock=12:00:00.00", "-L",
                                       "--passes=2",          "--dump=dumps", "--wav=speaker.wav"};

// The dumps and the WAV, by name.
std::map<std::string, std::vector<unsigned char>> Outputs(const fs::path& dir) {
  std::map<std::string, std::vector<unsigned char>> files{{"speaker.wav", ReadBytes(dir / "speaker.wav")}};
  for (const auto& entry : fs::directory_iterator(dir / "dumps")) {
    files[entry.path().filename().string()] = ReadBytes(entry.path());
  }
  return files;
}

// Runs `command` through prlimit with `limits`; the limit on processes binds
// only a user other than root, so root runs it as nobody.
ProgramResult RunLimited(const std::vector<std::string>& limits, const std::vector<std::string>& command,
                         const fs::path& cwd) {
  std::vector<std::string> arguments;
  testing_support::ChildSetup setup;
  setup.program = "prlimit";
  setup.set_environment = {"LC_ALL=C"};
#ifdef __SANITIZE_ADDRESS__
  // The leak check at exit starts a thread of its own, which the limit on
  // processes refuses: the run itself is what is under test.
  const char* asan = std::getenv("ASAN_OPTIONS");
  setup.set_environment.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":detect_leaks=0");
#endif
  if (::geteuid() == 0) {
    setup.program = "setpriv";
    arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", "prlimit"};
  }
  arguments.insert(arguments.end(), limits.begin(), limits.end());
  arguments.insert(arguments.end(), command.begin(), command.end());
  return testing_support::RunProgram(arguments, cwd, setup);
}

TEST(MandelbrotRowsTest, GivenLimitsThatKeepWorkerThreadsFromStartingWhenRunThenTheSameDumpsAndNoAbort) {
  if (!testing_support::ToolAvailable("prlimit") || !testing_support::ToolAvailable("setpriv")) {
    GTEST_SKIP() << "prlimit or setpriv is not installed";
  }
  testing_support::ScratchDirectory reference;
  reference.AddFont();
  const ProgramResult unlimited = testing_support::RunProgram(kRun, reference.path());
  ASSERT_EQ(unlimited.exit_code, 0) << unlimited.err;
  const auto expected = Outputs(reference.path());

  struct Case {
    std::string what;
    std::vector<std::string> limits;
    bool stops_processes;
  };
  std::vector<Case> cases = {{"ulimit -u 1", {"--nproc=1"}, true}};
#ifndef __SANITIZE_ADDRESS__
  // Sixteen workers of the default stack size would take 128 MiB; the
  // program itself needs under 8 MiB, small workers about 4 MiB more. The
  // sanitizer reserves terabytes of shadow memory and cannot run under it.
  cases.push_back({"ulimit -v 20 MiB", {"--as=" + std::to_string(20 << 20)}, false});
#endif
  for (const Case& c : cases) {
    testing_support::ScratchDirectory dir;
    dir.AddFont();
    fs::permissions(dir.path(), fs::perms::all);
    // The limit must bind: a shell under it cannot start a process.
    if (c.stops_processes && RunLimited(c.limits, {"sh", "-c", "true & wait"}, dir.path()).exit_code == 0) {
      GTEST_SKIP() << "the process limit does not bind here";
    }
    std::vector<std::string> command = {QUORL_BINARY};
    command.insert(command.end(), kRun.begin(), kRun.end());
    const ProgramResult limited = RunLimited(c.limits, command, dir.path());
    ASSERT_EQ(limited.exit_code, 0) << c.what << ": " << limited.err;
    EXPECT_EQ(limited.out, unlimited.out) << c.what;
    const auto outputs = Outputs(dir.path());
    ASSERT_EQ(outputs.size(), expected.size()) << c.what;
    for (const auto& [name, bytes] : expected) {
      const auto found = outputs.find(name);
      EXPECT_TRUE(found != outputs.end() && found->second == bytes) << c.what << ": " << name;
    }
  }
}

}  // namespace
