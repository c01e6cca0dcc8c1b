/*
 * Exercises the DOS layer against real files in a scratch directory: command tail parsing, the
 * clock, and finding, opening and reading files. Calls return DOS error codes, with 0 for success,
 * and names are matched without regard to case.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/dos.h"
#include "support/scratch_directory.h"

namespace {

using platform::Dos;
using platform::TimeOfDay;

// A DOS whose current directory is a scratch directory of its own.
class DosTest : public ::testing::Test {
 protected:
  void SetUp() override { dos.current_directory = directory.string(); }
  void Make(const std::string& name, const std::string& content) {
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the test goes on.
    std::ofstream(directory / name, std::ios::binary) << content;
  }

  testing_support::ScratchDirectory scratch;
  // Initialised from scratch, so it must stay declared after it.
  std::filesystem::path directory = scratch.path();
  Dos dos;
};

TEST_F(DosTest, GivenCommandTailsWhenArgumentOneTakenThenLeadingRunAboveBlank) {
  struct Case {
    std::string tail;
    std::string argument;
  };
  // Bytes up to and including the blank separate arguments. The escape \x01 ends before x, which
  // is no hex digit, so that tail is a tab, "-L", byte 1 and "x", and byte 1 ends the argument.
  const Case cases[] = {
      {"", ""},         {" -L", "-L"},       {"  -? -L", "-?"},   {" -L -?", "-L"},
      {"\t-L\x01x", "-L"}, {" /?", "/?"},   {"   ", ""},          {" -LOOP", "-LOOP"},
  };
  for (const Case& c : cases) {
    Dos fresh;
    fresh.command_tail = c.tail;
    EXPECT_EQ(fresh.ParamStr1(), c.argument) << "tail '" << c.tail << "'";
  }
}

TEST_F(DosTest, GivenFixedClockWhenReadLaterThenEmulatedTimeAddedAndMidnightWraps) {
  dos.fixed_clock = TimeOfDay{23, 59, 59, 90};
  const TimeOfDay first = dos.ReadTimeOfDay(5 * platform::kTicksPerSecond);
  EXPECT_EQ(platform::HundredthsOfDay(first), platform::HundredthsOfDay(TimeOfDay{23, 59, 59, 90}));
  // The first reading returns the fixed time whatever the tick count, and later ones add the ticks
  // since then: 59.90 s plus 0.25 s is 60.15 s, hence 00:00:00.15.
  const TimeOfDay later = dos.ReadTimeOfDay(5 * platform::kTicksPerSecond + 250 * platform::kTicksPerMs);
  EXPECT_EQ(later.hour, 0);
  EXPECT_EQ(later.minute, 0);
  EXPECT_EQ(later.second, 0);
  EXPECT_EQ(later.hundredths, 15);
}

TEST_F(DosTest, GivenNameInOtherCaseWhenSearchedAndOpenedThenFound) {
  Make("BiosText.Dat", "abc");
  EXPECT_EQ(dos.FindFirst("BIOSTEXT.DAT"), 0);
  ASSERT_EQ(dos.Open("biostext.dat"), 0);
  std::uint8_t buffer[8] = {};
  std::uint32_t got = 0;
  EXPECT_EQ(dos.Read(buffer, 8, got), 0);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(dos.Close(), 0);
}

TEST_F(DosTest, GivenNamesDifferingInCaseWhenResolvedThenByteOrderWinsWhateverTheSpelling) {
  Make("biostext.dat", "1");
  Make("BIOSTEXT.dat", "2");
  for (const char* asked : {"BIOSTEXT.DAT", "biostext.dat"}) {
    EXPECT_EQ(std::filesystem::path(*dos.Resolve(asked)).filename(), "BIOSTEXT.dat") << asked;
  }
  // Upper case letters have lower byte values, so "BIOSTEXT.DAT" now sorts before "BIOSTEXT.dat"
  // and takes over for both spellings.
  Make("BIOSTEXT.DAT", "3");
  for (const char* asked : {"BIOSTEXT.DAT", "biostext.dat"}) {
    EXPECT_EQ(std::filesystem::path(*dos.Resolve(asked)).filename(), "BIOSTEXT.DAT") << asked;
  }
}

TEST_F(DosTest, GivenEntriesThatAreNotReadableFilesWhenOpenedThenDosErrors) {
  // Finding needs only a directory entry, opening needs a file behind it: the directory gives 5
  // (access denied), the dangling link 2 (file not found), and a search without a match 18 (no
  // more files).
  std::filesystem::create_directory(directory / "DIR.DAT");
  std::filesystem::create_symlink(directory / "nowhere", directory / "LINK.DAT");
  EXPECT_EQ(dos.FindFirst("dir.dat"), 0) << "a directory entry counts as found";
  EXPECT_EQ(dos.Open("dir.dat"), 5);
  EXPECT_EQ(dos.FindFirst("link.dat"), 0);
  EXPECT_EQ(dos.Open("link.dat"), 2);
  EXPECT_EQ(dos.FindFirst("none.dat"), 18);
  EXPECT_EQ(dos.Open("none.dat"), 2);
}

}  // namespace
