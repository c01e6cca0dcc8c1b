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

platform::Frame FrameAt(std::uint64_t index) {
  platform::Frame frame;
  frame.index = index;
  frame.time = static_cast<platform::Ticks>(index) * kFramePeriodTicks;
  return frame;
}

TEST(ProgressTest, GivenNoTerminalWhenAPassRunsThenOneLinePerPartAndAClosingLine) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  frontends::ProgressReport report(0, "max", false, out);
  std::uint64_t frame = 1;
  const auto steps = driver::PassSteps();
  for (std::size_t step = 0; step < steps.size(); ++step) {
    report.OnStep(1, step);
    const int frames = std::max(10, static_cast<int>(driver::StepSeconds(step, "max") * 70));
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

TEST(ProgressTest, GivenAStartPointThenTheTotalCountsFromTheStartOnly) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  const auto steps = driver::PassSteps();
  const std::size_t mandelbrot = static_cast<std::size_t>(
      std::find_if(steps.begin(), steps.end(), [](const auto& step) { return step.part == "mandelbrot"; }) -
      steps.begin());
  frontends::ProgressReport report(mandelbrot, "p60", false, out);
  for (std::size_t step = 0; step <= mandelbrot; ++step) report.OnStep(1, step);
  report.OnFrame(FrameAt(2));
  // Only the Mandelbrot scene is left: its computation and its rotations.
  EXPECT_NEAR(report.ExpectedPassSeconds(0), 165.0, 0.1);
  const std::string text = Contents(out);
  std::fclose(out);
  EXPECT_NE(text.find("recording mandelbrot from 0:00.0"), std::string::npos) << text;
}

// The first line already gives the whole pass at the chosen speed, and no
// speed before any host time has passed.
TEST(ProgressTest, GivenAPacedPresetWhenTheFirstFrameComesThenTheLineGivesThePassesRealLength) {
  struct Case {
    std::string speed;
    std::string length;
  };
  for (const Case& c : {Case{"p60", "of 4:11.9"}, Case{"386dx-33", "of 15:59.6"}, Case{"max", "of 1:45.6"}}) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    frontends::ProgressReport report(0, c.speed, false, out);
    report.OnStep(1, 0);
    report.OnFrame(FrameAt(1));
    const std::string text = Contents(out);
    std::fclose(out);
    EXPECT_NE(text.find("recording title from 0:00.0 " + c.length + "\n"), std::string::npos) << c.speed << ": " << text;
  }
}

// On a terminal the bar's line is ended when the demo goes back to text
// mode, so the farewell that follows starts a line of its own.
TEST(ProgressTest, GivenATerminalWhenTheDemoReturnsToTextModeThenTheBarLineEndsAndIsNotDrawnAgain) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  frontends::ProgressReport report(0, "max", true, out);
  report.OnStep(1, 0);
  report.OnFrame(FrameAt(1));
  report.OnVideoMode(platform::VideoMode::Text03h, 2 * kFramePeriodTicks);
  const std::string after_switch = Contents(out);
  report.OnEnd({3 * kFramePeriodTicks, {}, platform::EndReason::Completed});
  const std::string text = Contents(out);
  std::fclose(out);
  ASSERT_FALSE(after_switch.empty());
  EXPECT_EQ(after_switch.back(), '\n') << after_switch;
  EXPECT_EQ(text, after_switch) << "nothing drawn over the farewell";
}

// Each drawing of the bar starts with a carriage return and keeps off the
// last column, so a narrow terminal never wraps it; a pass that ran to its
// end leaves it full.
TEST(ProgressTest, GivenNarrowTerminalsWhenThePassEndsThenEveryDrawingFitsAndTheLastIsFull) {
  for (const int columns : {5, 40, 80}) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    frontends::ProgressReport report(0, "max", true, out);
    report.SetColumns(columns);
    std::uint64_t frame = 1;
    for (std::size_t step = 0; step < driver::PassSteps().size(); ++step) {
      report.OnStep(1, step);
      for (int i = 0; i < 10; ++i) report.OnFrame(FrameAt(frame++));
    }
    // The estimate is far longer than these few frames: only the end fills it.
    report.OnVideoMode(platform::VideoMode::Text03h, static_cast<platform::Ticks>(frame) * kFramePeriodTicks);
    const std::string text = Contents(out);
    std::fclose(out);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.front(), '\r') << columns;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << columns << ": " << text;
    std::string last;
    for (std::size_t at = 1; at < text.size();) {
      const std::size_t next = std::min(text.find('\r', at), text.size());
      std::string drawn = text.substr(at, next - at);
      if (!drawn.empty() && drawn.back() == '\n') drawn.pop_back();
      const std::size_t erase = drawn.find("\033[K");
      ASSERT_NE(erase, std::string::npos) << drawn;
      drawn.erase(erase, 3);
      EXPECT_LT(drawn.size(), static_cast<std::size_t>(columns)) << columns << ": '" << drawn << "'";
      EXPECT_EQ(drawn.find('\n'), std::string::npos) << drawn;
      last = drawn;
      at = next + 1;
    }
    const std::size_t close = last.find(']');
    ASSERT_NE(close, std::string::npos) << last;
    EXPECT_EQ(last.substr(1, close - 1), std::string(close - 1, '#')) << columns << ": " << last;
    if (columns >= 40) {
      EXPECT_NE(last.find("mandelbrot"), std::string::npos) << last;
    }
  }
}

}  // namespace
