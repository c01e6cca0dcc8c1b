// The queue keeper against a simulated device that takes whole buffers at
// its own clock's pace, while blocks come a frame apart as the pacer sends
// them: what was queued, when the device found too little, and how far the
// sound moved from its schedule.

#include "audio/queue_keeper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

#include "platform/retrace.h"

namespace {

using frontends::QueueKeeper;
using frontends::QueuePlan;

constexpr double kRateHz = 48'000.0;
constexpr double kFrameSamples = kRateHz * platform::kFrameRateDen / platform::kFrameRateNum;
constexpr std::uint32_t kBuffer = 256;

struct Simulation {
  // The device's clock against the host's, in parts per million.
  double device_ppm = 0.0;
  // Where in its buffer period the device is when the first block comes.
  double phase = 0.0;
  // Host seconds at which the device takes nothing and loses that time.
  std::function<bool(double)> device_stalled = [](double) { return false; };
  // Host seconds at which the device is late, taking what it missed after.
  std::function<bool(double)> device_late = [](double) { return false; };
  // Frames whose block comes late, by this many samples.
  std::function<double(std::int64_t)> frame_late = [](std::int64_t) { return 0.0; };
  // Frames whose block is silent.
  std::function<bool(std::int64_t)> silent = [](std::int64_t) { return false; };
};

struct Outcome {
  int underruns = 0;
  int stretches = 0;
  int shrinks = 0;
  std::int64_t left_out = 0;
  int restarts = 0;
  // Samples queued or played other than the blocks themselves since the
  // start, with what was left out taken off: how far the sound moved from
  // its schedule.
  std::int64_t moved = 0;
  std::uint32_t highest = 0;
};

Outcome Simulate(const Simulation& simulation, std::int64_t frames) {
  QueueKeeper keeper(kBuffer);
  Outcome outcome;
  double queued = 0.0;
  double shortfall = 0.0;
  const double pull_period = kBuffer / (1.0 + simulation.device_ppm * 1e-6);
  double next_pull = simulation.phase * pull_period;
  for (std::int64_t frame = 0; frame < frames; ++frame) {
    const double arrival = static_cast<double>(frame) * kFrameSamples + simulation.frame_late(frame);
    for (; next_pull < arrival && !simulation.device_late(arrival / kRateHz); next_pull += pull_period) {
      if (simulation.device_stalled(next_pull / kRateHz)) continue;
      if (queued < kBuffer && frame > 0) {
        ++outcome.underruns;
        // Played as silence in place of what was missing: the sound moves.
        const double missing = kBuffer - queued;
        shortfall += missing;
        outcome.moved += static_cast<std::int64_t>(missing);
      }
      queued = std::max(0.0, queued - kBuffer);
    }
    const auto at = static_cast<double>(frame);
    const auto block = static_cast<std::uint32_t>(std::floor((at + 1) * kFrameSamples) - std::floor(at * kFrameSamples));
    const bool silent = simulation.silent(frame);
    const QueuePlan plan =
        keeper.Plan(static_cast<std::uint32_t>(queued), block, silent, static_cast<std::uint32_t>(shortfall));
    shortfall = 0.0;
    if (plan.silence_before > 0 && frame > 0) ++outcome.restarts;
    if (frame > 0) outcome.moved += plan.silence_before;
    outcome.moved += plan.stretch - static_cast<std::int64_t>(plan.left_out);
    outcome.stretches += plan.stretch > 0 ? 1 : 0;
    outcome.shrinks += plan.stretch < 0 ? 1 : 0;
    outcome.left_out += plan.left_out;
    if (plan.left_out > 0) {
      EXPECT_TRUE(silent) << "frame " << frame;
    }
    queued += plan.silence_before + block + plan.stretch - plan.left_out;
    outcome.highest = std::max(outcome.highest, static_cast<std::uint32_t>(queued));
  }
  return outcome;
}

constexpr std::int64_t kTenMinutes = 42'052;

TEST(QueueKeeperTest, GivenADeviceOnTheHostsClockWhenPlayedTenMinutesAtAnyPhaseThenNothingMovesAndNothingRunsDry) {
  for (const double phase : {0.0, 0.1, 0.37, 0.5, 0.71, 0.99}) {
    Simulation simulation;
    simulation.phase = phase;
    const Outcome outcome = Simulate(simulation, kTenMinutes);
    EXPECT_EQ(outcome.underruns, 0) << "phase " << phase;
    EXPECT_EQ(outcome.moved, 0) << "phase " << phase;
    EXPECT_EQ(outcome.restarts, 0) << "phase " << phase;
  }
}

TEST(QueueKeeperTest, GivenADeviceClockApartFromTheHostsWhenPlayedTenMinutesThenOneSampleStretchesFollowItAndNothingRunsDry) {
  for (const double ppm : {-300.0, -100.0, 100.0, 300.0}) {
    Simulation simulation;
    simulation.device_ppm = ppm;
    const Outcome outcome = Simulate(simulation, kTenMinutes);
    const double drift = ppm * 1e-6 * kTenMinutes * kFrameSamples;
    EXPECT_EQ(outcome.underruns, 0) << ppm << " ppm";
    // What the device took more (or less) than the host sent, less what the
    // tolerance lets stand.
    EXPECT_NEAR(static_cast<double>(outcome.moved), drift, 400.0) << ppm << " ppm";
    EXPECT_EQ(ppm > 0 ? outcome.shrinks : outcome.stretches, 0) << ppm << " ppm";
    EXPECT_EQ(outcome.left_out, 0) << ppm << " ppm";
  }
}

TEST(QueueKeeperTest, GivenADeviceOrFramesLateOnceThenNothingIsCorrected) {
  Simulation device_late;
  device_late.device_late = [](double s) { return (s > 20.0 && s < 20.008) || (s > 40.0 && s < 40.012); };
  device_late.silent = [](std::int64_t frame) { return frame % 200 > 150; };
  // A sound server busy for 150 ms: the level is off for ten frames.
  Simulation device_busy;
  device_busy.device_late = [](double s) { return s > 30.0 && s < 30.15; };
  Simulation frames_late;
  frames_late.frame_late = [](std::int64_t frame) { return frame % 700 == 0 ? 400.0 : 0.0; };
  for (const Simulation& simulation : {device_late, device_busy, frames_late}) {
    const Outcome outcome = Simulate(simulation, 70 * 60);
    EXPECT_EQ(outcome.underruns, 0);
    EXPECT_EQ(outcome.moved, 0);
  }
}

TEST(QueueKeeperTest, GivenADeviceThatStartsLateWhenSilenceComesThenTheBacklogIsLeftOutOfItAndSoundIsNever) {
  Simulation simulation;
  simulation.device_stalled = [](double s) { return s < 0.3; };
  // The jingle: sound for 50 frames, silence for 50, sound again.
  simulation.silent = [](std::int64_t frame) { return frame >= 50 && frame < 100; };
  const Outcome outcome = Simulate(simulation, 160);
  // 0.3 s less the start's own silence came in while the device waited.
  EXPECT_GT(outcome.left_out, static_cast<std::int64_t>(0.25 * kRateHz));
  EXPECT_EQ(outcome.underruns, 0);
  Simulation on_time = simulation;
  on_time.device_stalled = [](double) { return false; };
  EXPECT_EQ(Simulate(on_time, 160).left_out, 0);
}

TEST(QueueKeeperTest, GivenAHostSoFarBehindThatThePacerAnchorsAgainThenTheQueueStartsAgainWithSilence) {
  // 260 and 400 ms without a frame, and the pacer's schedule moves by as
  // much: the frames after it come a frame apart again, later.
  for (const double behind_ms : {260.0, 400.0}) {
    Simulation simulation;
    simulation.frame_late = [=](std::int64_t frame) { return frame >= 500 ? behind_ms * kRateHz / 1000.0 : 0.0; };
    const Outcome outcome = Simulate(simulation, 1000);
    EXPECT_EQ(outcome.restarts, 1) << behind_ms << " ms";
    // Holes only while the frames did not come.
    EXPECT_LE(outcome.underruns, static_cast<int>(behind_ms * kRateHz / 1000.0 / kBuffer) + 4) << behind_ms << " ms";
  }
  QueueKeeper keeper(kBuffer);
  EXPECT_EQ(keeper.Plan(0, 0, true).silence_before, keeper.start_samples());
}

TEST(QueueKeeperTest, GivenAFrameLateEnoughForAHoleWhenSilenceComesThenTheLatenessIsLeftOutOfItAndTheSoundIsOnScheduleAgain) {
  // 40 ms: the device finds the queue short; 60 ms and 200 ms: it takes
  // everything, and the frames after it come at once. Silence follows a
  // little later, as in the jingle.
  for (const double late_ms : {40.0, 60.0, 200.0}) {
    Simulation simulation;
    simulation.frame_late = [=](std::int64_t frame) { return frame == 500 ? late_ms * kRateHz / 1000.0 : 0.0; };
    simulation.silent = [](std::int64_t frame) { return frame >= 515 && frame < 565; };
    const Outcome outcome = Simulate(simulation, 600);
    EXPECT_GT(outcome.underruns, 0) << late_ms << " ms";
    EXPECT_EQ(outcome.restarts, 0) << late_ms << " ms";
    EXPECT_EQ(outcome.moved, 0) << late_ms << " ms";
    EXPECT_EQ(outcome.shrinks + outcome.stretches, 0) << late_ms << " ms";
  }
}

}  // namespace
