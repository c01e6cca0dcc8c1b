// --version: the package's version, then what this build can do.

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/scratch_directory.h"

namespace {

using testing_support::RunProgram;
using testing_support::ScratchDirectory;

TEST(VersionTest, GivenTheBuiltProgramWhenAskedForItsVersionThenTheVersionAndWhatItCanDo) {
  ScratchDirectory dir;
  const auto result = RunProgram({"--version"}, dir.path());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  // QUORL_VERSION must be a string literal, as it is joined to its neighbours at compile time. The
  // lines added below depend on the macros this test is built with, so they must match the
  // program's.
  std::string expected = "quorl " QUORL_VERSION "\n";
#ifdef QUORL_HAVE_SDL2
  expected += "window and sound: yes\n";
#else
  expected += "window and sound: no (built without SDL2)\n";
#endif
#ifdef QUORL_HAVE_FFMPEG
  expected += "video recording: yes (.mp4: H.264 and AAC; .mkv: ZMBV and FLAC)\n";
#else
  expected += "video recording: no (built without FFmpeg)\n";
#endif
  EXPECT_EQ(result.out, expected);
}

TEST(VersionTest, GivenVersionAmongOtherArgumentsWhenRunThenOnlyTheVersionIsPrinted) {
  ScratchDirectory dir;
  // The request comes last and must still win: -L alone would keep the demo running without end.
  const auto result = RunProgram({"--frontend=headless", "-L", "--version"}, dir.path());
  EXPECT_EQ(result.exit_code, 0);
  // A backward search from position 0 can match only at the very start, making this a prefix test.
  EXPECT_EQ(result.out.rfind("quorl " QUORL_VERSION "\n", 0), 0u) << result.out;
  EXPECT_EQ(result.out.find("SEE YA"), std::string::npos);
}

}  // namespace
