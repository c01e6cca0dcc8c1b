// The program's files under hostile conditions, as one table of runs: what
// stands at the names beforehand, the run, its exit code and message, and
// the state of every file afterwards. The Node entry runs the same table
// where it has the options (no --record, no window).

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/media.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::ChildSetup;
using testing_support::Join;
using testing_support::kFast;
using testing_support::ReadBytes;
using testing_support::ScratchDirectory;
using testing_support::Slurp;

constexpr const char* kEarlier = "an earlier file";

// The sanitizers' runtime opens files of its own at any moment, so a case that
// leaves the program a counted few descriptors cannot run under them.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderSanitizers = true;
#else
constexpr bool kUnderSanitizers = false;
#endif

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::uint32_t Le32(const std::vector<unsigned char>& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// What a name must hold after the run.
enum class State {
  Absent,
  Earlier,     // the file written before the run, untouched
  WholeWav,    // a WAV whose header counts exactly the samples it holds
  Fifo,
  Symlink,     // still the link it was, not a file in its place
  Directory,
  WholePngs,   // a directory whose every PNG holds its picture's stream
  WholeVideo,  // a video that decodes to its end without an error
};

struct Expect {
  std::string name;
  State state;
};

struct Case {
  Case(std::string what_, std::function<void(const fs::path&)> before_, std::vector<std::string> arguments_,
       int exit_code_, std::string message_, std::vector<Expect> files_)
      : what(std::move(what_)), before(std::move(before_)), arguments(std::move(arguments_)), exit_code(exit_code_),
        message(std::move(message_)), files(std::move(files_)) {}
  Case& Shell(std::string line) { return shell = std::move(line), *this; }
  Case& SignalAfter(std::chrono::milliseconds after) { return signal_after = after, *this; }
  Case& StdoutFull() { return stdout_full = true, *this; }
  Case& CountsDescriptors() { return counts_descriptors = true, *this; }
  // The sanitizers' runtime must be the first library loaded.
  Case& Preloads() { return counts_descriptors = true, *this; }
  // A run whose recordings could not be given their names leaves them in
  // their temporary files.
  Case& KeepsTemporaries() { return keeps_temporaries = true, *this; }
  // Runs the program as nobody, in a scratch directory that nobody may enter.
  Case& AsNobody() { return as_nobody = true, *this; }
  // Changes the directory this long after the start, while the run goes on.
  Case& ChangeAfter(std::chrono::milliseconds after, std::function<void(const fs::path&)> change_) {
    change_after = after;
    change = std::move(change_);
    return *this;
  }
  Case& NativeOnly() { return native_only = true, *this; }
  // Records a video and reads it back with FFmpeg's tools.
  Case& NeedsVideo() { return needs_video = true, *this; }
  Case& Named(std::string name) { return what = std::move(name), *this; }

  std::string what;
  std::function<void(const fs::path&)> before;
  std::vector<std::string> arguments;
  int exit_code = 0;
  std::string message;  // in stderr, or in stdout for a runtime error report
  std::vector<Expect> files;
  // A shell line run before the program (limits, descriptors held open).
  std::string shell;
  // Ends the run with SIGTERM this long after the start (0: never).
  std::chrono::milliseconds signal_after{0};
  bool stdout_full = false;
  bool counts_descriptors = false;
  bool as_nobody = false;
  bool keeps_temporaries = false;
  std::chrono::milliseconds change_after{0};
  std::function<void(const fs::path&)> change;
  // --record, or a limit that Node itself cannot start under.
  bool native_only = false;
  bool needs_video = false;
};

constexpr uid_t kNobody = 65534;

// The chunks of a PNG: each IDAT must hold more than an empty stream.
bool PngHoldsItsPicture(const std::vector<unsigned char>& png) {
  std::size_t picture_bytes = 0;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::size_t length = Le32({png[at + 3], png[at + 2], png[at + 1], png[at]}, 0);
    if (std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8)) ==
        "IDAT") {
      picture_bytes += length;
    }
    at += 12 + length;
  }
  return picture_bytes > 8;  // more than an empty zlib stream's header and check
}

// What runs a case: the program, or Node with the WebAssembly entry, which
// takes the same arguments less the choice of front end.
struct Entry {
  std::string name;
  fs::path program;                // empty: the built program
  std::vector<std::string> prefix;  // before the case's arguments
  bool node = false;

  std::vector<std::string> Arguments(const std::vector<std::string>& arguments) const {
    std::vector<std::string> all = prefix;
    for (const std::string& argument : arguments) {
      if (!node || argument != "--frontend=headless") all.push_back(argument);
    }
    return all;
  }
};

std::vector<Entry> Entries() {
  std::vector<Entry> entries{{"the program", {}, {}, false}};
  const fs::path entry = fs::path(QUORL_WEB_DIR) / "node" / "quorl.js";
  const std::string node = testing_support::FindProgram("node");
  if (!node.empty() && fs::exists(entry)) entries.push_back({"the Node entry", node, {entry.string()}, true});
  return entries;
}

void CheckState(const fs::path& dir, const Case& c, const Expect& e) {
  const fs::path path = dir / e.name;
  const std::string where = c.what + ": " + e.name;
  switch (e.state) {
    case State::Absent: {
      std::error_code error;  // a name too long to exist
      EXPECT_FALSE(fs::exists(fs::symlink_status(path, error))) << where;
      break;
    }
    case State::Earlier: EXPECT_EQ(Slurp(path), kEarlier) << where; break;
    case State::Fifo: EXPECT_TRUE(fs::is_fifo(fs::symlink_status(path))) << where; break;
    case State::Symlink: EXPECT_TRUE(fs::is_symlink(path)) << where; break;
    case State::Directory: EXPECT_TRUE(fs::is_directory(path)) << where; break;
    case State::WholeVideo:
      EXPECT_GT(testing_support::FrameDigests(path).size(), 70u) << where << ": more than a second, without an error";
      break;
    case State::WholePngs:
      for (const auto& entry : fs::directory_iterator(path)) {
        if (entry.path().extension() == ".png") {
          EXPECT_TRUE(PngHoldsItsPicture(ReadBytes(entry.path()))) << where << ": " << entry.path();
        }
      }
      break;
    case State::WholeWav: {
      ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << where;
      const auto bytes = ReadBytes(path);
      ASSERT_GE(bytes.size(), 44u) << where;
      EXPECT_EQ(Le32(bytes, 40) + 44u, bytes.size()) << where << ": the header counts what the file holds";
      EXPECT_EQ(Le32(bytes, 4) + 8u, bytes.size()) << where;
      EXPECT_GT(Le32(bytes, 40), 0u) << where;
      break;
    }
  }
}

// No temporary file of ours is ever left behind.
void CheckNoTemporaries(const fs::path& dir, const std::string& what) {
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    const bool ours = (name.ends_with(".part") || name.starts_with(".quorl-")) &&
                      !fs::is_fifo(fs::symlink_status(entry.path())) && !fs::is_symlink(entry.path());
    EXPECT_FALSE(ours) << what << ": " << entry.path();
  }
}

TEST(OutputsTest, GivenWhatStandsAtTheNamesWhenRunThenExitMessageAndEveryFileAsPromised) {
  const std::string long_name = std::string(251, 'l') + ".wav";
  const std::string too_long_name = std::string(252, 'l') + ".wav";
  const std::vector<Case> cases = {
      Case{"a symlink at the temporary name is not followed",
       [](const fs::path& d) {
         Write(d / "victim", kEarlier);
         fs::create_symlink("victim", d / "out.wav.part");
       },
       Join(kFast, {"--wav=out.wav"}), 0, "wrote out.wav",
       {{"victim", State::Earlier}, {"out.wav.part", State::Symlink}, {"out.wav", State::WholeWav}}},
      Case{"a FIFO at the name is refused before the run",
       [](const fs::path& d) { ::mkfifo((d / "out.wav").c_str(), 0644); }, Join(kFast, {"--wav=out.wav"}), 2,
       "'out.wav' is a FIFO", {{"out.wav", State::Fifo}}},
      Case{"a directory at the name is refused", [](const fs::path& d) { fs::create_directory(d / "out.mkv"); },
       Join(kFast, {"--record=out.mkv"}), 2, "'out.mkv' is a directory", {{"out.mkv", State::Directory}}}
          .NativeOnly(),
      Case{"a device is refused", [](const fs::path& d) { fs::create_symlink("/dev/null", d / "null.wav"); },
       Join(kFast, {"--wav=null.wav"}), 2, "'null.wav' is a device", {{"null.wav", State::Symlink}}},
      Case{"a FIFO at a dump's name is refused before the run",
       [](const fs::path& d) {
         fs::create_directory(d / "d");
         ::mkfifo((d / "d" / "1-walk.dac").c_str(), 0644);
       },
       Join(kFast, {"--dump=d"}), 2, "is a FIFO", {{"d/1-walk.dac", State::Fifo}, {"d/1-title.vga", State::Absent}}},
      Case{"the longest legal name still gets a temporary file", nullptr, Join(kFast, {"--wav=" + long_name}), 0,
       "wrote l", {{long_name, State::WholeWav}}},
      Case{"a symlink to the other output is the same file",
       [](const fs::path& d) {
         Write(d / "out.mkv", kEarlier);
         fs::create_symlink("out.mkv", d / "out.wav");
       },
       Join(kFast, {"--record=out.mkv", "--wav=out.wav"}), 2, "name the same file",
       {{"out.mkv", State::Earlier}}}
          .NativeOnly(),
      Case{"a hard link to the other output is the same file",
       [](const fs::path& d) {
         Write(d / "out.mkv", kEarlier);
         fs::create_hard_link(d / "out.mkv", d / "out.wav");
       },
       Join(kFast, {"--record=out.mkv", "--wav=out.wav"}), 2, "name the same file",
       {{"out.mkv", State::Earlier}}}
          .NativeOnly(),
      Case{"an output that would replace the demo's font is refused",
       [](const fs::path& d) { fs::create_symlink("BIOSTEXT.DAT", d / "font.wav"); },
       Join(kFast, {"--wav=font.wav"}), 2, "is the demo's font", {{"font.wav", State::Symlink}}},
      Case{"the help text records nothing and leaves the earlier file",
       [](const fs::path& d) { Write(d / "out.wav", kEarlier); }, Join(kFast, {"--wav=out.wav", "-?"}), 1,
       "nothing was recorded", {{"out.wav", State::Earlier}}},
      Case{"File not found records nothing and leaves the earlier file",
       [](const fs::path& d) {
         fs::remove(d / "BIOSTEXT.DAT");
         Write(d / "out.wav", kEarlier);
       },
       Join(kFast, {"--wav=out.wav", "--dos-dir=."}), 1, "nothing was recorded", {{"out.wav", State::Earlier}}},
      Case{"a cut-short run keeps the earlier file and its partial beside it",
       [](const fs::path& d) { Write(d / "out.wav", kEarlier); }, Join(kFast, {"--wav=out.wav", "-L"}), 255,
       "out.partial.wav holds the first", {{"out.wav", State::Earlier}, {"out.partial.wav", State::WholeWav}}}
          .SignalAfter(std::chrono::milliseconds(1500)),
      Case{"a dump directory that cannot take a file is refused before the run", nullptr, Join(kFast, {"--dump=/sys"}),
       2, "cannot write to dump directory /sys", {}},
      Case{"a file-size limit is named as such: exit 3 and a WAV whose header tells the truth", nullptr,
       Join(kFast, {"--wav=out.wav"}), 3, "cannot write out.wav: the file-size limit was reached",
       {{"out.wav", State::WholeWav}}}
          .Shell("ulimit -f 1000"),
      Case{"a file-size limit keeps the whole clusters of a .mkv as a valid file", nullptr,
       Join(kFast, {"--record=out.mkv"}), 3, "out.mkv holds the first", {{"out.mkv", State::WholeVideo}}}
          .Shell("ulimit -f 800")
          .NativeOnly()
          .NeedsVideo(),
      Case{"a name longer than the directory takes is refused before the run", nullptr,
       Join(kFast, {"--wav=" + too_long_name}), 2, "is too long a name: a file name takes at most 255 bytes",
       {{too_long_name, State::Absent}}},
      Case{"a file of another user's in a sticky directory is refused before the run",
       [](const fs::path& d) {
         fs::create_directory(d / "shared");
         fs::permissions(d / "shared", fs::perms::all | fs::perms::sticky_bit);
         Write(d / "shared" / "out.wav", kEarlier);  // root's
       },
       Join(kFast, {"--wav=shared/out.wav"}), 2, "belongs to another user in a shared directory",
       {{"shared/out.wav", State::Earlier}}}
          .AsNobody()
          .NativeOnly(),  // the WebAssembly C library has every process run as root
      Case{"a directory made read-only mid-run keeps each recording and names where it is",
       [](const fs::path& d) {
         fs::create_directory(d / "out");
         ASSERT_EQ(::chown((d / "out").c_str(), kNobody, kNobody), 0);
       },
       Join(kFast, {"-L", "--wav=out/r.wav", "--record=out/r.mkv"}), 255,
       "out/r.wav.part holds the first",
       {{"out/r.wav", State::Absent}, {"out/r.wav.part", State::WholeWav}, {"out/r.mkv", State::Absent}}}
          .AsNobody()
          .NativeOnly()
          .KeepsTemporaries()
          .ChangeAfter(std::chrono::milliseconds(800),
                       [](const fs::path& d) { fs::permissions(d / "out", fs::perms::owner_read | fs::perms::owner_exec); })
          .SignalAfter(std::chrono::milliseconds(1500)),
      Case{"a temporary swapped for a symlink mid-run is not what gets committed",
       [](const fs::path& d) { Write(d / "victim", kEarlier); },
       Join(kFast, {"-L", "--wav=r.wav"}), 255, "r.wav holds the first",
       {{"victim", State::Earlier}, {"r.wav.part", State::Symlink}, {"r.wav", State::WholeWav}}}
          .ChangeAfter(std::chrono::milliseconds(800),
                       [](const fs::path& d) {
                         fs::rename(d / "r.wav.part", d / "moved");
                         fs::create_symlink("victim", d / "r.wav.part");
                       })
          .SignalAfter(std::chrono::milliseconds(1500))
          .NativeOnly(),  // Node's descriptors are not the C library's, so there is no link by descriptor
      Case{"a recording and the dump directory on one name are refused before anything is made", nullptr,
       Join(kFast, {"--wav=x.wav", "--dump=x.wav"}), 2, "--wav and --dump name the same path 'x.wav'",
       {{"x.wav", State::Absent}}},
      Case{"a run that dumps nothing makes no dump directory", nullptr, Join(kFast, {"--dump=new", "-?"}), 1, "",
       {{"new", State::Absent}}},
      Case{"a recording into the dump directory that is still to be made", nullptr,
       Join(kFast, {"--dump=new", "--wav=new/x.wav"}), 0, "wrote new/x.wav", {{"new/x.wav", State::WholeWav}}},
      Case{"a run refused for its recording makes no dump directory", nullptr,
       Join(kFast, {"--dump=new", "--wav=missing/x.wav"}), 2, "missing/x.wav", {{"new", State::Absent}}},
      Case{"a picture that cannot be compressed fails the run and leaves no empty PNG", nullptr,
       Join(kFast, {"--dump=d"}), 3, "cannot write d/1-graphics.png: cannot compress the picture: out of memory",
       {{"d", State::WholePngs}, {"d/1-graphics.vga", State::Absent}}}
          .Shell(std::string("export LD_PRELOAD=") + QUORL_FAILING_COMPRESS)
          .Preloads()
          .NativeOnly(),
      // dash counts the limit in 512-byte blocks: five of the WAV's one-second
      // writes fit, the sixth does not.
      // Descriptor 3 is held open and the limit leaves two free: the
      // recording's claim and temporary file take them, the font's search
      // finds none.
      Case{"too many open files at the font is DOS error 4", nullptr, Join(kFast, {"--wav=out.wav"}), 4,
       "Runtime error 004 at 0000:0126.", {{"out.wav", State::Absent}}}
          .Shell("exec 3</dev/null; ulimit -n 6")
          .CountsDescriptors()
          .NativeOnly(),
      Case{"--help into a full standard output is a disk write error", nullptr, {"--help"}, 101,
       "cannot write to standard output", {}}
          .StdoutFull(),
      Case{"a path with control bytes is shown escaped",
       [](const fs::path& d) { fs::create_directory(d / "a\x1b[2J.wav"); }, Join(kFast, {"--wav=a\x1b[2J.wav"}), 2,
       "'a\\x1B[2J.wav' is a directory", {{"a\x1b[2J.wav", State::Directory}}},
  };
  const std::vector<Entry> entries = Entries();
  if (entries.size() < 2) std::fprintf(stderr, "the Node entry is not built (make web-build): only the program ran\n");
  for (const Entry& entry : entries) {
  for (const Case& c : cases) {
    if (c.counts_descriptors && kUnderSanitizers) continue;
    // Another user's rules bind only a program that is not root.
    if (c.as_nobody && ::geteuid() != 0) continue;
    if (c.native_only && entry.node) continue;
    if (c.needs_video && (!testing_support::kVideoInBuild || !testing_support::MediaToolsPresent())) continue;
    const std::string what = entry.name + ": " + c.what;
    ScratchDirectory dir;
    dir.AddFont();
    if (c.as_nobody) {
      fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
      fs::permissions(dir.path() / "BIOSTEXT.DAT", fs::perms::others_read, fs::perm_options::add);
    }
    if (c.before) c.before(dir.path());
    ChildSetup setup;
    setup.program = entry.program;
    std::vector<std::string> arguments = entry.Arguments(c.arguments);
    if (!c.shell.empty()) {
      setup.program = "sh";
      arguments.insert(arguments.begin(),
                       {"-c", c.shell + "; exec \"$0\" \"$@\"", entry.node ? entry.program.string() : QUORL_BINARY});
    }
    if (c.as_nobody) {
      arguments.insert(arguments.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups",
                                           entry.node ? entry.program.string() : QUORL_BINARY});
      setup.program = "setpriv";
    }
    const int full = c.stdout_full ? ::open("/dev/full", O_WRONLY | O_CLOEXEC) : -1;
    if (c.stdout_full) setup.stdout_fd = full;
    ChildProcess child(arguments, dir.path(), setup);
    if (full >= 0) ::close(full);
    if (c.change) {
      child.SleepUntil(std::chrono::duration<double>(c.change_after).count());
      c.change(dir.path());
    }
    if (c.signal_after.count() > 0) {
      child.SleepUntil(std::chrono::duration<double>(c.signal_after).count());
      child.Signal(SIGTERM);
    }
    const auto result = child.Wait(std::chrono::seconds(120));
    EXPECT_EQ(result.exit_code, c.exit_code) << what << "\n" << result.out << result.err;
    EXPECT_NE((result.err + result.out).find(c.message), std::string::npos) << what << ":\n" << result.err;
    for (const char ch : result.err) EXPECT_TRUE(ch == '\n' || (ch >= ' ' && ch <= '~')) << what;
    for (const Expect& e : c.files) CheckState(dir.path(), Case(c).Named(what), e);
    if (!c.keeps_temporaries) CheckNoTemporaries(dir.path(), what);
  }
  }
}

// Eight runs started together on one path: none mixes its data into
// another's, each either writes the whole file or is refused at once, and
// what stands at the end is one whole recording.
TEST(OutputsTest, GivenEightRunsOnOnePathWhenStartedTogetherThenOneWholeFileAndTruthfulLines) {
  ScratchDirectory dir;
  dir.AddFont();
  std::vector<std::unique_ptr<ChildProcess>> runs;
  for (int i = 0; i < 8; ++i) runs.push_back(std::make_unique<ChildProcess>(Join(kFast, {"--wav=same.wav"}), dir.path()));
  int wrote = 0;
  for (auto& run : runs) {
    const auto result = run->Wait(std::chrono::seconds(120));
    if (result.exit_code == 0) {
      ++wrote;
      EXPECT_NE(result.err.find("wrote same.wav"), std::string::npos) << result.err;
    } else {
      EXPECT_EQ(result.exit_code, 2) << result.err;
      EXPECT_NE(result.err.find("same.wav is being written by another run"), std::string::npos) << result.err;
    }
  }
  EXPECT_GE(wrote, 1);
  // Every run that wrote made the same recording: the file is that one.
  ScratchDirectory alone;
  alone.AddFont();
  ASSERT_EQ(testing_support::RunProgram(Join(kFast, {"--wav=same.wav"}), alone.path()).exit_code, 0);
  EXPECT_TRUE(ReadBytes(dir.path() / "same.wav") == ReadBytes(alone.path() / "same.wav"));
  CheckNoTemporaries(dir.path(), "eight runs");
}

}  // namespace
