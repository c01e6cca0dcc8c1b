// The player's keys and pointer in the real window under Xvfb: pause, step,
// seek, jump, the timeline and its click, screenshots while paused, and a
// recording made while the viewer pauses and seeks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "driver/pass.h"
#include "platform/retrace.h"
#include "window_fixture.h"

namespace window_tests {
namespace {

using platform::kFramePeriodTicks;
using platform::kTicksPerSecond;

// The window's player lines (QUORL_REPORT_PLAYER=1), as they come.
class PlayerLines {
 public:
  void Take(const std::string& line) {
    // "paused at tick N", "resumed at tick N" or "shown at tick N".
    constexpr std::string_view kAt = " at tick ";
    const std::size_t at = line.find(kAt);
    if (at == std::string::npos) return;
    const std::string kind = line.substr(0, at);
    if (kind != "paused" && kind != "resumed" && kind != "shown") return;
    const std::string number = line.substr(at + kAt.size());
    if (number.empty() || number.find_first_not_of("-0123456789") != std::string::npos) return;
    const std::lock_guard lock(mutex_);
    lines_.push_back({kind, std::stoll(number)});
  }
  // Waits for the next line of this kind after those already taken; its tick.
  std::optional<platform::Ticks> Next(const std::string& what, std::chrono::milliseconds timeout = 10s) {
    std::optional<platform::Ticks> tick;
    WaitUntil([&] {
      const std::lock_guard lock(mutex_);
      while (read_ < lines_.size()) {
        const auto& [kind, at] = lines_[read_++];
        if (kind == what) {
          tick = at;
          return true;
        }
      }
      return false;
    }, timeout);
    return tick;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, platform::Ticks>> lines_;
  std::size_t read_ = 0;
};

class PlayerKeysTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped()) return;
    if (!ToolAvailable("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  }

  std::unique_ptr<ChildProcess> StartPlayer(std::vector<std::string> arguments) {
    testing_support::ChildSetup setup;
    setup.set_environment = {display_->Environment(), "SDL_AUDIODRIVER=dummy", "QUORL_REPORT_PLAYER=1"};
    setup.on_stderr_line = [this](const std::string& line, double) { lines_.Take(line); };
    arguments.insert(arguments.end(), {"--frontend=window", "--scale=1", "--clock=12:34:56.78"});
    auto quorl = std::make_unique<ChildProcess>(arguments, dir_.path(), setup);
    EXPECT_TRUE(WaitUntil([&] { return OnDisplay("xdotool search --onlyvisible --name quorl >/dev/null") == 0; }, 15s));
    return quorl;
  }
  int Keys(const std::string& keys) {
    return OnDisplay("xdotool search --onlyvisible --name quorl windowfocus --sync key --delay 150 " + keys);
  }
  // A key that ends the run: xdotool may find the window gone as the key
  // goes up, and says so.
  void EndKey(const std::string& key) {
    OnDisplay("xdotool search --onlyvisible --name quorl windowfocus --sync key " + key + " 2>/dev/null");
  }
  std::vector<unsigned char> Png(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "quorl-%04d.png", number);
    const auto path = dir_.path() / name;
    WaitUntil([&] { return std::filesystem::exists(path); }, 5s);
    return ReadBytes(path);
  }

  PlayerLines lines_;
};

TEST_F(PlayerKeysTest, GivenAPlayingWindowWhenTheViewerPausesStepsSeeksAndClicksThenEachLandsWhereAsked) {
  auto quorl = StartPlayer({"--seek=greetings"});
  std::this_thread::sleep_for(1s);
  ASSERT_EQ(Keys("space"), 0);
  const std::optional<platform::Ticks> paused = lines_.Next("paused");
  ASSERT_TRUE(paused);

  // Paused, the picture stands still: two screenshots a second apart, one
  // with the timeline on screen and one without, are the same picture.
  const Image with_timeline = Screenshot();
  ASSERT_EQ(Keys("s"), 0);
  std::this_thread::sleep_for(1s);
  ASSERT_EQ(Keys("o"), 0);
  std::this_thread::sleep_for(300ms);
  const Image without_timeline = Screenshot();
  ASSERT_EQ(Keys("s"), 0);
  const auto first = Png(1);
  const auto second = Png(2);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, second) << "the picture moved while paused, or the timeline went into the screenshot";
  EXPECT_NE(with_timeline.rgb, without_timeline.rgb) << "the timeline never showed on screen";

  // A frame on and back; 5 s on; the start of the pass; the next part.
  ASSERT_EQ(Keys("period"), 0);
  EXPECT_EQ(lines_.Next("shown"), *paused + kFramePeriodTicks);
  ASSERT_EQ(Keys("comma"), 0);
  EXPECT_EQ(lines_.Next("shown"), *paused);
  ASSERT_EQ(Keys("Right"), 0);
  const std::optional<platform::Ticks> on = lines_.Next("shown");
  ASSERT_TRUE(on);
  EXPECT_GE(*on, *paused + 5 * kTicksPerSecond);
  EXPECT_LT(*on, *paused + 5 * kTicksPerSecond + kFramePeriodTicks);
  // Two keys at once (as a held key's repeats come) seek twice.
  ASSERT_EQ(OnDisplay("xdotool search --onlyvisible --name quorl windowfocus --sync key --delay 0 Right Right"), 0);
  platform::Ticks from = *on;
  for (int key = 0; key < 2; ++key) {
    const std::optional<platform::Ticks> landed = lines_.Next("shown");
    ASSERT_TRUE(landed);
    EXPECT_GE(*landed, from + 5 * kTicksPerSecond);
    EXPECT_LT(*landed, from + 5 * kTicksPerSecond + kFramePeriodTicks);
    from = *landed;
  }
  ASSERT_EQ(Keys("Home"), 0);
  const std::optional<platform::Ticks> start = lines_.Next("shown");
  ASSERT_TRUE(start);
  EXPECT_LT(*start, kTicksPerSecond);
  ASSERT_EQ(Keys("Next"), 0);
  const std::optional<platform::Ticks> greetings = lines_.Next("shown");
  ASSERT_TRUE(greetings);
  EXPECT_GT(*greetings, *start + 30 * kTicksPerSecond) << "not past the title";
  EXPECT_LT(*greetings, *paused) << "not at the start of the greetings";

  // The step paused the run again, which shows the timeline; a click in
  // the middle of its bar seeks to the middle of the run (4:11.9 at p60),
  // within a bar pixel.
  std::this_thread::sleep_for(2500ms);
  ASSERT_EQ(OnDisplay("xdotool search --onlyvisible --name quorl mousemove --window %1 160 228 click 1"), 0);
  const std::optional<platform::Ticks> middle = lines_.Next("shown");
  ASSERT_TRUE(middle);
  const double length_s = 251.9;
  EXPECT_NEAR(static_cast<double>(*middle) / kTicksPerSecond, length_s / 2, 1.0);

  ASSERT_EQ(Keys("space"), 0);
  EXPECT_EQ(lines_.Next("resumed"), middle);
  EndKey("q");
  EXPECT_EQ(quorl->Wait(5s).exit_code, 255);
}

// A recording made while playing holds what was shown: the second paused
// is not in it, a seek back is a cut, and its sound ends with its pictures.
TEST_F(PlayerKeysTest, GivenARecordingWhenTheViewerPausesAndSeeksBackThenTheFilesHoldWhatWasShown) {
  if (!ToolAvailable("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  auto quorl = StartPlayer({"--seek=greetings", "--record=x.mkv", "--wav=x.wav"});
  std::this_thread::sleep_for(1500ms);
  ASSERT_EQ(Keys("space"), 0);
  const std::optional<platform::Ticks> paused = lines_.Next("paused");
  ASSERT_TRUE(paused);
  std::this_thread::sleep_for(1500ms);
  ASSERT_EQ(Keys("space"), 0);
  ASSERT_TRUE(lines_.Next("resumed"));
  const auto resumed_at = std::chrono::steady_clock::now();
  ASSERT_EQ(Keys("Left"), 0);
  std::this_thread::sleep_for(1s);
  EndKey("Escape");
  const auto ended_at = std::chrono::steady_clock::now();
  const testing_support::ProgramResult result = quorl->Wait(10s);
  ASSERT_EQ(result.exit_code, 255) << result.err;

  const auto wav = ReadBytes(dir_.path() / "x.wav");
  ASSERT_GT(wav.size(), 44u) << result.err;
  const double wav_s = static_cast<double>(wav.size() - 44) / 2 / 48'000;
  const auto probe = dir_.path() / "probe.txt";
  ASSERT_EQ(std::system(("ffprobe -v error -show_entries format=duration -of csv=p=0 " + (dir_.path() / "x.mkv").string() +
                         " > " + probe.string()).c_str()),
            0);
  const auto text = ReadBytes(probe);
  const double video_s = std::stod(std::string(text.begin(), text.end()));
  // The sound ends with the pictures, within a frame.
  EXPECT_NEAR(wav_s, video_s, 1.0 / 70) << "wav " << wav_s << " s, video " << video_s << " s";
  // What was shown: the play from the greetings' start (a run that starts
  // with --seek is recorded from there) up to the pause, and from the
  // resume to the end; the 1.5 s paused is not in it.
  const double before_pause_s = static_cast<double>(*paused) / kTicksPerSecond - driver::StepSeconds(0, "p60");
  const double after_s = std::chrono::duration<double>(ended_at - resumed_at).count();
  const double shown_s = before_pause_s;
  EXPECT_GT(video_s, after_s) << "the part after the resume is missing";
  EXPECT_LT(video_s, shown_s + after_s + 0.5) << "more than was shown: the pause was recorded";
  EXPECT_GT(video_s, shown_s + after_s - 0.7) << "less than was shown";
}

// Through SDL's disk audio driver, which plays about in real time into a
// file (a 256-sample buffer each 6 ms, a little slow, so that its queue
// never runs dry on its own as at its default of 5 ms):
// wherever the sound stops for a pause or a seek's run-up and starts again,
// it fades over a millisecond instead of breaking off mid-wave; `m` mutes
// it the same way.
TEST_F(PlayerKeysTest, GivenTheJingleWhenPausedMutedAndSeekedThenTheSoundFadesOutAndInWithoutAClick) {
  testing_support::ChildSetup setup;
  setup.set_environment = {display_->Environment(), "SDL_AUDIODRIVER=disk",
                           "SDL_DISKAUDIOFILE=" + (dir_.path() / "sound.raw").string(), "SDL_DISKAUDIODELAY=6",
                           "QUORL_REPORT_PLAYER=1"};
  setup.on_stderr_line = [this](const std::string& line, double) { lines_.Take(line); };
  auto quorl = std::make_unique<ChildProcess>(
      std::vector<std::string>{"--frontend=window", "--scale=1", "--clock=12:34:56.78"}, dir_.path(), setup);
  ASSERT_TRUE(WaitUntil([&] { return OnDisplay("xdotool search --onlyvisible --name quorl >/dev/null") == 0; }, 15s));
  // The jingle sounds from the title's start for 2.3 s.
  std::this_thread::sleep_for(700ms);
  ASSERT_EQ(Keys("space"), 0);
  ASSERT_TRUE(lines_.Next("paused"));
  std::this_thread::sleep_for(500ms);
  ASSERT_EQ(Keys("space"), 0);
  ASSERT_TRUE(lines_.Next("resumed"));
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(Keys("m"), 0);
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(Keys("m"), 0);
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(Keys("Left"), 0);
  std::this_thread::sleep_for(600ms);
  EndKey("Escape");
  EXPECT_EQ(quorl->Wait(5s).exit_code, 255);

  const auto bytes = ReadBytes(dir_.path() / "sound.raw");
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  // At 0.3 of full scale the speaker's wave swings to about 9,800; a
  // millisecond's fade leaves a fifth of that in its last eight samples.
  constexpr int kNear = 2'500;
  constexpr std::size_t kEdge = 8;
  constexpr std::size_t kSilence = 96;  // 2 ms of zeros: the sound stopped
  int stops = 0;
  int sounding = 0;
  for (std::size_t i = kEdge; i + kSilence < samples.size(); ++i) {
    sounding += std::abs(samples[i]) > 5'000 ? 1 : 0;
    if (samples[i] == 0 || samples[i + 1] != 0) continue;
    if (!std::all_of(samples.begin() + static_cast<std::ptrdiff_t>(i + 1),
                     samples.begin() + static_cast<std::ptrdiff_t>(i + 1 + kSilence), [](std::int16_t v) { return v == 0; })) {
      continue;
    }
    ++stops;
    for (std::size_t k = i + 1 - kEdge; k <= i; ++k) {
      ASSERT_LE(std::abs(samples[k]), kNear) << "the sound broke off at sample " << i;
    }
  }
  EXPECT_GT(sounding, 10'000) << "the jingle was not heard";
  EXPECT_GE(stops, 3) << "the pause, the mute and the seek should each stop the sound";
}

}  // namespace
}  // namespace window_tests
