#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "driver/pass.h"
#include "platform/retrace.h"
#include "record/progress.h"

namespace {

using platform::kFramePeriodTicks;

std::string Contents(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text.push_back(static_cast<char>(c));
  return text;
}

platform::Frame FrameAt(std::uint64_t index, bool skipping = false) {
  platform::Frame frame;
  frame.index = index;
  frame.time = static_cast<platform::Ticks>(index) * kFramePeriodTicks;
  frame.skipping = skipping;
  return frame;
}

TEST(ProgressTest, GivenNoTerminalWhenAPassRunsThenOneLinePerPartAndAClosingLine) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  frontends::ProgressReport report(0, false, out);
  std::uint64_t frame = 1;
  const auto steps = driver::PassSteps();
  for (std::size_t step = 0; step < steps.size(); ++step) {
    report.OnStep(1, step);
    // Each step lasts at least its paced time: the interlude's holds 701 frames.
    const int frames = steps[step].paced_seconds == 10.0 ? 701 : 10;
    for (int i = 0; i < frames; ++i) report.OnFrame(FrameAt(frame++));
  }
  report.OnEnd({static_cast<platform::Ticks>(frame) * kFramePeriodTicks, {}, platform::EndReason::Completed});
  const std::string text = Contents(out);
  std::fclose(out);
  std::size_t at = 0;
  for (const char* part : {"title from", "greetings from", "walk from", "interlude from", "mandelbrot from",
                           "quorl: recorded"}) {
    const std::size_t found = text.find(part, at);
    EXPECT_NE(found, std::string::npos) << part << " in\n" << text;
    at = found == std::string::npos ? at : found;
  }
  // The run ended after the last scene: no second pass is announced.
  EXPECT_EQ(text.find("pass 2"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << text;
}

TEST(ProgressTest, GivenAStartPointWhenFramesAreSkippedThenTheTotalCountsFromTheStartOnly) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  const std::size_t mandelbrot = driver::StepOfStartPoint("mandelbrot");
  frontends::ProgressReport report(mandelbrot, false, out);
  report.OnFrame(FrameAt(1, true));
  for (std::size_t step = 0; step <= mandelbrot; ++step) report.OnStep(1, step);
  report.OnFrame(FrameAt(2));
  // Only the Mandelbrot scene's 2,002 rotation retraces are left.
  EXPECT_NEAR(report.ExpectedPassSeconds(0), 2002.0 * platform::kFrameRateDen / platform::kFrameRateNum, 1e-9);
  const std::string text = Contents(out);
  std::fclose(out);
  EXPECT_NE(text.find("recording mandelbrot from 0:00.0"), std::string::npos) << text;
}

}  // namespace
