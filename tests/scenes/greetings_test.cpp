/*
 * Tests the greetings scene, from its texts and palette to whole runs of 301 frames. Setup seeds
 * the random generator from the clock and places the stars; each frame then updates a
 * GreetingsState and draws a fire strip in rows 159 to 199, a moving plasma window and stars above
 * it. The tests set a fixed clock before setup, step the frames themselves and read the pixels
 * back, telling the layers apart by their colour ranges.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "scene_fixture.h"
#include "scenes/greetings_state.h"
#include "scenes/scenes.h"
#include "toolkit/font.h"

namespace {

using scenes::GreetingsState;
using scenes_test::Pixel;

constexpr platform::TimeOfDay kClockA{12, 34, 56, 78};
constexpr platform::TimeOfDay kClockB{7, 5, 3, 1};

// Each glyph inks one byte of its own, so every text stamps a pattern that
// tells it apart from every other.
void LoadTellingFont() {
  toolkit::GlyphFont.fill(0);
  // Glyphs take 64 bytes each, starting at code 32. 'A' (65) gets byte 33 of glyph 33, index 2145,
  // and the last code, 90, gets byte 58, still inside its glyph. The blank stays empty.
  for (int code = 33; code <= 90; ++code) toolkit::GlyphFont[static_cast<std::size_t>((code - 32) * 64 + code - 32)] = 1;
}

class GreetingsTest : public ::testing::Test {
 protected:
  void SetUp() override { PowerOn(kClockA); }
  void PowerOn(platform::TimeOfDay clock) {
    scenes_test::PowerOnInGraphicsMode(clock);
    LoadTellingFont();
  }
  void RunFrames(GreetingsState& state, int count) {
    // FrameIndex is moved on here, after the frame is drawn, and continues from the value the
    // state already holds, so repeated calls extend the same run.
    for (int i = 0; i < count; ++i, ++state.FrameIndex) scenes::RunGreetingsFrame(state);
  }
  GreetingsState state_{};
};

TEST_F(GreetingsTest, GivenTheSceneThenItsTwentyTextsAreTheGreetings) {
  const std::vector<std::string_view> expected = {
      "HELLO",   "GREETINGS", "GO TO",    "DRAVENOK",  "PORTAX",  "J.Q.",    "TULVEN",
      "HOSKARD", "BAX NUR",   "FRELLIS",  "KESTA",     "HOW D'YA", "LIKE THE ", "DEMO OR ",
      "IS IT A", "64K INTRO", "I DUNNO",  "MAIL ME",   "E-MAIL",  "AT END"};
  // Texts are numbered from 1, hence the n - 1 for the expected list. The characters must stay
  // within 32 to 90, the codes the test font covers.
  for (std::size_t n = 1; n <= 20; ++n) {
    EXPECT_EQ(scenes::GreetingTexts[n], expected[n - 1]) << "text " << n;
    EXPECT_LE(scenes::GreetingTexts[n].size(), 9u);
    for (char ch : scenes::GreetingTexts[n]) {
      EXPECT_GE(ch, 32);
      EXPECT_LE(ch, 90);
    }
  }
}

TEST_F(GreetingsTest, GivenSetUpThenTheSceneProgramsItsEntriesAndLeavesTheRestAlone) {
  // A copy of the palette, whereas dac below is a reference that shows the registers as setup left
  // them.
  const auto before = platform::g_pc.dac.registers;
  scenes::SetUpGreetings(state_);
  struct Entry {
    int index, red, green, blue;
  };
  std::vector<Entry> programmed = {{0, 0, 0, 0},   {48, 20, 0, 0},   {49, 40, 0, 0},  {71, 10, 10, 0},
                                   {72, 30, 30, 0}, {73, 50, 50, 0}, {74, 63, 63, 0}};
  for (int n = 40; n <= 47; ++n) programmed.push_back({n, 0, 0, 0});
  // Green climbs by 4 per entry at constant red: entry 50 has 0 and entry 64 has 56.
  for (int n = 50; n <= 64; ++n) programmed.push_back({n, 50, 4 * (n - 50), 0});
  const auto& dac = platform::g_pc.dac.registers;
  for (const Entry& e : programmed) {
    const auto i = static_cast<std::size_t>(e.index * 3);
    EXPECT_EQ(dac[i], e.red) << "entry " << e.index;
    EXPECT_EQ(dac[i + 1], e.green) << "entry " << e.index;
    EXPECT_EQ(dac[i + 2], e.blue) << "entry " << e.index;
  }
  for (int n = 0; n < 256; ++n) {
    // Entries outside the list must still hold what the mode set loaded, so a stray palette write
    // fails here.
    const bool is_programmed = std::any_of(programmed.begin(), programmed.end(), [n](const Entry& e) { return e.index == n; });
    if (is_programmed) continue;
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(dac[static_cast<std::size_t>(n) * 3 + k], before[static_cast<std::size_t>(n) * 3 + k]) << "entry " << n;
    }
  }
  EXPECT_EQ(programmed.size(), 30u);
}

TEST_F(GreetingsTest, GivenAFixedClockWhenSetUpThenTheStarsTakeTheFirstDrawsAfterTheSeeding) {
  scenes::SetUpGreetings(state_);
  // 12:34:56.78: the low word is hour * 256 + minute, the high word
  // second * 256 + hundredths.
  toolkit::RandomSeed = (56u * 256 + 78) << 16 | (12u * 256 + 34);
  scenes::StarField expected{};
  // The fields agree only if setup makes no random draw between seeding and placing the stars; an
  // extra draw would shift every later one.
  scenes::InitStars(expected);
  for (int i = 0; i < scenes::kStarCount; ++i) {
    const auto& a = state_.Stars[static_cast<std::size_t>(i)];
    const auto& b = expected[static_cast<std::size_t>(i)];
    ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << "star " << i + 1;
  }
}

TEST_F(GreetingsTest, GivenEveryFrameNumberWhenTheTextStepRunsThenTextsAreStampedInTheirFourFrames) {
  // Text n opens in frame 15 (n - 1) and is stamped in that frame and the
  // three after it; frame 300 counts on to a 21st text and stamps nothing.
  std::vector<int> stamped(301, 0);
  // Text 1 covers frames 0 to 3 and text 20 frames 285 to 288. The remaining frames keep 0,
  // meaning no stamp.
  for (int n = 1; n <= 20; ++n) {
    for (int f = 15 * (n - 1); f <= 15 * (n - 1) + 3; ++f) stamped[static_cast<std::size_t>(f)] = n;
  }
  for (int f = 0; f <= 300; ++f) {
    // On a black screen a stamp written in 0 could not be told from none, so both pictures start
    // from 99.
    vga::FillSurface(vga::DisplaySurface, 99);
    const int n = stamped[static_cast<std::size_t>(f)];
    if (n != 0) toolkit::WriteBigText(0, 160, scenes::GreetingTexts[static_cast<std::size_t>(n)], 0);
    const auto expected = platform::g_pc.display.plane;

    vga::FillSurface(vga::DisplaySurface, 99);
    state_.FrameIndex = static_cast<std::int16_t>(f);
    scenes::StampGreetingText(state_);
    ASSERT_TRUE(platform::g_pc.display.plane == expected) << "frame " << f << " should stamp text " << n;
    // state_ is carried through the loop, so the frames must run in order from 0. The index steps
    // up when a text opens: frame 14 gives 1, frame 15 gives 2 and frame 300 gives 21.
    ASSERT_EQ(state_.TextIndex, f / 15 + 1) << "frame " << f;
  }
}

TEST_F(GreetingsTest, GivenFrame0ThenTheStripIsBlackButForSeedPairsOn199) {
  scenes::SetUpGreetings(state_);
  RunFrames(state_, 1);
  // The fire carries heat upwards within a single pass, so a black strip above fresh seeds shows
  // that the frame burns first and seeds the row afterwards.
  for (int y = 159; y <= 198; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(Pixel(x, y), 0) << x << "," << y;
  }
  for (int c = 0; c < 160; ++c) {
    ASSERT_EQ(Pixel(2 * c, 199), Pixel(2 * c + 1, 199));
    ASSERT_GE(Pixel(2 * c, 199), 44);
    ASSERT_LE(Pixel(2 * c, 199), 63);
  }
}

TEST_F(GreetingsTest, GivenFrame1ThenTheGlowReachesBand1AtHalfAndBand2AtAQuarter) {
  scenes::SetUpGreetings(state_);
  RunFrames(state_, 2);
  int band1_max = 0;
  int band2_max = 0;
  for (int x = 0; x < 320; ++x) {
    for (int y = 195; y <= 198; ++y) band1_max = std::max<int>(band1_max, Pixel(x, y));
    for (int y = 191; y <= 194; ++y) band2_max = std::max<int>(band2_max, Pixel(x, y));
  }
  // The brightest case is (63 + 63) / 4 = 31 for band 1, then (31 + 31) / 4 = 15 for band 2, since
  // the upper two of the four pixels read are still black.
  EXPECT_LE(band1_max, 31);
  EXPECT_GE(band1_max, 22);  // (44 + 44) / 4 at the least
  EXPECT_LE(band2_max, 15);
  // A single pixel of 22 among three black ones already gives 22 / 4 = 5.
  EXPECT_GE(band2_max, 5);
}

TEST_F(GreetingsTest, GivenAWholeRunThenEveryFrameKeepsTheBandsAndColoursApart) {
  scenes::SetUpGreetings(state_);
  for (int f = 0; f <= 300; ++f, ++state_.FrameIndex) {
    scenes::RunGreetingsFrame(state_);
    // Read after the frame, so the position is the one just drawn. The window covers 101 by 101
    // pixels, both ends included.
    const int wx = state_.WindowX;
    const int wy = state_.WindowY;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const int p = Pixel(x, y);
        if (y >= 159) {
          ASSERT_LE(p, 63) << x << "," << y << " frame " << f;
        } else if (x >= wx && x <= wx + 100 && y >= wy && y <= wy + 100) {
          ASSERT_TRUE(p >= 119 && p <= 160) << x << "," << y << " frame " << f << " holds " << p;
        } else {
          // Outside the window only black and the star colours 71 to 74 may appear. Plasma left
          // behind by the moving window would hold at least 119 and fail here.
          ASSERT_TRUE(p == 0 || (p >= 71 && p <= 74)) << x << "," << y << " frame " << f << " holds " << p;
        }
      }
    }
  }
  EXPECT_EQ(state_.TextIndex, 21);
  // Frames 0 to 300 are 301 frames, and the phase advances by one in each.
  EXPECT_EQ(state_.PlasmaPhase, 301);
}

TEST_F(GreetingsTest, GivenTwoClockSeedsWhenRunThenStarsDifferButWindowPathAndPlasmaAgree) {
  struct Run {
    GreetingsState state;
    std::vector<std::pair<int, int>> path;
    std::vector<std::uint8_t> window_pixels;
  };
  auto run = [this](platform::TimeOfDay clock) {
    // Starts each run from a fresh machine, so that the clock is the only difference between them.
    PowerOn(clock);
    Run r;
    scenes::SetUpGreetings(r.state);
    for (int f = 0; f < 120; ++f, ++r.state.FrameIndex) {
      scenes::RunGreetingsFrame(r.state);
      r.path.emplace_back(r.state.WindowX, r.state.WindowY);
    }
    // Taken once, after the last frame, at the window's final position.
    for (int y = r.state.WindowY; y <= r.state.WindowY + 100; ++y) {
      for (int x = r.state.WindowX; x <= r.state.WindowX + 100; ++x) r.window_pixels.push_back(Pixel(x, y));
    }
    return r;
  };
  const Run a = run(kClockA);
  const Run b = run(kClockB);
  int same_stars = 0;
  for (int i = 0; i < scenes::kStarCount; ++i) {
    const auto& sa = a.state.Stars[static_cast<std::size_t>(i)];
    const auto& sb = b.state.Stars[static_cast<std::size_t>(i)];
    if (sa.x == sb.x && sa.y == sb.y && sa.z == sb.z) ++same_stars;
  }
  // A few stars may coincide by chance, so the bound leaves room for that while still failing if
  // both runs used the same seed.
  EXPECT_LT(same_stars, 20);
  EXPECT_EQ(a.path, b.path);
  EXPECT_EQ(a.window_pixels, b.window_pixels);
  for (std::size_t i = 0; i < scenes::kWaveEntries; ++i) {
    EXPECT_EQ(a.state.ColumnWaves[i].mid, b.state.ColumnWaves[i].mid);
    EXPECT_EQ(a.state.RowWaves[i].low, b.state.RowWaves[i].low);
  }
}

TEST_F(GreetingsTest, GivenTheSceneWhenItReturnsThenItLeavesFrame300OnTheScreen) {
  scenes::GreetingsScene();
  // Frame 300 draws the window at (137, 47), moving left from 138: its old
  // right column 238 is cleared.
  for (int y = 47; y <= 147; ++y) {
    for (int x = 137; x <= 237; ++x) ASSERT_TRUE(Pixel(x, y) >= 119 && Pixel(x, y) <= 160) << x << "," << y;
    // The window now ends at column 237. Without the clearing, column 238 would still show plasma
    // from the frame before.
    ASSERT_EQ(Pixel(238, y), 0) << y;
  }
  // The scene returns with its palette in place: entry 74 keeps red 63 and entry 64 keeps green 4
  // * 14 = 56.
  EXPECT_EQ(platform::g_pc.dac.registers[74 * 3], 63);
  EXPECT_EQ(platform::g_pc.dac.registers[64 * 3 + 1], 56);
}

}  // namespace
