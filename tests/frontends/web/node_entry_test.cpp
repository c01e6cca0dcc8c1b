// The Node entry runs the WebAssembly build of the core: what it writes and
// prints must be the native program's, byte for byte, but for the PNGs'
// compressed streams, which must hold the same picture.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/host.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::ChildSetup;
using testing_support::ProgramResult;
using testing_support::ReadBytes;
using testing_support::ScratchDirectory;

// The built entry in its own place, where it also finds a font beside it; the font test copies it
// elsewhere to take that away.
const fs::path kEntry = fs::path(QUORL_WEB_DIR) / "node" / "quorl.js";

// A PNG's chunks with the IDAT stream inflated: the picture and its palette
// as the file holds them, whatever compressor packed them.
std::vector<std::uint8_t> PngPicture(const std::vector<std::uint8_t>& png) {
  // Gathers everything but IDAT in file order; the inflated rows are added at the end, wherever
  // the IDAT chunks stood.
  std::vector<std::uint8_t> chunks;
  std::vector<std::uint8_t> packed;
  // Starts behind the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the data and a
  // 4-byte checksum, so 12 bytes is the smallest one.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    // The length is big-endian and counts the data alone: the bytes 0, 0, 3, 0 mean 768, the size
    // of a full palette.
    const std::size_t length = std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 |
                               std::size_t{png[at + 2]} << 8 | png[at + 3];
    const auto data = png.begin() + static_cast<std::ptrdiff_t>(at + 8);
    if (std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4), data) == "IDAT") {
      // A compressor may split its stream over several IDAT chunks at any point, so they are
      // joined before inflating.
      packed.insert(packed.end(), data, data + static_cast<std::ptrdiff_t>(length));
    } else {
      // From data - 4 the type is kept with its data, while length and checksum are left out.
      chunks.insert(chunks.end(), data - 4, data + static_cast<std::ptrdiff_t>(length));
    }
    at += 12 + length;
  }
  // 200 rows of one filter byte and 320 pixels make 64,200 bytes. The spare byte lets a stream
  // that is one too long show in the size; a longer one fails to inflate.
  std::vector<std::uint8_t> raw(200 * 321 + 1);
  uLongf raw_size = raw.size();
  // uncompress takes the room in raw_size and leaves the bytes written there. A stream that does
  // not inflate gives an empty picture, which the caller's size check turns into a failure.
  if (uncompress(raw.data(), &raw_size, packed.data(), packed.size()) != Z_OK) return {};
  raw.resize(raw_size);
  chunks.insert(chunks.end(), raw.begin(), raw.end());
  return chunks;
}

fs::path NodeOnPath() { return testing_support::FindProgram("node"); }

// Runs the same command line through the native program and through Node, in a directory the test
// picks, so that their output, exit codes and files can be compared.
class NodeEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    node_ = NodeOnPath();
    // Without node the tests are skipped, but with node present a missing build of the entry is a
    // failure.
    if (node_.empty()) GTEST_SKIP() << "node is not installed (scripts/setup.sh --web installs it)";
    ASSERT_TRUE(fs::exists(kEntry)) << kEntry << " is missing: make web builds it";
  }

  ProgramResult RunNative(const std::vector<std::string>& arguments, const fs::path& cwd) const {
    // The DOS directory is the working directory, as the Node entry's is.
    std::vector<std::string> native = {"--frontend=headless", "--dos-dir=."};
    native.insert(native.end(), arguments.begin(), arguments.end());
    return ChildProcess(native, cwd).Wait();
  }

  // As the native runs, with the working directory as the DOS directory.
  ProgramResult RunNode(const std::vector<std::string>& arguments, const fs::path& cwd) const {
    std::vector<std::string> with_dos = {"--dos-dir=."};
    with_dos.insert(with_dos.end(), arguments.begin(), arguments.end());
    return RunEntry(kEntry, with_dos, cwd);
  }

  // Passes the arguments as they are, without a DOS directory, which the font and help tests need.
  // Node takes the script's path first and hands the rest to the script.
  ProgramResult RunEntry(const fs::path& entry, const std::vector<std::string>& arguments, const fs::path& cwd) const {
    std::vector<std::string> all = {entry.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    ChildSetup setup;
    setup.program = node_;
    return ChildProcess(all, cwd, setup).Wait();
  }

  fs::path node_;
};

TEST_F(NodeEntryTest, GivenAFixedClockWhenAPassIsDumpedThenEveryDumpAndTheWavMatchTheNativeProgram) {
  ScratchDirectory native_dir;
  // A directory for each program: both write dumps and pass.wav under the same relative names.
  ScratchDirectory node_dir;
  native_dir.AddFont();
  node_dir.AddFont();
  // The clock is fixed because the two runs start at different moments and must still agree byte
  // for byte.
  const std::vector<std::string> arguments = {"--speed=max", "--clock=12:34:56.78", "--dump=dumps", "--wav=pass.wav"};
  const ProgramResult native = RunNative(arguments, native_dir.path());
  const ProgramResult node = RunNode(arguments, node_dir.path());
  // The native run is the reference, so the test stops here if it failed.
  ASSERT_EQ(native.exit_code, 0) << native.err;
  EXPECT_EQ(node.exit_code, 0) << node.err;
  EXPECT_EQ(node.out, native.out);

  int compared = 0;
  for (const auto& entry : fs::directory_iterator(native_dir.path() / "dumps")) {
    const fs::path other = node_dir.path() / "dumps" / entry.path().filename();
    ASSERT_TRUE(fs::exists(other)) << other;
    if (entry.path().extension() == ".png") {
      // The size expected below comes to 65,006 bytes, so two pictures that both failed to inflate
      // cannot pass as equal.
      const auto picture = PngPicture(ReadBytes(entry.path()));
      // IHDR, pHYs (the pixels' 5:6 shape), PLTE and IEND, then the rows.
      EXPECT_EQ(picture.size(), 4u + 13 + 4 + 9 + 4 + 768 + 4 + 200 * 321) << entry.path().filename();
      EXPECT_EQ(PngPicture(ReadBytes(other)), picture) << entry.path().filename();
    } else {
      EXPECT_EQ(ReadBytes(other), ReadBytes(entry.path())) << entry.path().filename();
    }
    ++compared;
  }
  // Without this count a native run that dumped too little would pass, since the loop follows its
  // files.
  EXPECT_EQ(compared, 21);  // seven dump points, .vga, .dac and .png each
  const auto wav = ReadBytes(node_dir.path() / "pass.wav");
  // At least 9,600,044 bytes, so that two recordings cut short alike do not pass.
  EXPECT_GT(wav.size(), 44u + 48'000u * 2 * 100);
  // Compared inside EXPECT_TRUE so that a mismatch does not print millions of bytes.
  EXPECT_TRUE(wav == ReadBytes(native_dir.path() / "pass.wav"));
}

TEST_F(NodeEntryTest, GivenTheDemosOwnEndingsWhenRunThenConsoleAndExitCodeMatchTheNativeProgram) {
  struct Case {
    std::vector<std::string> arguments;
    bool font = true;
    int exit_code = 0;
  };
  // The second case leaves the font out and so ends with 1 for another reason than the two that
  // ask with a question mark.
  for (const Case& c : {Case{{"-?"}, true, 1}, Case{{"--speed=max"}, false, 1}, Case{{"/?", "-L"}, true, 1}}) {
    ScratchDirectory native_dir;
    ScratchDirectory node_dir;
    if (c.font) {
      native_dir.AddFont();
      node_dir.AddFont();
    }
    const ProgramResult native = RunNative(c.arguments, native_dir.path());
    const ProgramResult node = RunNode(c.arguments, node_dir.path());
    EXPECT_EQ(native.exit_code, c.exit_code) << c.arguments[0];
    EXPECT_EQ(node.exit_code, c.exit_code) << c.arguments[0];
    EXPECT_EQ(node.out, native.out) << c.arguments[0];
    // Two silent programs would also agree, so there has to be some output.
    EXPECT_FALSE(node.out.empty());
  }
}

TEST_F(NodeEntryTest, GivenABadValueWhenStartedThenOneLineAndExitCodeTwo) {
  ScratchDirectory dir;
  // The font is there, so exit code 2 can only come from the argument.
  dir.AddFont();
  for (const char* argument : {"--speed=warp", "--clock=24:00:00.00", "--record=x.mp4", "--wav="}) {
    const ProgramResult node = RunNode({argument}, dir.path());
    EXPECT_EQ(node.exit_code, 2) << argument;
    // The first newline is also the last character, so no second line follows.
    EXPECT_EQ(node.err.find('\n'), node.err.size() - 1) << argument << ": " << node.err;
    EXPECT_TRUE(node.out.empty()) << argument;
  }
}

TEST_F(NodeEntryTest, GivenNoFontInTheWorkingDirectoryWhenRunThenTheEntryFindsItsOwnOrGivesTheProgramsHint) {
  ScratchDirectory empty;
  // Neither a font in the working directory nor a --dos-dir: the run can succeed only with the
  // font beside the entry.
  const ProgramResult beside = RunEntry(kEntry, {"--speed=max", "--clock=12:00:00.00"}, empty.path());
  EXPECT_EQ(beside.exit_code, 0) << beside.err;
  EXPECT_NE(beside.out.find("SEE YA - MERVOK"), std::string::npos);

  // A copy of the entry with no font beside it: the demo's own line, then
  // the program's hint naming both places.
  ScratchDirectory alone;
  fs::copy_file(kEntry, alone.path() / "quorl.js");
  const ProgramResult missing = RunEntry(alone.path() / "quorl.js", {"--speed=max"}, empty.path());
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "File not found\n");
  // The hint names resolved paths, so canonical is needed where the temporary directory is reached
  // through a symbolic link.
  const std::string hint = "quorl: BIOSTEXT.DAT, the demo's font, is in none of the working directory (" +
                           fs::canonical(empty.path()).string() + ") or " + fs::canonical(alone.path()).string() +
                           "/; run quorl where it is, or name its directory with --dos-dir=DIR\n";
  EXPECT_EQ(missing.err, hint);
}

TEST_F(NodeEntryTest, GivenHelpWhenAskedThenEveryOptionIsListed) {
  // No font is added: help has to work without one.
  ScratchDirectory dir;
  const ProgramResult help = RunEntry(kEntry, {"--help"}, dir.path());
  EXPECT_EQ(help.exit_code, 0);
  for (const char* option : {"--speed=", "--clock=", "--dos-dir=", "--dump=", "--wav=", "--help"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  EXPECT_TRUE(help.err.empty()) << help.err;
}

TEST_F(NodeEntryTest, GivenASignalWhenRecordingThenTheRunEndsAsABreakAndNoTemporaryFileStays) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    ScratchDirectory dir;
    dir.AddFont();
    ChildSetup setup;
    setup.program = node_;
    // Leaves out --speed=max, which the other recording test uses, so that the run is still going
    // when the signal comes.
    ChildProcess child({kEntry.string(), "--dos-dir=.", "--clock=12:00:00.00", "--wav=cut.wav", "-L"}, dir.path(), setup);
    child.SleepUntil(1.0);
    child.Signal(signal_number);
    // Waits up to a minute, as the entry has to finish the recording after the signal before it
    // can exit.
    const ProgramResult result = child.Wait(std::chrono::seconds(60));
    EXPECT_EQ(result.exit_code, 255) << signal_number << ": " << result.err;
    EXPECT_NE(result.err.find("quorl: run cut short: cut.wav holds the first"), std::string::npos) << result.err;
    // 44 bytes is a plain WAV header, so a larger file holds sound as well.
    EXPECT_GT(fs::file_size(dir.path() / "cut.wav"), 44u) << signal_number;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      // The recording must stand under its final name, with no .part file left behind.
      EXPECT_NE(entry.path().extension(), ".part") << signal_number << ": " << entry.path();
    }
  }
}

TEST_F(NodeEntryTest, GivenAFullStandardOutputWhenRecordingThenTheDiskWriteErrorEndsItAndTheRecordingIsKept) {
  for (const bool node : {false, true}) {
    ScratchDirectory dir;
    dir.AddFont();
    // On Linux every write to /dev/full fails as on a full disk, which brings about the error
    // without filling one.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    ChildSetup setup;
    setup.stdout_fd = full;
    std::vector<std::string> arguments = {"--dos-dir=.", "--speed=max", "--clock=12:00:00.00", "--wav=kept.wav"};
    // Both programs share the arguments; only the first differs, as Node needs the script's path
    // there and the native program its headless front end.
    if (node) {
      setup.program = node_;
      arguments.insert(arguments.begin(), kEntry.string());
    } else {
      arguments.insert(arguments.begin(), "--frontend=headless");
    }
    const ProgramResult result = ChildProcess(arguments, dir.path(), setup).Wait();
    ::close(full);
    const char* who = node ? "the Node entry" : "the program";
    // The exit code repeats the number of the runtime error, as the message below shows.
    EXPECT_EQ(result.exit_code, 101) << who << ": " << result.err;
    EXPECT_NE(result.err.find("Runtime error 101"), std::string::npos) << who << ": " << result.err;
    EXPECT_NE(result.err.find("kept.wav holds the first"), std::string::npos) << who << ": " << result.err;
    ASSERT_TRUE(fs::exists(dir.path() / "kept.wav")) << who;
    // More than 96,044 bytes: the sound made before the error has to be in the file, not just a
    // header.
    EXPECT_GT(fs::file_size(dir.path() / "kept.wav"), 44u + 48'000u * 2) << who;
  }
}

}  // namespace
