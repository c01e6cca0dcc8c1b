/*
 * Checks the plasma effect in pieces: the wave tables, the rule from sum to colour, the drawing of
 * a 101 by 101 window and the movement of that window. Some tests draw from tables made by
 * BuildWaveTables; others start from the fixture's zeroed tables and set a few entries, so that a
 * pixel's colour tells which entries were read. DrawPlasma and MovePlasmaWindow change the screen
 * in g_pc, which the fixture sets up before each test and Pixel reads back.
 */
#include "scenes/plasma.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "scene_fixture.h"

namespace {

using scenes::WaveEntry;
using scenes::WaveTable;
using scenes_test::Pixel;
using scenes_test::SceneTest;

struct WaveCheck {
  int i;
  WaveEntry column;
  WaveEntry row;
};

class PlasmaTest : public SceneTest {
 protected:
  WaveTable column_waves_{};
  WaveTable row_waves_{};
};

TEST_F(PlasmaTest, GivenSetUpWhenTablesAreBuiltThenTheyHoldTheCheckValues) {
  WaveTable column_waves{};
  WaveTable row_waves{};
  scenes::BuildWaveTables(column_waves, row_waves);
  // Mirrored entries are exact negatives: entry 1 of the column table holds {0, 2, 2} and entry
  // 359 holds {0, -2, -2}. Rounding down instead of toward zero would break this symmetry.
  const std::vector<WaveCheck> checks = {
      {0, {0, 0, 0}, {0, 0, 0}},          {1, {0, 2, 2}, {1, 1, 1}},
      {10, {9, 22, 19}, {11, 11, 16}},    {45, {38, 31, -17}, {45, 34, 0}},
      {90, {54, -44, 24}, {64, 0, 0}},    {180, {0, 0, 0}, {0, 0, 0}},
      {270, {-54, 44, -24}, {-64, 0, 0}}, {358, {-1, -4, -4}, {-2, -2, -3}},
      {359, {0, -2, -2}, {-1, -1, -1}},
  };
  for (const WaveCheck& check : checks) {
    const WaveEntry& c = column_waves[static_cast<std::size_t>(check.i)];
    const WaveEntry& r = row_waves[static_cast<std::size_t>(check.i)];
    EXPECT_EQ(c.low, check.column.low) << "column i=" << check.i;
    EXPECT_EQ(c.mid, check.column.mid) << "column i=" << check.i;
    EXPECT_EQ(c.high, check.column.high) << "column i=" << check.i;
    EXPECT_EQ(r.low, check.row.low) << "row i=" << check.i;
    EXPECT_EQ(r.mid, check.row.mid) << "row i=" << check.i;
    EXPECT_EQ(r.high, check.row.high) << "row i=" << check.i;
  }
}

TEST_F(PlasmaTest, GivenBuiltTablesThenEveryWaveStopsOneBelowItsAmplitude) {
  WaveTable column_waves{};
  WaveTable row_waves{};
  scenes::BuildWaveTables(column_waves, row_waves);
  auto extreme = [](const WaveTable& table, std::int16_t WaveEntry::*field) {
    int most = 0;
    for (const WaveEntry& e : table) most = std::max(most, std::abs(static_cast<int>(e.*field)));
    return most;
  };
  EXPECT_EQ(extreme(column_waves, &WaveEntry::low), 54);
  EXPECT_EQ(extreme(column_waves, &WaveEntry::mid), 44);
  EXPECT_EQ(extreme(column_waves, &WaveEntry::high), 24);
  // The three column peaks add up to 122, and so do the row peaks, so a sum stays within -244 to
  // 244 and a colour within 140 - 24 = 116 to 140 + 24 = 164.
  EXPECT_EQ(extreme(row_waves, &WaveEntry::low), 64);
  EXPECT_EQ(extreme(row_waves, &WaveEntry::mid), 34);
  EXPECT_EQ(extreme(row_waves, &WaveEntry::high), 24);
}

TEST_F(PlasmaTest, GivenSumsAroundZeroWhenDividedThenTheyTruncateTowardZero) {
  struct Case {
    int sum;
    int colour;
  };
  const std::vector<Case> cases = {{-9, 140}, {-5, 140}, {-1, 140}, {0, 140}, {1, 140}, {9, 140},
                                   {-10, 139}, {10, 141}, {-19, 139}, {-20, 138}, {-244, 116}, {244, 164}};
  for (const Case& c : cases) {
    // The colour is 140 plus a tenth of the two sums together, with the fraction dropped: -19
    // gives -1 and so 139, where rounding down would give 138. The sum must give the same colour
    // through either argument.
    EXPECT_EQ(scenes::PlasmaColour(static_cast<std::int16_t>(c.sum), 0), c.colour) << "sum " << c.sum;
    EXPECT_EQ(scenes::PlasmaColour(0, static_cast<std::int16_t>(c.sum)), c.colour) << "sum " << c.sum;
  }
}

TEST_F(PlasmaTest, GivenRowSumsWhenDrawnThenColoursAreTheTruncatedTenthsAbove140) {
  // At phase 0 row r reads entry r of all three waves.
  for (int r = 0; r <= 20; ++r) row_waves_[static_cast<std::size_t>(r)].low = static_cast<std::int16_t>(r - 10);
  scenes::DrawPlasma(column_waves_, row_waves_, 0, 0, 0);
  EXPECT_EQ(Pixel(0, 0), 139);
  for (int r = 1; r <= 19; ++r) EXPECT_EQ(Pixel(0, r), 140) << "sum " << r - 10;
  EXPECT_EQ(Pixel(0, 20), 141);
}

TEST_F(PlasmaTest, GivenPhase300WhenColumn0IsDrawnThenItReadsEntries75And241And123) {
  column_waves_[75].mid = 10;
  column_waves_[241].low = 20;
  column_waves_[123].high = 40;
  scenes::DrawPlasma(column_waves_, row_waves_, 0, 0, 300);
  // 10 + 20 + 40 = 70: every missing or misplaced term shows as another colour.
  for (int r = 0; r <= 100; ++r) ASSERT_EQ(Pixel(0, r), 147) << "row " << r;
}

TEST_F(PlasmaTest, GivenAnIndexPast358WhenDrawnThenItWrapsToEntry0AndNeverReads359) {
  // At phase 179 column c reads its fundamental at (358 + c) mod 359.
  column_waves_[358].low = 10;
  // Had column 1 read this entry, its colour would be 140 + 100 = 240 instead of 142.
  column_waves_[359].low = 1000;
  column_waves_[0].low = 20;
  scenes::DrawPlasma(column_waves_, row_waves_, 0, 0, 179);
  EXPECT_EQ(Pixel(0, 50), 141);
  EXPECT_EQ(Pixel(1, 50), 142);
}

TEST_F(PlasmaTest, GivenAWindowPositionWhenDrawnThenExactly101By101PixelsAreWritten) {
  scenes::BuildWaveTables(column_waves_, row_waves_);
  scenes::DrawPlasma(column_waves_, row_waves_, 30, 20, 7);
  int written = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool inside = x >= 30 && x <= 130 && y >= 20 && y <= 120;
      if (inside) {
        EXPECT_GE(Pixel(x, y), 116);
        EXPECT_LE(Pixel(x, y), 164);
      }
      // Drawn colours start at 116, so a nonzero pixel is a written one, and the count proves that
      // no pixel inside the window was left out.
      if (Pixel(x, y) != 0) ++written;
      if (!inside) {
        ASSERT_EQ(Pixel(x, y), 0) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(written, 101 * 101);
}

// The state that MovePlasmaWindow updates by reference; the defaults are the starting position and
// directions.
struct Window {
  std::int16_t x = 0;
  std::int16_t y = 0;
  bool right = true;
  bool down = true;
};

void Move(Window& w) { scenes::MovePlasmaWindow(w.x, w.y, w.right, w.down); }

TEST_F(PlasmaTest, GivenTheStartWhenTheWindowMovesEveryFrameThenItFollowsItsFixedPath) {
  Window w;
  std::vector<Window> path;  // the position drawn in frame f is path[f]
  for (int frame = 0; frame <= 300; ++frame) {
    Move(w);
    path.push_back(w);
  }
  EXPECT_EQ(path[0].x, 1);
  EXPECT_EQ(path[0].y, 1);
  // Frame f is at x = f + 1 until 219, where the window's last column is 219 + 100 = 319. The
  // direction flips in the frame that reaches the limit, so the next frame already steps back to
  // 218.
  EXPECT_EQ(path[218].x, 219);
  EXPECT_FALSE(path[218].right);
  EXPECT_EQ(path[219].x, 218);
  EXPECT_EQ(path[57].y, 58);
  EXPECT_FALSE(path[57].down);
  EXPECT_EQ(path[115].y, 0);
  EXPECT_TRUE(path[115].down);
  EXPECT_EQ(path[173].y, 58);
  // By now x has come back 82 steps from 219, while y has turned at frames 57, 115, 173, 231 and
  // 289 and is 11 steps up from 58.
  EXPECT_EQ(path[300].x, 137);
  EXPECT_EQ(path[300].y, 47);
  for (const Window& p : path) {
    ASSERT_GE(p.x, 0);
    ASSERT_LE(p.x, 219);
    ASSERT_GE(p.y, 0);
    ASSERT_LE(p.y, 58);
  }
}

TEST_F(PlasmaTest, GivenEachDirectionWhenTheWindowMovesThenOnlyTheTrailingRowAndColumnAreCleared) {
  struct Case {
    bool right, down;
    int cleared_row, cleared_column;
  };
  // Before the move the window covers columns 50 to 150 and rows 40 to 140. Moving right uncovers
  // column 50 and moving left column 150; moving down uncovers row 40 and moving up row 140.
  const std::vector<Case> cases = {
      {true, true, 40, 50}, {true, false, 140, 50}, {false, true, 40, 150}, {false, false, 140, 150}};
  for (const Case& c : cases) {
    vga::FillSurface(vga::DisplaySurface, 99);
    Window w{50, 40, c.right, c.down};
    Move(w);
    EXPECT_EQ(w.x, c.right ? 51 : 49);
    EXPECT_EQ(w.y, c.down ? 41 : 39);
    int cleared = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const bool on_row = y == c.cleared_row && x >= 50 && x <= 150;
        const bool on_column = x == c.cleared_column && y >= 40 && y <= 140;
        if (Pixel(x, y) == 0) ++cleared;
        ASSERT_EQ(Pixel(x, y), on_row || on_column ? 0 : 99)
            << x << "," << y << " right=" << c.right << " down=" << c.down;
      }
    }
    // The 101 pixels of the row and the 101 of the column share one corner, hence 201.
    EXPECT_EQ(cleared, 201);
  }
}

TEST_F(PlasmaTest, GivenTheFirstFrameThenRow0AndColumn0AreClearedBeforeTheWindowIsDrawnAt1And1) {
  vga::FillSurface(vga::DisplaySurface, 99);
  Window w;
  Move(w);
  scenes::BuildWaveTables(column_waves_, row_waves_);
  scenes::DrawPlasma(column_waves_, row_waves_, w.x, w.y, 1);
  for (int i = 0; i <= 100; ++i) {
    EXPECT_EQ(Pixel(i, 0), 0);
    EXPECT_EQ(Pixel(0, i), 0);
  }
  EXPECT_EQ(Pixel(101, 0), 99);
  EXPECT_EQ(Pixel(0, 101), 99);
  EXPECT_NE(Pixel(1, 1), 99);
  EXPECT_NE(Pixel(101, 101), 99);
  EXPECT_EQ(Pixel(102, 101), 99);
}

TEST_F(PlasmaTest, GivenTheWindowAtTheRightLimitWhenItTurnsThenColumn319IsCleared) {
  Window w{219, 30, false, true};
  vga::FillSurface(vga::DisplaySurface, 99);
  Move(w);
  EXPECT_EQ(w.x, 218);
  // Before the move the window reached 219 + 100 = 319, the last column of the screen, and a step
  // to the left leaves that column behind.
  for (int y = 30; y <= 130; ++y) EXPECT_EQ(Pixel(319, y), 0) << y;
  EXPECT_EQ(Pixel(0, 31), 99);  // nothing wrapped onto the next row
}

}  // namespace
