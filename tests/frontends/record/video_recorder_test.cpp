#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <tuple>
#include <cmath>
#include <filesystem>
#include <random>

#include "common/frontend.h"
#include "driver/driver.h"
#include "driver/options.h"
#include "driver/pass.h"
#include "platform/pc.h"
#include "common/tee_sink.h"
#include "record/video_recorder.h"
#include "scenes/scenes.h"
#include "support/media.h"
#include "support/scratch_directory.h"
#include "toolkit/speaker.h"
#include "vga/dac_access.h"
#include "vga/surface.h"

namespace {

using testing_support::kVideoInBuild;

using platform::kFramePeriodTicks;
using testing_support::ProbeStream;

class VideoRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kVideoInBuild || !testing_support::MediaToolsPresent()) {
      GTEST_SKIP() << "no FFmpeg in this build or no ffmpeg/ffprobe tools";
    }
  }

  // Powers on a PC whose sinks are one video recorder and `beside`, if any.
  void Record(const std::string& name, std::optional<int> scale, const std::function<void()>& run,
              std::unique_ptr<frontends::Frontend> beside = nullptr, int fps = 0) {
    std::optional<frontends::RecordSize> size;
    if (scale) size = frontends::RecordSize{*scale, *scale};
    RecordSized(name, size, run, std::move(beside), fps);
  }
  void RecordSized(const std::string& name, std::optional<frontends::RecordSize> size, const std::function<void()>& run,
                   std::unique_ptr<frontends::Frontend> beside = nullptr, int fps = 0) {
    path_ = scratch_.path() / name;
    frontends::FrontendSettings options;
    options.record_path = path_.string();
    options.record_size = size;
    options.record_fps = fps;
    std::string error;
    sinks_ = std::make_unique<frontends::TeeSink>();
    sinks_->Add(frontends::MakeRecorders(options, 0, "max", false, error));
    ASSERT_FALSE(sinks_->empty()) << error;
    sinks_->Add(std::move(beside));
    platform::PcConfig config;
    config.costs = platform::CostsForPreset("max").value();
    config.sink = sinks_.get();
    config.console_fd = -1;
    driver::PowerOn(config);
    run();
    platform::EndRun(platform::EndReason::Completed);
    sinks_->Close();
    driver::PowerOn({});
  }

  testing_support::ScratchDirectory scratch_;
  std::filesystem::path path_;
  std::unique_ptr<frontends::TeeSink> sinks_;
};

TEST_F(VideoRecorderTest, GivenRandomPicturesWhenRecordedAsMkvThenEveryFrameDecodesToTheScreenExactly) {
  std::vector<std::vector<std::uint8_t>> planes, dacs;
  Record("lossless.mkv", 3, [&] {
    vga::EnterGraphicsMode();
    std::mt19937 random(7);
    for (int f = 0; f < 3; ++f) {
      auto& p = platform::g_pc;
      for (auto& b : p.display.plane) b = static_cast<std::uint8_t>(random());
      for (auto& c : p.dac.registers) c = static_cast<std::uint8_t>(random() & 0x3F);
      planes.emplace_back(p.display.plane.begin(), p.display.plane.end());
      dacs.emplace_back(p.dac.registers.begin(), p.dac.registers.end());
      platform::WaitForRetraceEdge();
    }
  });
  // Frame k shows what the screen held at retrace k + 1.
  for (int f = 0; f < 3; ++f) {
    const auto decoded = testing_support::DecodeFrameRgb(path_, f);
    ASSERT_EQ(decoded.size(), 960u * 600u * 3u);
    EXPECT_TRUE(decoded == testing_support::ExpectedRgb(planes[f], dacs[f], 3)) << "frame " << f;
  }
  EXPECT_EQ(ProbeStream(path_, "v:0", "nb_read_packets"), "3");
}

// The digest of each frame's screen, its indices and its colours (a text
// screen is recorded black).
class ScreenDigests final : public frontends::Frontend {
 public:
  explicit ScreenDigests(std::vector<std::string>& digests) : digests_(digests) {}
  platform::Verdict OnFrame(const platform::Frame& frame) override {
    const bool graphics = frame.mode == platform::VideoMode::Graphics13h;
    std::vector<std::uint8_t> plane(64'000, 0), dac(768, 0);
    if (graphics) {
      plane.assign(frame.pixels, frame.pixels + plane.size());
      dac.assign(frame.dac, frame.dac + dac.size());
    }
    if (digests_.empty() || plane != plane_ || dac != dac_) {
      digest_ = testing_support::ExpectedPaletteFrameDigest(plane, dac, 1);
      plane_ = std::move(plane);
      dac_ = std::move(dac);
    }
    digests_.push_back(digest_);
    return platform::Verdict::GoOn();
  }

 private:
  std::vector<std::string>& digests_;
  std::vector<std::uint8_t> plane_, dac_;
  std::string digest_;
};

// The title holds each picture for ten seconds (keyframes fall inside the
// holds), fades static noise in and out (new pixels every frame) and cycles
// the palette (new colours on the same pixels).
TEST_F(VideoRecorderTest, GivenTheTitleSceneWhenRecordedAsMkvThenEveryFrameDecodesToTheScreenExactly) {
  std::vector<std::string> expected;
  Record("title.mkv", 1, [] {
    vga::EnterGraphicsMode();
    scenes::TitleScene();
  }, std::make_unique<ScreenDigests>(expected));
  const std::vector<std::string> decoded = testing_support::PaletteFrameDigests(path_);
  ASSERT_EQ(decoded.size(), expected.size()) << "the stream decodes with errors or with frames missing";
  ASSERT_GT(expected.size(), 2000u);
  for (std::size_t f = 0; f < expected.size(); ++f) ASSERT_EQ(decoded[f], expected[f]) << "frame " << f;
  EXPECT_GT(testing_support::KeyframePts(path_).size(), 3u);
}

TEST_F(VideoRecorderTest, GivenTheJingleWhenRecordedThenATonesOnsetIsAtItsFramesSample) {
  Record("jingle.mkv", 1, [] {
    vga::EnterGraphicsMode();
    toolkit::PlayTitleJingle();
    platform::Delay(500);
  });
  const auto samples = testing_support::DecodeAudio(path_);
  // Recording starts at retrace 1; row 6 of the jingle starts at retrace
  // 101 after 50 silent ones: recorded frame 100.
  const double frame_100_sample = 100.0 * platform::kFrameRateDen * 48'000 / platform::kFrameRateNum;
  std::size_t onset = static_cast<std::size_t>(frame_100_sample) - 1000;
  while (onset < samples.size() && samples[onset] == 0) ++onset;
  EXPECT_NEAR(static_cast<double>(onset), std::ceil(frame_100_sample), 1.0);
  const platform::Ticks recorded = 163 * kFramePeriodTicks + 500 * platform::kTicksPerMs - kFramePeriodTicks;
  EXPECT_EQ(static_cast<std::int64_t>(samples.size()),
            static_cast<std::int64_t>(std::ceil(static_cast<double>(recorded) * 48'000 / platform::kTicksPerSecond)));
}

// A smooth picture and a grey ramp of its own for each seed, so that every
// scene of the test looks different and codes well.
void ShowScene(int seed) {
  auto& pc = platform::g_pc;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      pc.display.plane[static_cast<std::size_t>(y * 320 + x)] = static_cast<std::uint8_t>((x + 2 * y + 17 * seed) & 0xFF);
    }
  }
  for (std::size_t i = 0; i < 256; ++i) {
    const auto level = static_cast<std::uint8_t>((i / 4 + static_cast<std::size_t>(seed) * 5) & 0x3F);
    pc.dac.registers[3 * i] = level;
    pc.dac.registers[3 * i + 1] = static_cast<std::uint8_t>(63 - level);
    pc.dac.registers[3 * i + 2] = static_cast<std::uint8_t>(level / 2);
  }
}

double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double squares = 0;
  for (std::size_t i = 0; i < a.size(); ++i) squares += (a[i] - b[i]) * (a[i] - b[i]);
  return squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / squares);
}

TEST_F(VideoRecorderTest, GivenHeldPicturesWhenRecordedAsMp4ThenEachRepeatDecodesToTheFrameBefore) {
  // Scenes held for this many frames, in order. The long hold runs the
  // frame numbers past their 10-bit wrap, and the change after it comes
  // more than ten seconds after the opening keyframe.
  const int holds[] = {3, 1, 1, 1200, 2, 1, 40};
  std::vector<int> scene_of_frame;
  std::vector<std::vector<std::uint8_t>> planes, dacs;
  Record("holds.mp4", 1, [&] {
    vga::EnterGraphicsMode();
    for (int scene = 0; scene < static_cast<int>(std::size(holds)); ++scene) {
      ShowScene(scene);
      planes.emplace_back(platform::g_pc.display.plane.begin(), platform::g_pc.display.plane.end());
      dacs.emplace_back(platform::g_pc.dac.registers.begin(), platform::g_pc.dac.registers.end());
      for (int k = 0; k < holds[scene]; ++k) {
        scene_of_frame.push_back(scene);
        platform::WaitForRetraceEdge();
      }
    }
  });
  const std::vector<std::string> digests = testing_support::FrameDigests(path_);
  ASSERT_EQ(digests.size(), scene_of_frame.size()) << "the stream decodes with errors or with frames missing";
  for (std::size_t f = 1; f < digests.size(); ++f) {
    if (scene_of_frame[f] == scene_of_frame[f - 1]) {
      ASSERT_EQ(digests[f], digests[f - 1]) << "frame " << f;
    } else {
      ASSERT_NE(digests[f], digests[f - 1]) << "frame " << f;
    }
  }
  // Each reference picture takes the next frame number, an IDR picture 0:
  // decoders are free to refuse a stream that breaks the rule.
  const testing_support::FrameNumbering numbering = testing_support::ReadFrameNumbering(path_);
  ASSERT_EQ(numbering.pictures.size(), digests.size());
  ASSERT_GT(numbering.max_frame_num, 0);
  int last_reference = 0;
  for (std::size_t f = 0; f < numbering.pictures.size(); ++f) {
    const testing_support::PictureNumber& picture = numbering.pictures[f];
    const int expected = picture.idr ? 0 : (last_reference + 1) % numbering.max_frame_num;
    ASSERT_EQ(picture.frame_num, expected) << "frame " << f;
    if (picture.reference) last_reference = picture.frame_num;
  }
  // The encoder's frames after a run of repeats predict from the right
  // picture: each scene's first frame shows that scene, not the one before.
  // (4:2:0 colour at scale 1, each chroma sample one pixel's of the four it
  // covers, keeps even a good frame near 23 dB.)
  int first = 0;
  for (std::size_t scene = 0; scene < std::size(holds); ++scene) {
    const auto decoded = testing_support::DecodeFrameRgb(path_, first);
    const double shown = Psnr(decoded, testing_support::ExpectedRgb(planes[scene], dacs[scene], 1));
    EXPECT_GT(shown, 21.0) << "scene " << scene;
    if (scene > 0) {
      const double before = Psnr(decoded, testing_support::ExpectedRgb(planes[scene - 1], dacs[scene - 1], 1));
      EXPECT_GT(shown, before + 10.0) << "scene " << scene;
    }
    first += holds[scene];
  }
  // Repeats do not count towards the ten seconds between keyframes.
  EXPECT_EQ(testing_support::KeyframePts(path_), (std::vector<std::int64_t>{0, 1205}));
}

struct ContainerCase {
  const char* name;
  const char* video_codec;
  const char* audio_codec;
};

TEST_F(VideoRecorderTest, GivenEitherContainerWhenRecordedThenCodecsAspectAndRateAreRight) {
  for (const ContainerCase c : {ContainerCase{"a.mp4", "h264", "aac"}, ContainerCase{"a.mkv", "zmbv", "flac"}}) {
    Record(c.name, 2, [] {
      vga::EnterGraphicsMode();
      platform::Delay(2000);
    });
    EXPECT_EQ(ProbeStream(path_, "v:0", "codec_name"), c.video_codec);
    EXPECT_EQ(ProbeStream(path_, "a:0", "codec_name"), c.audio_codec);
    EXPECT_EQ(ProbeStream(path_, "v:0", "width"), "640");
    EXPECT_EQ(ProbeStream(path_, "v:0", "height"), "400");
    EXPECT_EQ(ProbeStream(path_, "v:0", "sample_aspect_ratio"), "5:6");
    EXPECT_EQ(ProbeStream(path_, "v:0", "display_aspect_ratio"), "4:3");
    // Frames at retraces 1 to 140 of the two seconds.
    EXPECT_EQ(ProbeStream(path_, "v:0", "nb_read_packets"), "140") << c.name;
    EXPECT_EQ(ProbeStream(path_, "a:0", "start_time"), ProbeStream(path_, "v:0", "start_time")) << c.name;
  }
  // Without --record-size an MP4 has square pixels at 4:3, each screen pixel
  // 5 x 6; the lossless file is the screen's own size. Any size shows 4:3.
  struct SizeCase {
    const char* name;
    std::optional<frontends::RecordSize> size;
    const char* width;
    const char* height;
    const char* aspect;
  };
  for (const SizeCase& c : {SizeCase{"default.mp4", std::nullopt, "1600", "1200", "1:1"},
                            SizeCase{"default.mkv", std::nullopt, "320", "200", "5:6"},
                            SizeCase{"top.mp4", frontends::RecordSize{10, 12}, "3200", "2400", "1:1"},
                            SizeCase{"old.mp4", frontends::RecordSize{4, 4}, "1280", "800", "5:6"},
                            SizeCase{"wide.mkv", frontends::RecordSize{2, 1}, "640", "200", "5:12"}}) {
    RecordSized(c.name, c.size, [] { platform::Delay(100); });
    EXPECT_EQ(ProbeStream(path_, "v:0", "width"), c.width) << c.name;
    EXPECT_EQ(ProbeStream(path_, "v:0", "height"), c.height) << c.name;
    EXPECT_EQ(ProbeStream(path_, "v:0", "sample_aspect_ratio"), c.aspect) << c.name;
    EXPECT_EQ(ProbeStream(path_, "v:0", "display_aspect_ratio"), "4:3") << c.name;
  }
  // MP4 keeps the exact rate; Matroska counts time in milliseconds.
  Record("rate.mp4", 1, [] { platform::Delay(100); });
  EXPECT_EQ(ProbeStream(path_, "v:0", "r_frame_rate"), "125875/1796");
}

// What a player and a site read first: the index before the data, the
// demo's own name and maker, the program that made the file, a chapter at
// each part of each pass, and a length that is the picture's.
TEST_F(VideoRecorderTest, GivenAPassWithPartsWhenRecordedThenChaptersTagsAndTheIndexFirst) {
  // The steps as the driver announces them, with the frames each shows:
  // the interlude's steps and the Mandelbrot scan behind its words are one
  // chapter, up to the finished picture's mark; a part that shows no frame
  // (the walk here) gives way to the next.
  const std::size_t interlude = driver::StepOfMark("interlude"), mandelbrot = driver::StepOfMark("mandelbrot");
  std::vector<std::tuple<std::uint32_t, std::size_t, int>> steps = {
      {1, driver::StepOfMark("title"), 70}, {1, driver::StepOfMark("greetings"), 35}, {1, driver::StepOfMark("walk"), 0}};
  for (std::size_t step = interlude; step < mandelbrot; ++step) steps.emplace_back(1, step, 7);
  steps.emplace_back(1, mandelbrot, 14);
  steps.emplace_back(2, driver::StepOfMark("title"), 70);
  steps.emplace_back(2, driver::StepOfMark("greetings"), 10);
  const int at_mandelbrot = 105 + 7 * static_cast<int>(mandelbrot - interlude);
  const auto run = [this, &steps] {
    vga::EnterGraphicsMode();
    for (const auto& [pass, step, frames] : steps) {
      sinks_->OnStep(pass, step);
      for (int f = 0; f < frames; ++f) platform::WaitForRetraceEdge();
    }
  };
  for (const char* name : {"parts.mp4", "parts.mkv"}) {
    Record(name, 1, run);
    const std::vector<std::string> chapters = testing_support::ProbeLines(
        path_, "-show_chapters -show_entries chapter=start_time,end_time:chapter_tags=title -of csv=p=0");
    // Chapter k begins at the first frame of its part (frame 0 at retrace 1)
    // and ends where the next begins.
    ASSERT_EQ(chapters.size(), 6u) << name;
    const char* titles[] = {"Title", "Greetings", "Interlude", "Mandelbrot", "Title (pass 2)", "Greetings (pass 2)"};
    const int starts[] = {0, 70, 105, at_mandelbrot, at_mandelbrot + 14, at_mandelbrot + 84, at_mandelbrot + 94};
    for (std::size_t k = 0; k < chapters.size(); ++k) {
      const std::string& line = chapters[k];
      const auto first = line.find(','), second = line.find(',', first + 1);
      ASSERT_NE(second, std::string::npos) << line;
      const double start = std::stod(line.substr(0, first)), end = std::stod(line.substr(first + 1, second - first - 1));
      const double period = double(platform::kFrameRateDen) / platform::kFrameRateNum;
      // Matroska keeps milliseconds.
      EXPECT_NEAR(start, starts[k] * period, 0.002) << name << ": " << line;
      EXPECT_NEAR(end, starts[k + 1] * period, 0.002) << name << ": " << line;
      EXPECT_EQ(line.substr(second + 1), titles[k]) << name;
    }
    // Matroska spells its tags in capitals.
    std::map<std::string, std::string> tags;
    for (const std::string& line : testing_support::ProbeLines(path_, "-show_entries format_tags -of default=nw=1")) {
      const auto equals = line.find('=');
      if (line.rfind("TAG:", 0) != 0 || equals == std::string::npos) continue;
      std::string key = line.substr(4, equals - 4);
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      tags[key] = line.substr(equals + 1);
    }
    EXPECT_EQ(tags["title"], "THE QUORL DEMO") << name;
    EXPECT_EQ(tags["artist"], "MERVOK") << name;
    EXPECT_EQ(tags["encoder"], "quorl " QUORL_VERSION) << name;
    // The whole file lasts as long as its picture.
    const std::vector<std::string> duration =
        testing_support::ProbeLines(path_, "-show_entries format=duration -of csv=p=0");
    ASSERT_EQ(duration.size(), 1u);
    EXPECT_NEAR(std::stod(duration[0]), starts[6] * double(platform::kFrameRateDen) / platform::kFrameRateNum, 0.002)
        << name;
  }
  const std::vector<std::string> boxes = testing_support::TopLevelBoxes(scratch_.path() / "parts.mp4");
  const auto moov = std::find(boxes.begin(), boxes.end(), "moov"), mdat = std::find(boxes.begin(), boxes.end(), "mdat");
  EXPECT_TRUE(moov != boxes.end() && mdat != boxes.end() && moov < mdat) << "the index comes before the data";
}

// At 60 (or 50) frames a second each frame shows the screen as it stood at
// that frame's instant; the sound is the same and lasts as long.
TEST_F(VideoRecorderTest, GivenARateOfItsOwnWhenRecordedThenEachFrameIsTheScreenAtItsInstant) {
  for (const int fps : {60, 50}) {
    std::vector<std::string> shown;  // the digest of emulated frame k's screen
    Record("rate.mkv", 1, [&] {
      vga::EnterGraphicsMode();
      for (int k = 0; k < 150; ++k) {
        // A new picture on most frames, held for a few on some.
        if (k % 5 != 4) ShowScene(k);
        platform::WaitForRetraceEdge();
        shown.push_back(testing_support::ExpectedPaletteFrameDigest(
            std::vector<std::uint8_t>(platform::g_pc.display.plane.begin(), platform::g_pc.display.plane.end()),
            std::vector<std::uint8_t>(platform::g_pc.dac.registers.begin(), platform::g_pc.dac.registers.end()), 1));
      }
    }, nullptr, fps);
    EXPECT_EQ(ProbeStream(path_, "v:0", "r_frame_rate"), std::to_string(fps) + "/1");
    const std::vector<std::string> decoded = testing_support::PaletteFrameDigests(path_);
    // The span of the monitor's 150 frames (the run ends on the last one's
    // instant or within its period), in frames of 1/fps.
    const double period_s = double(platform::kFrameRateDen) / platform::kFrameRateNum;
    ASSERT_GE(decoded.size(), static_cast<std::size_t>(std::ceil(149 * period_s * fps))) << fps;
    ASSERT_LE(decoded.size(), static_cast<std::size_t>(std::ceil(150 * period_s * fps))) << fps;
    for (std::size_t n = 0; n < decoded.size(); ++n) {
      // The monitor's last frame at or before n / fps.
      const auto k = static_cast<std::size_t>(static_cast<std::int64_t>(n) * platform::kFrameRateNum /
                                              (static_cast<std::int64_t>(fps) * platform::kFrameRateDen));
      ASSERT_EQ(decoded[n], shown[k]) << fps << " fps, frame " << n;
    }
    const double audio_s = static_cast<double>(testing_support::DecodeAudio(path_).size()) / 48'000;
    EXPECT_NEAR(audio_s, static_cast<double>(decoded.size()) / fps, 1.0 / fps) << fps;
  }
}

}  // namespace
