// --start-at runs ahead without showing anything, then plays: the state at
// the start point must be the state a full run reaches there.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/scratch_directory.h"

namespace {

using testing_support::ReadBytes;
using testing_support::RunProgram;
using testing_support::ScratchDirectory;

// One full run leaves reference dumps in "full"; each later run starts at one point, dumps into a
// directory named after it, and is compared byte for byte.
TEST(StartAtTest, GivenAFixedClockWhenStartingAtEachPointThenItsDumpsEqualThoseOfAFullRun) {
  ScratchDirectory dir;
  dir.AddFont();
  // The random generator is seeded from the DOS clock, so without one fixed time the runs would
  // draw different pictures.
  const std::vector<std::string> common = {"--frontend=headless", "--speed=max", "--clock=07:08:09.10"};
  std::vector<std::string> full = common;
  full.push_back("--dump=full");
  ASSERT_EQ(RunProgram(full, dir.path()).exit_code, 0);

  struct Case {
    std::string start;
    std::vector<std::string> points;  // the dumps taken from the start point on
  };
  // Each list opens with the scene before the start point, whose dump shows the state handed over:
  // "walk" first compares full/1-greetings.vga with walk/1-greetings.vga.
  const std::vector<Case> cases = {
      {"greetings", {"title", "greetings", "walk", "thatsall", "folks", "mandelbrot"}},
      {"walk", {"greetings", "walk", "thatsall", "folks", "mandelbrot"}},
      {"mandelbrot", {"folks", "mandelbrot"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = common;
    arguments.push_back("--start-at=" + c.start);
    arguments.push_back("--dump=" + c.start);
    const auto result = RunProgram(arguments, dir.path());
    ASSERT_EQ(result.exit_code, 0) << c.start << ": " << result.err;
    for (const std::string& point : c.points) {
      for (const char* kind : {".vga", ".dac"}) {
        const std::string name = "1-" + point + kind;
        const auto expected = ReadBytes(dir.path() / "full" / name);
        // Two empty reads would compare equal, so the reference must hold bytes before a match
        // proves anything.
        ASSERT_FALSE(expected.empty()) << name;
        EXPECT_EQ(ReadBytes(dir.path() / c.start / name), expected) << "--start-at=" << c.start << ", " << name;
      }
    }
  }
}

}  // namespace
