/*
 * Runs the program as a child process in a scratch directory with recordings that cannot start,
 * are interrupted or run out of disk, and judges it by exit code, stderr and the files left
 * behind. A recording grows under its name plus ".part" and takes the plain name at the end, so
 * the tests look for leftover part files. The exit codes told apart are 2 for a refused start, 255
 * for an interrupted run and 3 for a failed write.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>

#include "record/video_recorder.h"
#include "support/child_process.h"
#include "support/scratch_directory.h"
#include "support/media.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;

// The first newline must be the last character. The empty check matters: size() - 1 would wrap to
// npos, which is also what find returns for an empty string, so no output at all would pass as one
// line.
bool OneLine(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

// Nothing under the name, nor a part file beside it.
void ExpectNoFile(const fs::path& path) {
  EXPECT_FALSE(fs::exists(path)) << path;
  EXPECT_FALSE(fs::exists(path.string() + ".part")) << path;
}

TEST(RecordFailureTest, GivenABadOutputWhenStartedThenRefusedWithOneLineAndExitTwoLeavingNothing) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> absent;
  };
  testing_support::ScratchDirectory scratch;
  scratch.AddFont();
  fs::create_directory(scratch.path() / "taken.mkv");
  // The cases share one directory, and absent lists what must not be there after a run. It is
  // empty for taken.mkv, because a directory of that name exists beforehand and has to survive, as
  // checked after the loop.
  const Case cases[] = {
      {{"--record=demo.avi"}, {"demo.avi"}},
      {{"--record=demo"}, {"demo"}},
      {{"--wav=missing/demo.wav"}, {"missing/demo.wav"}},
      {{"--record=missing/demo.mkv"}, {"missing/demo.mkv"}},
      {{"--record=taken.mkv"}, {}},
      {{"--wav=/proc/quorl-test.wav"}, {}},
      {{"--wav=same.mkv", "--record=same.mkv"}, {"same.mkv"}},
      // The WAV would be fine: it is not started when the video is refused.
      {{"--wav=fine.wav", "--record=bad.mov"}, {"fine.wav", "bad.mov"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"--frontend=headless", "--speed=max"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto result = RunProgram(arguments, scratch.path());
    EXPECT_EQ(result.exit_code, 2) << c.arguments[0];
    EXPECT_TRUE(OneLine(result.err)) << c.arguments[0] << ": " << result.err;
    EXPECT_EQ(result.out, "") << c.arguments[0];
    for (const auto& name : c.absent) ExpectNoFile(scratch.path() / name);
  }
  EXPECT_TRUE(fs::is_directory(scratch.path() / "taken.mkv"));
}

TEST(RecordFailureTest, GivenAnEndlessRunWhenInterruptedThenExit255WithPlayableFilesAndASayingSo) {
  if (!frontends::VideoRecordingAvailable() || !testing_support::MediaToolsPresent()) GTEST_SKIP();
  testing_support::ScratchDirectory scratch;
  scratch.AddFont();
  testing_support::ChildProcess child(
      {"--frontend=headless", "--speed=max", "--record=cut.mkv", "--record-scale=1", "--wav=cut.wav", "-L"},
      scratch.path());
  // The part file must pass 100,000 bytes before the signal, so that the interrupt cuts a
  // recording that already has data in it. exists comes first because file_size throws on a
  // missing file.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return fs::exists(scratch.path() / "cut.mkv.part") &&
                                                      fs::file_size(scratch.path() / "cut.mkv.part") > 100'000; },
                                         std::chrono::seconds(20)));
  child.Signal(SIGINT);
  const auto result = child.Wait(std::chrono::seconds(20));
  EXPECT_EQ(result.exit_code, 255);
  for (const char* name : {"cut.mkv", "cut.wav"}) {
    EXPECT_TRUE(fs::exists(scratch.path() / name)) << name;
    EXPECT_FALSE(fs::exists(scratch.path() / (std::string(name) + ".part"))) << name;
  }
  EXPECT_GT(std::stoi(testing_support::ProbeStream(scratch.path() / "cut.mkv", "v:0", "nb_read_packets")), 0);
  EXPECT_FALSE(testing_support::DecodeAudio(scratch.path() / "cut.wav").empty());
  const std::string& text = result.err;
  EXPECT_NE(text.find("run cut short: cut.mkv holds the first"), std::string::npos) << text;
  EXPECT_NE(text.find("run cut short: cut.wav holds the first"), std::string::npos) << text;
}

// A 256 KiB file system that the recordings outgrow.
class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(disk_);
    // Mounting needs privileges, and without them the tests are skipped. TearDown runs after a
    // skip too, so mounted_ keeps it from unmounting what was never mounted.
    if (::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "cannot mount a tmpfs";
    mounted_ = true;
    scratch_.AddFont();
  }
  void TearDown() override {
    if (mounted_) ::umount(disk_.c_str());
  }

  testing_support::ScratchDirectory scratch_;
  fs::path disk_ = scratch_.path() / "disk";
  bool mounted_ = false;
};

TEST_F(FullDiskTest, GivenAFullDiskWhenTheWavOutgrowsItThenExitThreeAndAPlayableBeginning) {
  // At 96,000 bytes for a second of emulated sound, 262,144 bytes last less than three seconds.
  const auto result = RunProgram({"--frontend=headless", "--speed=max", "--wav=disk/full.wav"}, scratch_.path());
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_NE(result.err.find("cannot write disk/full.wav"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(disk_ / "full.wav.part"));
  // Whatever whole samples were written are in the header's count.
  if (fs::exists(disk_ / "full.wav")) {
    const auto bytes = testing_support::ReadBytes(disk_ / "full.wav");
    ASSERT_GE(bytes.size(), 44u);
    const std::uint32_t data = bytes[40] | (bytes[41] << 8) | (bytes[42] << 16) | (bytes[43] << 24);
    EXPECT_GT(data, 0u);
    // The count may fall short of the file's end but not pass it: 1000 data bytes fit a file of
    // 1045, whose odd byte is half a sample.
    EXPECT_LE(data + 44u, bytes.size());
  }
}

TEST_F(FullDiskTest, GivenAFullDiskWhenTheVideoOutgrowsItThenExitThreeAndNoPartFile) {
  if (!frontends::VideoRecordingAvailable()) GTEST_SKIP();
  const auto result = RunProgram({"--frontend=headless", "--speed=max", "--record=disk/full.mkv", "--record-scale=1"},
                                 scratch_.path());
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_NE(result.err.find("cannot write disk/full.mkv"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(disk_ / "full.mkv.part"));
  // A missing file is accepted, but one that exists must hold at least one video packet, which
  // takes the media tools to count.
  if (fs::exists(disk_ / "full.mkv") && testing_support::MediaToolsPresent()) {
    EXPECT_GT(std::stoi(testing_support::ProbeStream(disk_ / "full.mkv", "v:0", "nb_read_packets")), 0);
  }
}

}  // namespace
