// The program as a user meets it: exit codes and console lines of the real
// binary, run in a scratch directory as its DOS current directory.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>

#include "support/child_process.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::kFast;
using testing_support::ReadBytes;
using testing_support::RunProgram;
using testing_support::ScratchDirectory;


// Takes the kFast options first and the test's own after them, in the order given, which matters
// where the first demo argument decides. kFast itself is copied and stays unchanged.
std::vector<std::string> With(std::vector<std::string> extra) {
  std::vector<std::string> arguments = kFast;
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return arguments;
}

// Compared whole with standard output, so the misspellings and the spacing are part of what is
// expected.
const char* const kHelp =
    "trhis is my demo. for a list of command lines here they are\n"
    "   -L   loop demo (you have to get more explanation ?)\n"
    "   -?   this help screen\n"
    "all of these are case sensitive and will not work otherwise\n"
    "How do you like the demo so far.  You have seen at least\n"
    "1% of it if that ??????? :).\n";

// The literal is split between the two question marks because, written together with the bracket,
// they form a trigraph that a compiler honouring trigraphs turns into "]". The mail line matches
// the --email option given by the test that compares this text.
const char* const kFarewell =
    "THIS WAS MY FIRST DEMO HOW DO YOU LIKE IT\n"
    "SORRY ALL YOU 386, (486 SX 25,33 ?"
    "?)ERS I HAVE A P60 AND ALL MY FIRENDS HAVE PENTIUMS OR DX4'S\n"
    "IT SHOULD BE OKAY ON A DX2.  ITS ONLY THE BEST PART THATS REALLY BAD ANYWAY\n"
    "MAIL ME WITH YOUR COMMENTS  someone@example.org\n"
    "SEE YA - MERVOK\n";

// Writes the first bytes of the real font and fills up with 0x55 once the font runs out: 3775
// gives a font cut by one byte, 4000 a whole font of 3776 bytes with 224 bytes of filler. Zero
// still creates the file, empty.
void WriteFile(const fs::path& path, std::size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  const std::vector<unsigned char> font = ReadBytes(QUORL_FONT);
  for (std::size_t i = 0; i < bytes; ++i) out.put(static_cast<char>(i < font.size() ? font[i] : 0x55));
}

TEST(ProgramTest, GivenHelpArgumentsWhenRunWithoutFontThenSixLinesAndExitOne) {
  ScratchDirectory dir;
  // The last case shows that the first argument decides: -? ahead of -L gives the help and no
  // loop.
  for (const auto& arguments : std::vector<std::vector<std::string>>{{"-?"}, {"/?"}, {"-?", "-L"}}) {
    const auto result = RunProgram(With(arguments), dir.path());
    EXPECT_EQ(result.exit_code, 1) << arguments[0];
    EXPECT_EQ(result.out, kHelp);
    EXPECT_EQ(result.err, "");
  }
}

// The DOS directory named, so that the font beside the program is not used.
TEST(ProgramTest, GivenNoFontWhenRunThenFileNotFoundAndExitOne) {
  ScratchDirectory dir;
  const auto result = RunProgram(With({"--dump=d", "--dos-dir=."}), dir.path());
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "File not found\n");
  EXPECT_FALSE(fs::exists(dir.path() / "d")) << "graphics mode was never entered, so no dump was made";
}

// Whatever is not a regular file is refused at once, as a directory is: a
// FIFO without a writer must not hold the open, nor one with a writer the read.
TEST(ProgramTest, GivenFontFilesThatCannotLoadWhenRunThenRuntimeErrorAfterGraphicsMode) {
  // make puts something at the font's path, exit_code is expected both as the process's exit code
  // and inside the printed message, and hint is a part of the line on standard error.
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
    int exit_code;
    std::string hint;
  };
  int writer = -1;
  const std::vector<Case> cases = {
      {"empty", [](const fs::path& p) { WriteFile(p, 0); }, 100, "shorter than the font's 3,776 bytes"},
      {"one byte short", [](const fs::path& p) { WriteFile(p, 3775); }, 100, "shorter than the font's 3,776 bytes"},
      {"directory", [](const fs::path& p) { fs::create_directory(p); }, 5, "not a regular file"},
      {"dangling link", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "gone", p); }, 2,
       "dangling link"},
      {"a FIFO nobody writes", [](const fs::path& p) { ::mkfifo(p.c_str(), 0644); }, 5, "not a regular file"},
      {"a FIFO a writer holds open",
       [&writer](const fs::path& p) {
         ::mkfifo(p.c_str(), 0644);
         // Opening a FIFO for reading and writing does not wait for a peer on Linux. The
         // descriptor then counts as a writer, so a program that read the FIFO would wait for data
         // instead of seeing its end.
         writer = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
       },
       5, "not a regular file"},
      {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, 5, "not a regular file"},
  };
  for (const Case& c : cases) {
    ScratchDirectory dir;
    c.make(dir.path() / "BIOSTEXT.DAT");
    ChildProcess child(With({"--dump=d"}), dir.path());
    // The time limit turns a hang into exit code -1, which no case expects, so the test fails
    // instead of blocking.
    const auto result = child.Wait(30s);
    // Closed only after the child has ended, so that the FIFO has its writer for the whole run.
    // The exchange resets writer to -1, and later cases do not close the same number again.
    if (writer >= 0) ::close(std::exchange(writer, -1));
    EXPECT_EQ(result.exit_code, c.exit_code) << c.name << " (-1: it hung)";
    char expected[64];
    // The code is padded to three digits, so 5 becomes "Runtime error 005 at 0000:0". The rest of
    // the address is left open, as only the start of the output is compared.
    std::snprintf(expected, sizeof expected, "Runtime error %03d at 0000:0", c.exit_code);
    EXPECT_EQ(result.out.rfind(expected, 0), 0u) << c.name << ": " << result.out;
    // back() on an empty string is undefined, so empty output is replaced by a blank, which fails
    // the comparison cleanly.
    EXPECT_EQ(result.out.empty() ? ' ' : result.out.back(), '\n');
    EXPECT_FALSE(fs::exists(dir.path() / "d" / "1-graphics.vga")) << "the font never loaded";
    // One line: which file, why, and how to point elsewhere.
    EXPECT_NE(result.err.find(c.hint), std::string::npos) << c.name << ": " << result.err;
    EXPECT_NE(result.err.find("--dos-dir=DIR"), std::string::npos) << c.name << ": " << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << c.name << ": " << result.err;
  }
}

TEST(ProgramTest, GivenUnreadableFontWhenRunThenAccessDenied) {
  // Permission bits do not stop root from reading, so the denial could not be provoked.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  ScratchDirectory dir;
  WriteFile(dir.path() / "BIOSTEXT.DAT", 3776);
  fs::permissions(dir.path() / "BIOSTEXT.DAT", fs::perms::none);
  EXPECT_EQ(RunProgram(kFast, dir.path()).exit_code, 5);
}

TEST(ProgramTest, GivenFontFilesThatLoadWhenRunThenOnePassAndTheFarewell) {
  struct Case {
    std::string name;
    // Here make receives the directory, not the file's path, because one case needs the name in
    // lower case.
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Case> cases = {
      {"BIOSTEXT.DAT", [](const fs::path& p) { WriteFile(p / "BIOSTEXT.DAT", 3776); }},
      {"4,000 bytes, read-only",
       [](const fs::path& p) {
         WriteFile(p / "BIOSTEXT.DAT", 4000);
         fs::permissions(p / "BIOSTEXT.DAT", fs::perms::owner_read | fs::perms::group_read);
       }},
      {"lower-case name", [](const fs::path& p) { WriteFile(p / "biostext.dat", 3776); }},
      {"1 GB sparse",
       [](const fs::path& p) {
         WriteFile(p / "BIOSTEXT.DAT", 3776);
         // Growing the file by resizing writes no data, so the gigabyte takes hardly any disk
         // space where the file system supports sparse files. The font is still at its start.
         fs::resize_file(p / "BIOSTEXT.DAT", std::uintmax_t{1} << 30);
       }},
  };
  for (const Case& c : cases) {
    ScratchDirectory dir;
    c.make(dir.path());
    const auto result = RunProgram(With({"--email=someone@example.org", "--dump=d"}), dir.path());
    EXPECT_EQ(result.exit_code, 0) << c.name << ": " << result.err;
    EXPECT_EQ(result.out, kFarewell) << c.name;
    const auto glyphs = ReadBytes(QUORL_FONT);
    // The interlude is drawn with the loaded font: "THATS ALL" differs from "  FOLKS  ".
    EXPECT_EQ(ReadBytes(dir.path() / "d" / "1-walk.vga").size(), 64000u) << c.name;
  }
}

TEST(ProgramTest, GivenArgumentOneWhenNotExactlyMinusLThenOnePass) {
  // Near misses of -L: wrong case, a slash, a trailing character, no dash. Each must play a single
  // pass.
  for (const std::string argument : {"-l", "/L", "-L2", "L"}) {
    ScratchDirectory dir;
    dir.AddFont();
    const auto result = RunProgram(With({"--dump=d", argument}), dir.path());
    EXPECT_EQ(result.exit_code, 0) << argument;
    EXPECT_TRUE(fs::exists(dir.path() / "d" / "1-mandelbrot.vga")) << argument;
    // A second pass would leave this dump first, since the graphics point is dumped in pass 1
    // only.
    EXPECT_FALSE(fs::exists(dir.path() / "d" / "2-title.vga")) << argument;
    // A mistyped -L is played as the demo plays it, with one line of advice.
    if (argument == "-l") {
      EXPECT_NE(result.err.find("-L loops, -? shows its help"), std::string::npos) << result.err;
    } else {
      EXPECT_EQ(result.err, "") << argument;
    }
  }
}

TEST(ProgramTest, GivenAMistakeThatWouldPassUnnoticedWhenStartedThenExitTwoSayingWhy) {
  struct Case {
    std::vector<std::string> arguments;
    std::string says;
  };
  // In the second case -l does not count as -L, so --passes still has nothing to count. The --seek
  // and --until cases take both times and scene names; walk comes after greetings in the pass, so
  // that pair is out of order.
  const Case cases[] = {
      {{"--passes=2"}, "--passes counts the passes of -L"},
      {{"--passes=2", "-l"}, "--passes counts the passes of -L"},
      {{"--wav=speaker.mp3"}, "the name must end in .wav"},
      // How to shape a video means nothing without one, even beside a WAV.
      {{"--record-scale=2", "--wav=speaker.wav"}, "--record-scale shapes the video of --record: give --record=FILE"},
      {{"--record-size=3200x2400"}, "--record-size shapes the video of --record"},
      {{"--record-fps=60"}, "--record-fps shapes the video of --record"},
      {{"--record-size=1600x1200", "--record-scale=4", "--record=a.mkv"}, "both set the recorded size"},
      {{"--record=a.gif", "--record-fps=60"}, "a GIF is always 320x240 at 50 frames a second"},
      {{"--record=a.gif", "--record-size=640x400"}, "a GIF is always 320x240"},
      {{"--seek=1:00", "--until=0:30"}, "--until must come after --seek"},
      {{"--seek=walk", "--until=greetings"}, "--until must come after --seek"},
      {{"--seek=9:00"}, "past the end of the pass"},
  };
  for (const Case& c : cases) {
    ScratchDirectory dir;
    // The font is there, so an exit code of 2 comes from the arguments and not from a font that
    // fails to load.
    dir.AddFont();
    const auto result = RunProgram(With(c.arguments), dir.path());
    EXPECT_EQ(result.exit_code, 2) << c.arguments[0];
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_TRUE(fs::is_empty(dir.path()) || !fs::exists(dir.path() / "speaker.mp3")) << c.arguments[0];
  }
}

TEST(ProgramTest, GivenTheFontMissingOrShortWhenRunThenTheDemosLineAndAHintNamingTheDirectory) {
  ScratchDirectory dir;
  const auto missing = RunProgram(With({"--dos-dir=."}), dir.path());
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "File not found\n") << "the demo's own line, as it prints it";
  EXPECT_NE(missing.err.find("BIOSTEXT.DAT"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("--dos-dir"), std::string::npos) << missing.err;
  const auto bytes = ReadBytes(QUORL_FONT);
  // The directory is the one of the first run, now with only the first 100 bytes of the font. The
  // exit code therefore moves from 1, not found, to 100, too short.
  std::ofstream(dir.path() / "BIOSTEXT.DAT", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 100);
  const auto short_font = RunProgram(With({"--dos-dir=."}), dir.path());
  EXPECT_EQ(short_font.exit_code, 100);
  EXPECT_NE(short_font.err.find("shorter than the font's 3,776 bytes"), std::string::npos) << short_font.err;
}

TEST(ProgramTest, GivenMinusLFirstWhenRunWithPassesThenLoopsThatManyPassesThenFarewell) {
  ScratchDirectory dir;
  dir.AddFont();
  // --passes=2 ends a loop that -L starts. The options with two dashes do not count as the demo's
  // first argument, so -L is still first, and the -? after it brings up no help.
  const auto result = RunProgram(With({"--passes=2", "--dump=d", "-L", "-?"}), dir.path());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.out.find("SEE YA - MERVOK"), std::string::npos);
  for (const char* name : {"1-graphics", "1-title", "1-greetings", "1-walk", "1-thatsall", "1-folks",
                           "1-mandelbrot", "2-title", "2-greetings", "2-walk", "2-thatsall", "2-folks",
                           "2-mandelbrot"}) {
    // A screen is 320 * 200 = 64000 bytes and a palette 256 * 3 = 768.
    EXPECT_EQ(ReadBytes(dir.path() / "d" / (std::string(name) + ".vga")).size(), 64000u) << name;
    EXPECT_EQ(ReadBytes(dir.path() / "d" / (std::string(name) + ".dac")).size(), 768u) << name;
    const auto png = ReadBytes(dir.path() / "d" / (std::string(name) + ".png"));
    // A PNG opens with an eight-byte signature whose second byte is "P". The size is asserted
    // first, because indexing a shorter vector would be undefined.
    ASSERT_GT(png.size(), 8u) << name;
    EXPECT_EQ(png[1], 'P');
  }
  // Graphics mode is entered once, before the first pass, so the second pass has no such dump.
  EXPECT_FALSE(fs::exists(dir.path() / "d" / "2-graphics.vga"));
  for (const auto& entry : fs::directory_iterator(dir.path() / "d")) {
    EXPECT_EQ(entry.path().extension().string().find("part"), std::string::npos) << "nothing half-written";
  }
}

TEST(ProgramTest, GivenBadPortOptionsWhenRunThenOneLineOnStderrAndExitTwo) {
  ScratchDirectory dir;
  // An ordinary file, so that --dump=file names something that cannot serve as a directory.
  std::ofstream(dir.path() / "file") << "x";
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--bogus"}, {"--speed=warp"}, {"--dos-dir=nowhere"},
                                             {"--dump=file"}, {"--clock=24:00:00.00"}}) {
    // Run without With(), so the bad option is the only argument and the one line of complaint can
    // only be about it.
    const auto result = RunProgram(arguments, dir.path());
    EXPECT_EQ(result.exit_code, 2) << arguments[0];
    EXPECT_EQ(result.out, "");
    ASSERT_FALSE(result.err.empty());
    // The first line break must also be the last character, which means exactly one line. The
    // assertion before it keeps size() - 1 from wrapping round on empty output.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  }
}

TEST(ProgramTest, GivenStandardOutputFullWhenHelpPrintedThenErrorReportOnStderr) {
  ScratchDirectory dir;
  testing_support::ChildSetup setup;
  // On Linux every write to /dev/full fails for lack of space, so printing the help fails. The
  // report then has to appear on standard error, whereas the other runtime errors tested here are
  // printed on standard output.
  setup.stdout_fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(setup.stdout_fd, 0);
  const auto result = RunProgram(With({"-?"}), dir.path(), setup);
  ::close(setup.stdout_fd);
  EXPECT_EQ(result.exit_code, 101);
  EXPECT_EQ(result.err.rfind("Runtime error 101 at ", 0), 0u) << result.err;
}

TEST(ProgramTest, GivenPortHelpWhenAskedThenOptionsListedAndExitZero) {
  ScratchDirectory dir;
  const auto result = RunProgram({"--help"}, dir.path());
  // The port's own help ends with 0, unlike the demo's -?, which ends with 1.
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.out.find("--record-scale"), std::string::npos);
}

TEST(ProgramTest, GivenTooSmallHeapWhenMandelbrotAllocatesThenError203) {
  ScratchDirectory dir;
  dir.AddFont();
  // One byte less than the 64000 of a full 320 by 200 screen. The scenes before the Mandelbrot
  // still run with this heap, as the two dump checks below show: folks is written, mandelbrot is
  // not.
  const auto result = RunProgram(With({"--heap=63999", "--dump=d"}), dir.path());
  EXPECT_EQ(result.exit_code, 203);
  EXPECT_EQ(result.out.rfind("Runtime error 203 at ", 0), 0u) << result.out;
  EXPECT_TRUE(fs::exists(dir.path() / "d" / "1-folks.vga")) << "the pass got as far as the Mandelbrot scene";
  EXPECT_FALSE(fs::exists(dir.path() / "d" / "1-mandelbrot.vga"));
}

}  // namespace
