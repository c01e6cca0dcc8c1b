// The recorders as the program starts them from its options: outputs refused
// before the demo, a whole pass recorded, a run cut short, a disk that fills.

#include <gtest/gtest.h>

#include <atomic>
#include <signal.h>
#include <sys/mount.h>

#include <cmath>
#include <filesystem>

#include "platform/retrace.h"
#include "record/outcome.h"
#include "support/child_process.h"
#include "support/host.h"
#include "support/media.h"
#include "support/scratch_directory.h"

namespace {

using testing_support::kVideoInBuild;

namespace fs = std::filesystem;
using testing_support::ProbeStream;
using testing_support::ReadBytes;
using testing_support::RunProgram;

bool OneLine(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

// Nothing under the name, nor a part file beside it.
void ExpectNoFile(const fs::path& path) {
  EXPECT_FALSE(fs::exists(path)) << path;
  EXPECT_FALSE(fs::exists(path.string() + ".part")) << path;
}

class RecordersTest : public ::testing::Test {
 protected:
  void SetUp() override { scratch_.AddFont(); }
  void TearDown() override {
    if (mounted_) ::umount(disk_.c_str());
  }
  // A 256 KiB file system at disk/ that the recordings outgrow; false where
  // none can be mounted.
  bool MountSmallDisk() {
    fs::create_directory(disk_);
    mounted_ = ::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=256k") == 0;
    return mounted_;
  }
  static bool CanRecordVideo() { return kVideoInBuild && testing_support::MediaToolsPresent(); }

  testing_support::ScratchDirectory scratch_;
  fs::path disk_ = scratch_.path() / "disk";
  bool mounted_ = false;
};

TEST_F(RecordersTest, GivenABadOutputWhenStartedThenRefusedWithOneLineAndExitTwoLeavingNothing) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> absent;
  };
  fs::create_directory(scratch_.path() / "taken.mkv");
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
    const auto result = RunProgram(arguments, scratch_.path());
    EXPECT_EQ(result.exit_code, 2) << c.arguments[0];
    EXPECT_TRUE(OneLine(result.err)) << c.arguments[0] << ": " << result.err;
    EXPECT_EQ(result.out, "") << c.arguments[0];
    for (const auto& name : c.absent) ExpectNoFile(scratch_.path() / name);
  }
  EXPECT_TRUE(fs::is_directory(scratch_.path() / "taken.mkv"));
}

TEST_F(RecordersTest, GivenAHeadlessPassFromTheWalkWhenRecordedThenFramesMatchTheDurationAndTheDumps) {
  if (!CanRecordVideo()) GTEST_SKIP() << "no FFmpeg in this build or no ffmpeg/ffprobe tools";
  const auto result = RunProgram({"--frontend=headless", "--speed=max", "--start-at=walk", "--record=pass.mkv",
                                  "--record-scale=1", "--wav=pass.wav", "--dump=dumps", "--clock=10:00:00.00"},
                                 scratch_.path());
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto mkv = scratch_.path() / "pass.mkv";
  const auto wav_bytes = ReadBytes(scratch_.path() / "pass.wav");
  const double seconds = static_cast<double>(wav_bytes.size() - 44) / 2 / 48'000;
  const double frames = std::stod(ProbeStream(mkv, "v:0", "nb_read_packets"));
  EXPECT_NEAR(frames, seconds * platform::kFrameRateNum / platform::kFrameRateDen, 1.0);
  // At no processor cost the walk takes no time: "THATS ALL" shows from 10 s
  // to 20 s, "  FOLKS  " from 20 s to 30 s.
  const std::pair<int, const char*> held[] = {{15 * 70, "thatsall"}, {25 * 70, "folks"}};
  for (const auto& [frame, name] : held) {
    const auto dumps = scratch_.path() / "dumps";
    const auto vga = ReadBytes(dumps / (std::string("1-") + name + ".vga"));
    const auto dac = ReadBytes(dumps / (std::string("1-") + name + ".dac"));
    EXPECT_TRUE(testing_support::DecodeFrameRgb(mkv, frame) == testing_support::ExpectedRgb(vga, dac, 1)) << name;
  }
}

TEST_F(RecordersTest, GivenAnEndlessRunWhenInterruptedThenExit255WithPlayableFilesAndASayingSo) {
  if (!CanRecordVideo()) GTEST_SKIP() << "no FFmpeg in this build or no ffmpeg/ffprobe tools";
  testing_support::ChildProcess child(
      {"--frontend=headless", "--speed=max", "--record=cut.mkv", "--record-scale=1", "--wav=cut.wav", "-L"},
      scratch_.path());
  const fs::path part = scratch_.path() / "cut.mkv.part";
  ASSERT_TRUE(testing_support::WaitUntil([&] { return fs::exists(part) && fs::file_size(part) > 100'000; },
                                         std::chrono::seconds(20)));
  child.Signal(SIGINT);
  const auto result = child.Wait(std::chrono::seconds(20));
  EXPECT_EQ(result.exit_code, 255);
  for (const char* name : {"cut.mkv", "cut.wav"}) {
    EXPECT_TRUE(fs::exists(scratch_.path() / name)) << name;
    EXPECT_FALSE(fs::exists(scratch_.path() / (std::string(name) + ".part"))) << name;
  }
  EXPECT_GT(std::stoi(ProbeStream(scratch_.path() / "cut.mkv", "v:0", "nb_read_packets")), 0);
  EXPECT_FALSE(testing_support::DecodeAudio(scratch_.path() / "cut.wav").empty());
  EXPECT_NE(result.err.find("run cut short: cut.mkv holds the first"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("run cut short: cut.wav holds the first"), std::string::npos) << result.err;
}

// Samples whose instants lie before emulated instant t: ceil(t * 48,000 / T).
std::int64_t SamplesBefore(platform::Ticks t) {
  return static_cast<std::int64_t>((static_cast<__int128>(t) * 48'000 + platform::kTicksPerSecond - 1) /
                                   platform::kTicksPerSecond);
}

TEST_F(RecordersTest, GivenARunInterruptedAtAnyMomentWhenRecordedThenTheSoundEndsWithThePicture) {
  if (!CanRecordVideo()) GTEST_SKIP() << "no FFmpeg in this build or no ffmpeg/ffprobe tools";
  struct Case {
    std::string file;
    std::vector<std::string> arguments;
    double signal_at_s;
  };
  // Most of the demo's time is spent in holds and palette cycles: a break
  // nearly always lands inside a wait that runs on for seconds.
  const Case cases[] = {
      {"cut.mkv", {}, 0.1}, {"cut.mkv", {}, 3.0}, {"cut.mkv", {"--start-at=walk"}, 4.0}, {"cut.mp4", {}, 3.0}};
  for (const Case& c : cases) {
    const std::string name = c.file + (c.arguments.empty() ? "" : " " + c.arguments[0]) + " at " +
                             std::to_string(c.signal_at_s) + " s";
    // A cut-short recording does not replace an earlier one: a fresh place each time.
    const testing_support::ScratchDirectory dir;
    dir.AddFont();
    std::vector<std::string> arguments{"--frontend=headless", "--record=" + c.file, "--wav=cut.wav", "-L"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // The moment counts from the first frame, which the progress announces:
    // a slow start (a sanitizer build) would otherwise take the break first.
    std::atomic<double> first_frame_s{-1.0};
    testing_support::ChildSetup setup;
    setup.on_stderr_line = [&first_frame_s](const std::string& line, double at_s) {
      if (line.rfind("quorl: recording ", 0) == 0 && first_frame_s.load() < 0) first_frame_s = at_s;
    };
    testing_support::ChildProcess child(arguments, dir.path(), setup);
    ASSERT_TRUE(testing_support::WaitUntil([&] { return first_frame_s.load() >= 0 || !child.Running(); },
                                           std::chrono::seconds(30)))
        << name;
    child.SleepUntil(first_frame_s.load() + c.signal_at_s);
    child.Signal(SIGTERM);
    ASSERT_EQ(child.Wait(std::chrono::seconds(30)).exit_code, 255) << name;
    const fs::path video = dir.path() / c.file;
    const std::int64_t frames = std::stoll(ProbeStream(video, "v:0", "nb_read_packets"));
    ASSERT_GT(frames, 0) << name;
    const auto video_samples = SamplesBefore(frames * platform::kFramePeriodTicks);
    // Matroska keeps no length per stream: the FLAC is decoded, sample-exact.
    // The MP4's track length is ffprobe's, to within the 1,024 samples of an
    // AAC frame.
    const bool mp4 = c.file.ends_with(".mp4");
    const std::int64_t slack = mp4 ? 1023 : 0;
    const auto audio_samples =
        mp4 ? std::llround(std::stod(ProbeStream(video, "a:0", "duration")) * 48'000)
            : static_cast<std::int64_t>(testing_support::DecodeAudio(video).size());
    EXPECT_LE(audio_samples, video_samples + slack) << name;
    EXPECT_GT(audio_samples, video_samples - SamplesBefore(platform::kFramePeriodTicks)) << name;
    // The WAV ends at the same instant; it also holds the sound before the
    // first frame, from a seek's instant as from power-on.
    const std::int64_t lead = SamplesBefore(platform::kFramePeriodTicks);
    const auto wav_samples = static_cast<std::int64_t>((fs::file_size(dir.path() / "cut.wav") - 44) / 2);
    EXPECT_NEAR(static_cast<double>(wav_samples), static_cast<double>(audio_samples + lead),
                static_cast<double>(1 + slack))
        << name;
  }
}

TEST_F(RecordersTest, GivenAFullDiskWhenTheWavOutgrowsItThenExitThreeAndAPlayableBeginning) {
  if (!MountSmallDisk()) GTEST_SKIP() << "cannot mount a tmpfs";
  const auto result = RunProgram({"--frontend=headless", "--speed=max", "--wav=disk/full.wav"}, scratch_.path());
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_NE(result.err.find("cannot write disk/full.wav"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(disk_ / "full.wav.part"));
  // Whatever whole samples were written are in the header's count.
  if (fs::exists(disk_ / "full.wav")) {
    const auto bytes = ReadBytes(disk_ / "full.wav");
    ASSERT_GE(bytes.size(), 44u);
    const std::uint32_t data = bytes[40] | (bytes[41] << 8) | (bytes[42] << 16) | (bytes[43] << 24);
    EXPECT_GT(data, 0u);
    EXPECT_LE(data + 44u, bytes.size());
  }
}

TEST_F(RecordersTest, GivenAFullDiskWhenTheVideoOutgrowsItThenExitThreeAndNoPartFile) {
  if (!kVideoInBuild) GTEST_SKIP();
  if (!MountSmallDisk()) GTEST_SKIP() << "cannot mount a tmpfs";
  const auto result = RunProgram({"--frontend=headless", "--speed=max", "--record=disk/full.mkv", "--record-scale=1"},
                                 scratch_.path());
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_NE(result.err.find("cannot write disk/full.mkv"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(disk_ / "full.mkv.part"));
  if (fs::exists(disk_ / "full.mkv") && testing_support::MediaToolsPresent()) {
    EXPECT_GT(std::stoi(ProbeStream(disk_ / "full.mkv", "v:0", "nb_read_packets")), 0);
  }
  // An MP4 needs its index, moved to the front at the end: none of it is kept.
  const auto mp4 = RunProgram({"--frontend=headless", "--speed=max", "--record=disk/full.mp4"}, scratch_.path());
  EXPECT_EQ(mp4.exit_code, 3);
  EXPECT_NE(mp4.err.find("cannot write disk/full.mp4"), std::string::npos) << mp4.err;
  EXPECT_NE(mp4.err.find("disk/full.mp4 not written"), std::string::npos) << mp4.err;
  ExpectNoFile(disk_ / "full.mp4");
}

// A clip (--seek, --until) holds the frames of the same stretch of a whole
// recording of the run, one for one, and its sound, sample for sample in
// number and to within the recording's own sample grid in level (a clip's
// first sample falls where its first frame does, not on the whole run's
// grid); the progress counts the clip's length.
TEST_F(RecordersTest, GivenAClipWhenRecordedThenItHoldsTheSameStretchAsAWholeRecording) {
  if (!CanRecordVideo()) GTEST_SKIP() << "no FFmpeg in this build or no ffmpeg/ffprobe tools";
  const std::vector<std::string> run = {"--frontend=headless", "--speed=max", "--clock=10:00:00.00"};
  const auto record = [&](const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> arguments = run;
    arguments.push_back("--record=" + name + ".mkv");
    arguments.push_back("--wav=" + name + ".wav");
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return RunProgram(arguments, scratch_.path());
  };
  ASSERT_EQ(record("whole", {}).exit_code, 0);
  const std::vector<std::string> whole = testing_support::PaletteFrameDigests(scratch_.path() / "whole.mkv");
  const std::vector<std::int16_t> whole_wav = testing_support::DecodeAudio(scratch_.path() / "whole.wav");
  const std::vector<std::int16_t> whole_mkv = testing_support::DecodeAudio(scratch_.path() / "whole.mkv");
  ASSERT_GT(whole.size(), 7000u);
  const double period_s = double(platform::kFrameRateDen) / platform::kFrameRateNum;
  // A cut in the gap after the jingle's first row, with its second and
  // third rows ahead; one between two of the title's palette turns in
  // silence; one from the middle of a tone of the first row, whose wave and
  // filters carry on, to the middle of another, whose next tone shapes the
  // last samples.
  struct Clip {
    const char* seek;
    const char* until;
  };
  for (const Clip c : {Clip{"1", "2.5"}, Clip{"33", "36"}, Clip{"0.3", "0.6"}}) {
    const double seek = std::stod(c.seek), until = std::stod(c.until);
    const std::string name = std::string("clip-") + c.seek;
    const auto result = record(name, {std::string("--seek=") + c.seek, std::string("--until=") + c.until});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find(" of " + frontends::FormatDuration(until - seek)), std::string::npos)
        << "the progress counts the clip: " << result.err;
    const std::vector<std::string> clip = testing_support::PaletteFrameDigests(scratch_.path() / (name + ".mkv"));
    // From the whole run's first frame at or after the seek to its first at
    // or after the end, which ends the run; the whole recording's frame 0 is
    // retrace 1.
    const auto first = static_cast<std::size_t>(std::ceil(seek / period_s)) - 1;
    const auto last = static_cast<std::size_t>(std::ceil(until / period_s)) - 1;
    EXPECT_EQ(clip.size(), last - first + 1) << name;
    ASSERT_LE(first + clip.size(), whole.size());
    for (std::size_t k = 0; k < clip.size(); ++k) ASSERT_EQ(clip[k], whole[first + k]) << name << ", frame " << k;
    // The clip's instant 0 is the whole run's retrace `first`, a frame before
    // its first picture; both files of the clip hold the whole run's samples
    // from the first at or after that instant on: the WAV's to the end of
    // the clip's last frame, the video's to its start, as the whole files do.
    const auto samples_before_retrace = [](std::size_t k) {
      return static_cast<std::size_t>(SamplesBefore(static_cast<platform::Ticks>(k) * platform::kFramePeriodTicks));
    };
    const std::size_t at = samples_before_retrace(first);
    const std::size_t wav_end = samples_before_retrace(last + 1);
    const std::size_t mkv_end = samples_before_retrace(last);
    struct Track {
      const char* file;
      const std::vector<std::int16_t>& whole;
      std::size_t end;
    };
    for (const Track& track : {Track{".wav", whole_wav, wav_end}, Track{".mkv", whole_mkv, mkv_end}}) {
      const std::vector<std::int16_t> sound = testing_support::DecodeAudio(scratch_.path() / (name + track.file));
      ASSERT_LE(track.end, track.whole.size()) << name << track.file;
      ASSERT_EQ(sound.size(), track.end - at) << name << track.file;
      std::size_t sounding = 0;
      for (std::size_t i = 0; i < sound.size(); ++i) {
        ASSERT_EQ(sound[i], track.whole[at + i]) << name << track.file << ", sample " << i;
        sounding += sound[i] != 0 ? 1 : 0;
      }
      // Two of the clips hold tones.
      if (seek < 2) {
        EXPECT_GT(sounding, sound.size() / 4) << name << track.file;
      }
    }
  }
}

}  // namespace
