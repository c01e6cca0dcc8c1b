/*
 * Checks the static noise on its own and then the whole title scene. For the noise, the cost table
 * turns the clock into a counter: port writes bring the frames, random draws move the remainder,
 * and NoiseSink takes one snapshot per noise frame. For the title scene, TitleTest loads the glyph
 * font, keeps the colours the DAC held beforehand and lets the tests examine palette, speaker,
 * timing and screen afterwards. Both fixtures play their scene in SetUp, so the tests read
 * finished results, and one of them runs the title again to compare.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/pc.h"
#include "scenes/scenes.h"
#include "scenes/title.h"
#include "support/pc_fixture.h"
#include "toolkit/font.h"
#include "toolkit/palette.h"
#include "vga/surface.h"

namespace {

using platform::kFramePeriodTicks;
using platform::Ticks;

std::array<std::uint8_t, 768> DacNow() {
  std::array<std::uint8_t, 768> dac{};
  std::memcpy(dac.data(), platform::g_pc.dac.registers.data(), dac.size());
  return dac;
}

// Every OUT costs one frame period and every random draw one tick, so a
// frame is taken just before each OUT, and the clock's remainder counts the
// draws. StaticNoise's only OUTs are its 64 DAC writes of 4 OUTs per noise
// frame: the frame before OUT 256 f + 1 shows noise frame f complete.
class NoiseSink : public platform::FrameSink {
 public:
  platform::Verdict OnFrame(const platform::Frame& frame) override {
    if (frame.index == 1) {
      after_fill.assign(frame.pixels, frame.pixels + 64000);
      previous = after_fill;
      draws_at_snapshot.push_back(Draws());
    }
    // Frame 1 comes before the first OUT and shows the bare fill; frame 257 shows noise frame 1
    // complete, and frame 513 noise frame 2.
    if (frame.index % 256 != 1 || frame.index == 1) return platform::Verdict::GoOn();
    Snapshot(frame.dac, frame.pixels);
    return platform::Verdict::GoOn();
  }
  void Snapshot(const std::uint8_t* dac, const std::uint8_t* pixels) {
    int level = 0;
    bool grey_or_black = true;
    for (int entry = 1; entry <= 64; ++entry) {
      const std::uint8_t* e = dac + 3 * entry;
      grey_or_black = grey_or_black && e[0] == e[1] && e[1] == e[2];
      // The brightest entry gives the level of the frame. Nonzero entries are collected and
      // compared with it afterwards, since the level is known only after the loop; one that
      // differs sets mixed_levels for good.
      level = std::max<int>(level, e[0]);
      if (e[0] != 0) entry_levels.push_back(e[0]);
    }
    levels.push_back(level);
    all_grey_or_black.push_back(grey_or_black);
    draws_at_snapshot.push_back(Draws());
    unchanged_since_last.push_back(std::memcmp(previous.data(), pixels, 64000) == 0);
    previous.assign(pixels, pixels + 64000);
    for (const int v : entry_levels) mixed_levels = mixed_levels || v != level;
    entry_levels.clear();
  }
  // The draws are what the clock holds beyond whole frame periods, which is right only while their
  // total stays below one period.
  static Ticks Draws() { return platform::g_pc.clock.now % kFramePeriodTicks; }

  std::vector<std::uint8_t> after_fill;
  std::vector<std::uint8_t> previous;
  // Per noise frame f at [f - 1]:
  std::vector<int> levels;
  std::vector<bool> all_grey_or_black;
  std::vector<bool> unchanged_since_last;
  // After the fill at [0], after noise frame f at [f], each with the draw
  // of the next frame's entry 1 except the last.
  std::vector<Ticks> draws_at_snapshot;
  std::vector<int> entry_levels;
  bool mixed_levels = false;
};

class TitleNoiseTest : public testing_support::PcFixture {
 protected:
  void Configure(platform::PcConfig& config) override {
    config.costs = platform::CostTable{};
    config.costs[platform::Cost::PortOut] = kFramePeriodTicks;
    config.costs[platform::Cost::RandomDraw] = 1;
    config.sink = &noise;
  }
  void SetUp() override {
    PcFixture::SetUp();
    vga::EnterGraphicsMode();
    scenes::StaticNoise();
    // No OUT follows the last noise frame, so no frame shows it. It is taken here by hand, which
    // makes 5000 levels and, with the fill, 5001 draw counts.
    noise.Snapshot(platform::g_pc.dac.registers.data(), platform::g_pc.display.plane.data());
  }
  NoiseSink noise;
};

TEST_F(TitleNoiseTest, GivenFiveThousandFramesWhenRunThenGreyLevelFollowsTheSchedule) {
  ASSERT_EQ(noise.levels.size(), 5000u);
  struct Band { int first, last, level; };
  // The level is 63 - f / 80 in whole numbers: frame 79 gives 63, frame 80 gives 62, and frames
  // 4960 to 5000 give 63 - 62 = 1.
  for (const Band band : {Band{1, 79, 63}, Band{80, 159, 62}, Band{160, 239, 61}, Band{4880, 4959, 2},
                          Band{4960, 5000, 1}}) {
    for (int f = band.first; f <= band.last; ++f) EXPECT_EQ(noise.levels[f - 1], band.level) << "frame " << f;
  }
  int decreases = 0;
  for (int f = 1; f <= 5000; ++f) {
    EXPECT_TRUE(noise.all_grey_or_black[f - 1]) << "frame " << f;
    if (f == 1 || noise.levels[f - 1] == noise.levels[f - 2]) continue;
    ++decreases;
    EXPECT_EQ(noise.levels[f - 1], noise.levels[f - 2] - 1) << "frame " << f;
    EXPECT_EQ(f % 80, 0) << "frame " << f;
  }
  EXPECT_EQ(decreases, 62);
  EXPECT_FALSE(noise.mixed_levels);
}

TEST_F(TitleNoiseTest, GivenNoiseDoneWhenDacReadThenEntriesOneToSixtyFourAreBlackOrGreyOne) {
  const auto dac = DacNow();
  for (int entry = 1; entry <= 64; ++entry) {
    for (int c = 0; c < 3; ++c) {
      const std::uint8_t v = dac[3 * entry + c];
      EXPECT_TRUE(v == 0 || v == 1) << "entry " << entry;
    }
  }
}

TEST_F(TitleNoiseTest, GivenFillWhenDoneThenColumnByColumnColoursOneToSixtyThree) {
  // The first snapshot is taken after the fill and the draw of entry 1.
  EXPECT_EQ(noise.draws_at_snapshot.front(), 64000 + 1);
  for (const std::uint8_t v : noise.after_fill) {
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 63);
  }
}

TEST_F(TitleNoiseTest, GivenNoiseFramesWhenDrawnThenLastColumnAndRowKeepTheFill) {
  const std::uint8_t* screen = platform::g_pc.display.plane.data();
  for (int y = 0; y < 200; ++y) EXPECT_EQ(screen[y * 320 + 319], noise.after_fill[y * 320 + 319]) << y;
  for (int x = 0; x < 320; ++x) EXPECT_EQ(screen[199 * 320 + x], noise.after_fill[199 * 320 + x]) << x;
  // Without this the two loops above would also pass if no noise had been drawn at all.
  EXPECT_NE(std::memcmp(screen, noise.after_fill.data(), 64000), 0);
  for (int i = 0; i < 64000; ++i) ASSERT_TRUE(screen[i] >= 1 && screen[i] <= 63) << i;
}

TEST_F(TitleNoiseTest, GivenFrameWithCountZeroWhenRunThenNoPixelDrawnButEntriesStillSet) {
  // Draws per noise frame: 64 entries, the count, three per pixel.
  ASSERT_EQ(noise.draws_at_snapshot.size(), 5001u);
  int zero_count_frames = 0;
  // The extra draw for the next frame's entry 1 is in both snapshots and cancels out in the
  // difference. The last snapshot lacks it, so frame 5000 would come out one short and is left
  // out.
  for (std::size_t f = 1; f < 5000; ++f) {
    const Ticks draws = noise.draws_at_snapshot[f] - noise.draws_at_snapshot[f - 1];
    ASSERT_EQ((draws - 65) % 3, 0);
    // For example, 71 draws are 64 entries, the count and three for each of 2 pixels.
    const Ticks count = (draws - 65) / 3;
    ASSERT_LT(count, 500);
    if (count != 0) continue;
    ++zero_count_frames;
    EXPECT_TRUE(noise.unchanged_since_last[f - 1]) << "noise frame " << f;
    EXPECT_TRUE(noise.all_grey_or_black[f - 1]) << "noise frame " << f;
  }
  EXPECT_GT(zero_count_frames, 0);
}

void LoadBuiltFont() {
  std::ifstream in(QUORL_FONT, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A file that could not be opened gives no bytes and fails here, before the copy. The assertion
  // returns from this function only, so the caller carries on.
  ASSERT_EQ(bytes.size(), toolkit::GlyphFont.size());
  std::memcpy(toolkit::GlyphFont.data(), bytes.data(), bytes.size());
}

class TitleTest : public testing_support::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    LoadBuiltFont();
    vga::EnterGraphicsMode();
    // Read before the scene, which changes the registers and both palettes.
    captured = DacNow();
    scenes::TitleScene();
  }
  std::array<std::uint8_t, 768> captured{};
};

TEST_F(TitleTest, GivenSceneDoneThenSavedIsCapturedAndWorkingIsRotatedBy200) {
  const auto dac = DacNow();
  for (int i = 0; i < 256; ++i) {
    const auto& s = toolkit::SavedPalette[i];
    EXPECT_TRUE(s.red == captured[3 * i] && s.green == captured[3 * i + 1] && s.blue == captured[3 * i + 2]) << i;
    // The shift comes from 200 rotations by one entry: entry 0 ends with the colour of entry 200,
    // and entry 56 gets that of entry 0.
    const int from = (i + 200) % 256;
    const auto& w = toolkit::WorkingPalette[i];
    EXPECT_TRUE(w.red == captured[3 * from] && w.green == captured[3 * from + 1] && w.blue == captured[3 * from + 2])
        << i;
    // Entry 0 of the DAC does not follow the working palette; the check after the loop wants it to
    // hold its captured colour still.
    if (i == 0) continue;
    EXPECT_TRUE(dac[3 * i] == w.red && dac[3 * i + 1] == w.green && dac[3 * i + 2] == w.blue) << i;
  }
  EXPECT_TRUE(dac[0] == captured[0] && dac[1] == captured[1] && dac[2] == captured[2]);
}

TEST_F(TitleTest, GivenSceneDoneThenSpeakerOffAndPacedByRetracesAndDelays) {
  // Bits 0 and 1 of port 61h gate the timer and connect it to the speaker, so both must be clear.
  EXPECT_EQ(platform::g_pc.speaker.ReadPort61() & 0x03, 0);
  EXPECT_FALSE(platform::g_pc.speaker.sounding);
  // 163 jingle retraces, 30 s of busy waits, then 200 rotations of two
  // retraces, the first of them at the edge that follows the waits.
  const Ticks waits_end = 163 * kFramePeriodTicks + 30 * platform::kTicksPerSecond;
  const Ticks first_edge_after = (waits_end / kFramePeriodTicks + 1) * kFramePeriodTicks;
  // 200 rotations of two retraces wait for 400 edges; the first of them is first_edge_after, which
  // leaves 399 periods.
  EXPECT_EQ(platform::g_pc.clock.now, first_edge_after + 399 * kFramePeriodTicks);
  EXPECT_EQ(sink.frame_times.back(), platform::g_pc.clock.now);
}

TEST_F(TitleTest, GivenSceneDoneThenOnlyTheThreeLinesShowInColours64To254) {
  const std::uint8_t* screen = platform::g_pc.display.plane.data();
  int ink = 0;
  for (int y = 0; y < 200; ++y) {
    const bool text_row = (y >= 5 && y <= 36) || (y >= 71 && y <= 102) || (y >= 137 && y <= 168);
    for (int x = 0; x < 320; ++x) {
      const std::uint8_t v = screen[y * 320 + x];
      if (v == 0) continue;
      // Counts lit pixels so that an empty screen cannot pass.
      ++ink;
      EXPECT_TRUE(text_row && x >= 35 && x <= 306) << x << "," << y;
      EXPECT_GE(v, 64);
      EXPECT_LE(v, 254);
    }
  }
  EXPECT_GT(ink, 0);
}

TEST_F(TitleTest, GivenSeedZeroWhenRunAgainThenSameScreenAndPalette) {
  // Both results are copied before PowerOn, since the second run writes to the same g_pc.
  const std::vector<std::uint8_t> first(platform::g_pc.display.plane.begin(), platform::g_pc.display.plane.begin() + 64000);
  const auto first_dac = DacNow();
  PowerOn();
  LoadBuiltFont();
  vga::EnterGraphicsMode();
  scenes::TitleScene();
  EXPECT_EQ(std::memcmp(first.data(), platform::g_pc.display.plane.data(), 64000), 0);
  EXPECT_EQ(first_dac, DacNow());
}

}  // namespace
