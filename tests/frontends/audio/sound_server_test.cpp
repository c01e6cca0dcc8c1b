// The speaker as a user hears it: the window front end plays the title
// under Xvfb through a sound server of its own, whose null sink is recorded
// from its monitor and compared with the --wav of the same run. The jingle
// is measured for when it starts against the pacing clock, for gaps inside
// its runs, for how far its runs move from their schedule, and for the pitch
// of each of its 95 tones, one retrace at a time.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/retrace.h"
#include "support/child_process.h"
#include "support/scratch_directory.h"
#include "support/sound_measure.h"
#include "support/sound_server.h"
#include "support/virtual_display.h"

namespace {

using namespace std::chrono_literals;
using testing_support::kMeasureRateHz;
using testing_support::MonitorRecording;
using testing_support::SinkRecording;
using testing_support::SoundServer;
using testing_support::Span;

// One retrace in samples: 48,000 x 359,200 / 25,175,000.
constexpr double kRetraceSamples =
    static_cast<double>(kMeasureRateHz) * platform::kFrameRateDen / platform::kFrameRateNum;
constexpr auto kJingleFrames = 163;
// Louder than this is sound: a tenth of the speaker's level.
constexpr int kLoud = 1000;
// Quieter than this inside a run is a gap: a thirtieth of the level.
constexpr int kQuiet = 300;
// The runs are apart by 15 and 50 retraces of silence.
constexpr std::size_t kRunSilence = kMeasureRateHz / 20;
// Half a millisecond: shorter than half a period of the lowest tone
// (1,100 Hz) at full level cannot be quiet.
constexpr std::size_t kGapSamples = kMeasureRateHz / 2000;
constexpr int kAudibleTones = 95;
// Each tone's pitch is measured over its retrace less a millisecond at
// either end: a tone starts where the timer is reprogrammed, and the wave's
// phase starts again there.
constexpr std::size_t kToneGuardSamples = kMeasureRateHz / 1000;

// The instant at which the window front end anchored emulated time to the
// host's steady clock.
struct PacingAnchor {
  platform::Ticks tick = 0;
  std::chrono::steady_clock::time_point host{};
};

std::optional<PacingAnchor> ParseAnchor(const std::string& line) {
  long long tick = 0;
  long long host_ns = 0;
  if (std::sscanf(line.c_str(), "paced from tick %lld at steady %lld ns", &tick, &host_ns) != 2) return std::nullopt;
  return PacingAnchor{tick, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(host_ns))};
}

// What the jingle sounded like at the sink, against the WAV of the run.
struct JingleFigures {
  double onset_latency_ms = 0.0;
  int gaps = 0;
  std::size_t longest_gap_samples = 0;
  // The largest distance of a run's start or end from its schedule, the
  // schedule being the WAV's timing from the jingle's first sample heard.
  double drift_ms = 0.0;
  int tones = 0;
  int tones_off_pitch = 0;  // by more than 1 %
  double worst_pitch_error_percent = 0.0;
  std::string off_pitch;
  // What the program said its device played in place of missing samples
  // while the jingle played: the demo thread came too late.
  int short_samples = 0;

  std::string Summary() const {
    std::ostringstream out;
    out << "onset latency " << onset_latency_ms << " ms; " << gaps << " gaps (longest " << longest_gap_samples
        << " samples); drift " << drift_ms << " ms; " << tones_off_pitch << " of " << tones
        << " tones off pitch by more than 1 % (worst " << worst_pitch_error_percent << " %); the device found "
        << short_samples << " samples missing" << off_pitch;
    return out.str();
  }
};

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

JingleFigures MeasureJingle(const std::vector<std::int16_t>& wav, const SinkRecording& heard,
                            const PacingAnchor& anchor, const std::vector<Span>& wav_runs) {
  JingleFigures figures;
  const std::vector<std::int16_t>& sink = heard.samples;
  const Span& first_run = wav_runs.front();
  const std::size_t onset = testing_support::FirstLoud(sink, 0, kLoud);
  // WAV sample n is emulated instant n / 48,000 s; the pacer says when that was due.
  const double due_ticks = static_cast<double>(first_run.begin) * platform::kTicksPerSecond / kMeasureRateHz;
  const auto due = anchor.host + std::chrono::nanoseconds(static_cast<std::int64_t>(
                                     (due_ticks - static_cast<double>(anchor.tick)) * 1000.0 / platform::kTicksPerUs));
  figures.onset_latency_ms = Ms(heard.TimeOf(static_cast<double>(onset)) - due);

  // In the sink, where the schedule puts WAV sample n.
  const auto scheduled = [&](std::size_t n) { return static_cast<std::ptrdiff_t>(onset + (n - first_run.begin)); };
  const auto window = static_cast<std::ptrdiff_t>(kRetraceSamples);
  for (const Span& run : wav_runs) {
    const std::ptrdiff_t begin_at = std::max<std::ptrdiff_t>(scheduled(run.begin) - window, 0);
    const auto begin = static_cast<std::ptrdiff_t>(testing_support::FirstLoud(sink, static_cast<std::size_t>(begin_at), kLoud));
    std::ptrdiff_t end = std::min<std::ptrdiff_t>(scheduled(run.end) + window, static_cast<std::ptrdiff_t>(sink.size()));
    while (end > begin && std::abs(sink[static_cast<std::size_t>(end - 1)]) <= kLoud) --end;
    for (const std::ptrdiff_t moved : {begin - scheduled(run.begin), end - scheduled(run.end)}) {
      figures.drift_ms = std::max(figures.drift_ms, std::abs(static_cast<double>(moved)) * 1000.0 / kMeasureRateHz);
    }
    // Every quiet span inside the run as heard, its gate's ramps left aside.
    const Span inside{static_cast<std::size_t>(begin) + kGapSamples, static_cast<std::size_t>(end) - kGapSamples};
    for (const Span& gap : testing_support::QuietSpans(sink, inside, kQuiet, kGapSamples)) {
      ++figures.gaps;
      figures.longest_gap_samples = std::max(figures.longest_gap_samples, gap.length());
    }
    // The run's tones, one retrace each, on the schedule.
    const auto run_tones = static_cast<int>(std::lround(static_cast<double>(run.length()) / kRetraceSamples));
    for (int k = 0; k < run_tones; ++k) {
      const auto from = run.begin + static_cast<std::size_t>(std::lround(k * kRetraceSamples)) + kToneGuardSamples;
      const auto to = run.begin + static_cast<std::size_t>(std::lround((k + 1) * kRetraceSamples)) - kToneGuardSamples;
      const double meant_hz = testing_support::MeasuredFrequencyHz(wav, from, to);
      const double heard_hz = testing_support::MeasuredFrequencyHz(sink, static_cast<std::size_t>(scheduled(from)),
                                                                   static_cast<std::size_t>(scheduled(to)));
      const double error_percent = meant_hz > 0.0 ? 100.0 * std::abs(heard_hz - meant_hz) / meant_hz : 100.0;
      ++figures.tones;
      figures.worst_pitch_error_percent = std::max(figures.worst_pitch_error_percent, error_percent);
      if (error_percent > 1.0) {
        ++figures.tones_off_pitch;
        figures.off_pitch += "\n  tone " + std::to_string(figures.tones) + ": " + std::to_string(meant_hz) +
                             " Hz meant, " + std::to_string(heard_hz) + " Hz heard";
      }
    }
  }
  return figures;
}

struct SinkCase {
  const char* name;
  // Started only once the sink plays: an idle null sink has rendered up to
  // two seconds ahead, and a stream that comes in then waits for that, as a
  // device that is slow to wake up would make it wait.
  bool sink_running_before = false;
  // With every core kept busy beside it (stress-ng), several plays, each
  // of which must hold: no play again for a busy host.
  bool under_load = false;
};

void PrintTo(const SinkCase& sink, std::ostream* out) { *out << sink.name; }

class SpeakerAudioTest : public ::testing::TestWithParam<SinkCase> {
 protected:
  void SetUp() override {
    if (!testing_support::ToolAvailable("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    dir_.AddFont();
  }

  // Plays the title once, on a sound server and a display of their own, and
  // measures the jingle; `underruns` is how often the server found the
  // stream empty while it played.
  void PlayTitle(int attempt, JingleFigures& figures, int& underruns);

  testing_support::ScratchDirectory dir_;
};

void SpeakerAudioTest::PlayTitle(int attempt, JingleFigures& figures, int& underruns) {
  const std::string name = std::to_string(attempt);
  const SoundServer server(dir_.path() / ("pa" + name));
  if (!server.why_not().empty()) GTEST_SKIP() << "no sound server to play through: " << server.why_not();
  const testing_support::VirtualDisplay display;
  ASSERT_FALSE(display.display().empty()) << display.why_not();
  MonitorRecording recording(server);
  if (GetParam().sink_running_before) {
    ASSERT_TRUE(testing_support::WaitUntil([&] { return recording.samples() > 0; }, 10s)) << "the sink never played";
  }
  std::mutex mutex;
  std::vector<PacingAnchor> anchors;
  std::vector<std::pair<std::chrono::steady_clock::time_point, int>> shortfalls;
  testing_support::ChildSetup setup = server.ClientSetup();
  setup.set_environment.insert(setup.set_environment.end(), {display.Environment(), "QUORL_REPORT_PACING=1"});
  setup.on_stderr_line = [&](const std::string& line, double) {
    const std::scoped_lock lock(mutex);
    if (const auto anchor = ParseAnchor(line)) anchors.push_back(*anchor);
    unsigned samples = 0;
    if (std::sscanf(line.c_str(), "sound short by %u samples", &samples) == 1) {
      shortfalls.emplace_back(std::chrono::steady_clock::now(), static_cast<int>(samples));
    }
  };
  const std::string wav_name = "title" + name + ".wav";
  testing_support::ChildProcess quorl({"--frontend=window", "--scale=1", "--start-at=title", "--wav=" + wav_name},
                                      dir_.path(), setup);
  const auto anchored = [&] {
    const std::scoped_lock lock(mutex);
    return !anchors.empty();
  };
  ASSERT_TRUE(testing_support::WaitUntil(anchored, 20s)) << "the window never paced a frame";
  const PacingAnchor anchor = [&] {
    const std::scoped_lock lock(mutex);
    return anchors.front();
  }();
  // The jingle, then time for its end to reach the sink; the rest of the
  // title is not needed.
  const auto jingle_heard = anchor.host + std::chrono::nanoseconds(platform::kFramePeriodTicks * kJingleFrames * 1000 /
                                                                   platform::kTicksPerUs) + 100ms;
  std::this_thread::sleep_until(jingle_heard + 400ms);
  quorl.Signal(SIGTERM);
  const auto result = quorl.Wait(5s);
  ASSERT_EQ(result.exit_code, 255) << result.err;
  const SinkRecording heard = recording.Stop();
  underruns = server.UnderrunsBetween(anchor.host, jingle_heard);
  {
    const std::scoped_lock lock(mutex);
    ASSERT_EQ(anchors.size(), 1u) << "the host fell behind and the pacer anchored again:\n" << result.err;
  }

  const auto wav = testing_support::ReadWavSamples(testing_support::ReadBytes(dir_.path() / wav_name));
  const auto wav_runs = testing_support::SoundingRuns(wav, kLoud, kRunSilence);
  ASSERT_EQ(wav_runs.size(), 3u) << "the WAV holds the jingle's three runs";
  // The WAV is exact: the gap detector finds nothing in it.
  for (const Span& run : wav_runs) {
    ASSERT_TRUE(testing_support::QuietSpans(wav, Span{run.begin + kGapSamples, run.end - kGapSamples}, kQuiet,
                                            kGapSamples)
                    .empty());
  }
  ASSERT_LT(testing_support::FirstLoud(heard.samples, 0, kLoud), heard.samples.size()) << "the sink heard nothing";
  figures = MeasureJingle(wav, heard, anchor, wav_runs);
  {
    const std::scoped_lock lock(mutex);
    // Said as the next frame's sound is queued, a frame after the hole at most.
    for (const auto& [at, samples] : shortfalls) {
      if (at > anchor.host && at < jingle_heard + 20ms) figures.short_samples += samples;
    }
  }
  ASSERT_EQ(figures.tones, kAudibleTones) << figures.Summary();
}

INSTANTIATE_TEST_SUITE_P(Sinks, SpeakerAudioTest,
                         ::testing::Values(SinkCase{"SlowToStart", false}, SinkCase{"AlreadyPlaying", true},
                                           SinkCase{"UnderLoad", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every core busy with stress-ng's processor stressors, at the same
// priority as the program, for as long as the object lives and at most
// `longest`; stopped with it, the test passed or not.
class CpuLoad {
 public:
  explicit CpuLoad(std::chrono::seconds longest) {
    testing_support::ChildSetup setup;
    setup.program = "stress-ng";
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    stress_ = std::make_unique<testing_support::ChildProcess>(
        std::vector<std::string>{"--cpu", std::to_string(cores), "--timeout", std::to_string(longest.count()) + "s",
                                 "--quiet"},
        std::filesystem::temp_directory_path(), setup);
  }
  bool running() const { return stress_->Running(); }

 private:
  // Its destructor sends SIGTERM, on which stress-ng stops its workers.
  std::unique_ptr<testing_support::ChildProcess> stress_;
};

TEST_P(SpeakerAudioTest, GivenTheTitleThroughASoundServerThenTheJingleIsHeardOnTimeWithoutGapsDriftOrPitchErrors) {
  // A play in which the server itself found the stream empty, while the
  // program's own queue never ran short, measured a sound server that its
  // host left too long off the processor, not the program: that one is
  // played again, a few times at most. Under load six plays must hold.
  const bool under_load = GetParam().under_load;
  const int plays = under_load ? 6 : 1;
  constexpr int kReplays = 3;
  constexpr double kFrameMs = 1000.0 * platform::kFrameRateDen / platform::kFrameRateNum;
  std::optional<CpuLoad> load;
  if (under_load) {
    if (!testing_support::ToolAvailable("stress-ng")) GTEST_SKIP() << "stress-ng is not installed";
    load.emplace(std::chrono::seconds(240));
    // The stressors start.
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(load->running()) << "stress-ng did not start";
  }
  int replays = 0;
  for (int play = 1; play <= plays + replays; ++play) {
    JingleFigures figures;
    int underruns = 0;
    PlayTitle(play, figures, underruns);
    if (HasFatalFailure() || IsSkipped()) return;
    std::printf("[ figures  ] %s %d: %s; the server ran dry %d times\n", GetParam().name, play,
                figures.Summary().c_str(), underruns);
    const bool met = figures.onset_latency_ms >= 0.0 && figures.onset_latency_ms <= 50.0 && figures.gaps == 0 &&
                     figures.drift_ms < kFrameMs && figures.tones_off_pitch == 0;
    if (!met && underruns > 0 && figures.short_samples == 0 && replays < kReplays) {
      ++replays;
      continue;
    }
    EXPECT_LE(figures.onset_latency_ms, 50.0) << "play " << play << ": " << figures.Summary();
    EXPECT_GE(figures.onset_latency_ms, 0.0) << "play " << play << ": " << figures.Summary();
    EXPECT_EQ(figures.gaps, 0) << "play " << play << ": " << figures.Summary();
    EXPECT_LT(figures.drift_ms, kFrameMs) << "play " << play << ": " << figures.Summary();
    EXPECT_EQ(figures.tones_off_pitch, 0) << "play " << play << ": " << figures.Summary();
  }
  std::printf("[ figures  ] %s: %d plays held, %d played again after the server ran dry\n", GetParam().name, plays,
              replays);
}

}  // namespace
