#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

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
  frontends::ProgressReport report(driver::StartPoint::Title, false, out);
  std::uint64_t frame = 1;
  const auto run_frames = [&](int count) {
    for (int i = 0; i < count; ++i) report.OnFrame(FrameAt(frame++));
  };
  run_frames(10);
  for (const char* point : {"title", "greetings", "walk"}) {
    report.OnDumpPoint(1, point);
    run_frames(10);
  }
  report.OnDumpPoint(1, "thatsall");
  run_frames(701);
  report.OnDumpPoint(1, "folks");
  run_frames(702);  // the last 10 s hold, then the Mandelbrot scene
  report.OnDumpPoint(1, "mandelbrot");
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
  frontends::ProgressReport report(driver::StartPoint::Mandelbrot, false, out);
  report.OnFrame(FrameAt(1, true));
  for (const char* point : {"title", "greetings", "walk", "thatsall", "folks"}) report.OnDumpPoint(1, point);
  report.OnFrame(FrameAt(2));
  // Only the Mandelbrot scene's 2,002 rotation retraces are left.
  EXPECT_NEAR(report.ExpectedPassSeconds(0), 2002.0 * platform::kFrameRateDen / platform::kFrameRateNum, 1e-9);
  const std::string text = Contents(out);
  std::fclose(out);
  EXPECT_NE(text.find("recording mandelbrot from 0:00.0"), std::string::npos) << text;
}

}  // namespace
