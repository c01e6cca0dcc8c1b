/*
 * Plays the whole Mandelbrot scene on the emulated PC and checks its picture, palettes, frames and
 * duration; the escape, colour and rotation helpers are also called directly. RunScene sets up the
 * machine, fills the screen with a marker colour, runs the scene and copies the results out of the
 * shared g_pc into a SceneRun. Meanwhile SceneSink records for each frame whether the marker still
 * stood. Tests of the finished scene share one cached run from AtMax, and the Pentium test
 * compares a second run with it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/pc.h"
#include "scenes/mandelbrot.h"
#include "scenes/scenes.h"
#include "toolkit/palette.h"
#include "vga/surface.h"

namespace {

using arith::Real48;

constexpr std::uint8_t kOldScreen = 7;  // a colour the picture never uses

struct FrameSeen {
  bool old_screen = false;
  bool buffer_held = false;
};

class SceneSink : public platform::FrameSink {
 public:
  platform::Verdict OnFrame(const platform::Frame& frame) override {
    const std::vector<std::uint8_t> old(64000, kOldScreen);
    frames.push_back({std::memcmp(frame.pixels, old.data(), 64000) == 0, platform::g_pc.heap.block_taken});
    return platform::Verdict::GoOn();
  }
  std::vector<FrameSeen> frames;
};

// Holds copies, not references into g_pc, so a run stays valid after the machine is powered on
// again for the next one.
struct SceneRun {
  std::vector<std::uint8_t> picture;
  std::array<std::uint8_t, 768> dac{};
  toolkit::Palette working_before{};
  toolkit::Palette working_after{};
  std::vector<FrameSeen> frames;
  platform::Ticks duration = 0;

  std::uint8_t At(int x, int y) const { return picture[static_cast<std::size_t>(y * 320 + x)]; }
};

SceneRun RunScene(const std::string& preset) {
  SceneSink sink;
  platform::PcConfig config;
  config.costs = platform::CostsForPreset(preset).value();
  config.sink = &sink;
  config.console_fd = -1;
  driver::PowerOn(config);
  vga::EnterGraphicsMode();
  toolkit::CapturePalettes();
  std::memset(platform::g_pc.display.plane.data(), kOldScreen, 64000);

  SceneRun run;
  // Taken now because the scene rotates WorkingPalette in place.
  run.working_before = toolkit::WorkingPalette;
  scenes::MandelbrotScene();
  run.picture.assign(platform::g_pc.display.plane.begin(), platform::g_pc.display.plane.begin() + 64000);
  std::memcpy(run.dac.data(), platform::g_pc.dac.registers.data(), 768);
  run.working_after = toolkit::WorkingPalette;
  run.frames = sink.frames;
  run.duration = platform::g_pc.clock.now;
  // The config pointed at the local sink, so the machine gets a fresh config before the sink goes
  // out of scope. The results must be copied out before this.
  driver::PowerOn({});
  return run;
}

const SceneRun& AtMax() {
  static const SceneRun run = RunScene("max");
  return run;
}

// Which escaping pixels rotate the palette, by row band.
bool InTriggerTable(int x, int y) {
  // The columns are those where y * 320 + x, wrapped to a signed 16-bit number, is a multiple of
  // 160. In row 102 the wrap falls inside the row: x = 160 gives 32800, which becomes -32736 and
  // does not divide, while x = 256 gives -32640, which is -204 * 160.
  if (y <= 101) return x == 0 || x == 160;
  if (y == 102) return x == 0 || x == 256;
  return x == 96 || x == 256;
}

TEST(MandelbrotTest, GivenScanWhenDoneThenColumnsTo318AndRowsTo198ComputedInColours15To64) {
  const SceneRun& run = AtMax();
  std::array<bool, 320> column_seen{};
  std::array<bool, 200> row_seen{};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const std::uint8_t v = run.At(x, y);
      ASSERT_TRUE(v == 0 || (v >= 15 && v <= 64)) << x << "," << y << " = " << int{v};
      if (v == 0) continue;
      column_seen[x] = true;
      row_seen[y] = true;
    }
  }
  for (int x = 0; x < 319; ++x) EXPECT_TRUE(column_seen[x]) << "column " << x;
  for (int y = 0; y < 199; ++y) EXPECT_TRUE(row_seen[y]) << "row " << y;
  EXPECT_FALSE(column_seen[319]);
  EXPECT_FALSE(row_seen[199]);
}

TEST(MandelbrotTest, GivenKthPointOfARowWhenPlottedThenItLandsInColumnKMinusOne) {
  const SceneRun& run = AtMax();
  const Real48 x_min = Real48::FromDouble(-1.254024);
  const Real48 x_max = Real48::FromDouble(-1.252861);
  const Real48 y_min = Real48::FromDouble(0.046252);
  const Real48 y_max = Real48::FromDouble(0.047125);
  const Real48 step_x = (x_max - x_min) / Real48::FromInt(319);
  const Real48 step_y = (y_max - y_min) / Real48::FromInt(199);
  // Adds the step n times instead of multiplying once, since rounding in the additions can lead to
  // a slightly different point and so to a different iteration count.
  const auto nth = [](Real48 start, Real48 step, int n) {
    for (int i = 0; i < n; ++i) start = start + step;
    return start;
  };
  for (const int row : {0, 1, 101, 102, 150, 198}) {
    const Real48 ci = nth(y_min, step_y, row);
    for (const int k : {1, 2, 97, 161, 257, 318, 319}) {
      // Point k lies k steps from x_min but lands in column k - 1, so column 0 shows x_min +
      // step_x. Rows have no such shift: row 0 lies on y_min itself.
      const std::uint8_t j = scenes::EscapeIteration(nth(x_min, step_x, k), ci);
      const std::uint8_t expected = j == 0 ? 0 : scenes::EscapeColour(static_cast<std::int16_t>(j - 101));
      EXPECT_EQ(run.At(k - 1, row), expected) << "point " << k << " of row " << row;
    }
  }
}

TEST(MandelbrotTest, GivenEscapingTriggerPixelsWhenScannedThenOneRotationEachBeforeTheCopy) {
  const SceneRun& run = AtMax();
  int triggers = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) triggers += run.At(x, y) != 0 && InTriggerTable(x, y);
  }
  ASSERT_GT(triggers, 0);
  // Unpaced work takes no time at max: two frames per rotation and nothing else.
  ASSERT_EQ(run.frames.size(), static_cast<std::size_t>(2 * (triggers + 1001)));
  for (int f = 0; f < 2 * triggers; ++f) {
    EXPECT_TRUE(run.frames[f].old_screen) << "frame " << f;
    EXPECT_TRUE(run.frames[f].buffer_held) << "frame " << f;
  }
  // The copy to the screen and the release of the buffer both fall between the last trigger
  // rotation and the first of the 1001 closing ones.
  for (std::size_t f = 2 * triggers; f < run.frames.size(); ++f) {
    EXPECT_FALSE(run.frames[f].old_screen) << "frame " << f;
    EXPECT_FALSE(run.frames[f].buffer_held) << "frame " << f;
  }
  // Each rotation moves the palette by one entry, so entry i ends with the colour from i +
  // rotations. The 1001 closing ones alone shift by 1001 % 256 = 233.
  const int rotations = triggers + 1001;
  for (int i = 0; i < 256; ++i) {
    const auto& after = run.working_after[i];
    const auto& from = run.working_before[(i + rotations) % 256];
    EXPECT_TRUE(after.red == from.red && after.green == from.green && after.blue == from.blue) << i;
    if (i == 0) continue;
    EXPECT_TRUE(run.dac[3 * i] == after.red && run.dac[3 * i + 1] == after.green && run.dac[3 * i + 2] == after.blue)
        << i;
  }
}

TEST(MandelbrotTest, GivenPixelPositionsWhenTestedThenRotationFollowsTheSignedSixteenBitOffset) {
  struct Case { std::int16_t x, y; bool rotates; };
  for (const Case c : {Case{0, 0, true}, Case{1, 0, false}, Case{160, 50, true}, Case{96, 50, false},
                       Case{0, 102, true}, Case{160, 102, false}, Case{256, 102, true}, Case{160, 150, false},
                       Case{0, 150, false}, Case{96, 150, true}, Case{256, 198, true}}) {
    EXPECT_EQ(scenes::TriggersRotation(c.x, c.y), c.rotates) << c.x << "," << c.y;
  }
}

// The results fit 64 + (iteration - 101) % 50, with the remainder keeping the sign of the
// dividend: iteration 2 gives -99, remainder -49, colour 15, and iteration 51 gives -50, remainder
// 0, colour 64.
TEST(MandelbrotTest, GivenEscapeIterationWhenColouredThenTruncatingRemainderOfFifty) {
  struct Case { int iteration, colour; };
  for (const Case c : {Case{1, 64}, Case{2, 15}, Case{50, 63}, Case{51, 64}, Case{52, 15}, Case{100, 63}}) {
    EXPECT_EQ(scenes::EscapeColour(static_cast<std::int16_t>(c.iteration - 101)), c.colour) << c.iteration;
  }
}

// 3 + 1i has squared modulus 10 and escapes at once, so the limit itself counts as outside. 3 + 0i
// starts at 9, goes on to 9 + 3 = 12 and escapes on the second test. A result of 0 means that the
// point did not escape.
TEST(MandelbrotTest, GivenSquaredModulusOfExactlyTenWhenTestedThenThePointEscapes) {
  EXPECT_EQ(scenes::EscapeIteration(Real48::FromInt(3), Real48::FromInt(1)), 1);
  EXPECT_EQ(scenes::EscapeIteration(Real48::FromInt(3), Real48::FromInt(0)), 2);
  EXPECT_EQ(scenes::EscapeIteration(Real48::FromInt(0), Real48::FromInt(0)), 0);
}

TEST(MandelbrotTest, GivenNoWorkerThreadsWhenRowsAreAskedForThenTheCallerComputesTheSameValues) {
  const std::vector<Real48> cr = {Real48::FromInt(0), Real48::FromInt(3), Real48::FromInt(-2), Real48::FromInt(1)};
  const std::vector<Real48> ci = {Real48::FromInt(0), Real48::FromInt(1), Real48::FromInt(-1)};
  for (const unsigned threads : {0u, 2u}) {
    scenes::EscapeRows rows(cr, ci, threads);
    for (std::size_t r = 0; r < ci.size(); ++r) {
      const std::span<const std::uint8_t> row = rows.Row(r);
      ASSERT_EQ(row.size(), cr.size());
      for (std::size_t k = 0; k < cr.size(); ++k) {
        EXPECT_EQ(row[k], scenes::EscapeIteration(cr[k], ci[r])) << threads << " threads, " << k << "," << r;
      }
    }
  }
}

TEST(MandelbrotTest, GivenPentiumCostsWhenRunThenSamePictureAndPaletteOnlyLater) {
  const SceneRun& fast = AtMax();
  const SceneRun slow = RunScene("p60");
  EXPECT_EQ(slow.picture, fast.picture);
  EXPECT_EQ(slow.dac, fast.dac);
  EXPECT_EQ(std::memcmp(&slow.working_after, &fast.working_after, sizeof(toolkit::Palette)), 0);
  EXPECT_GT(slow.duration, fast.duration + 60 * platform::kTicksPerSecond);
  // Slow computing adds frames before the copy, so their number is not checked. After it, 1001
  // rotations at two frames each give 2002.
  std::size_t old_frames = 0;
  while (old_frames < slow.frames.size() && slow.frames[old_frames].old_screen) ++old_frames;
  EXPECT_EQ(slow.frames.size() - old_frames, 2002u);
}

}  // namespace
