/*
 * Checks a painter that turns a 320 x 200 palette picture into terminal escape sequences, with one
 * U+2580 for a drawn cell. Resize comes first and settles the size in cells; Paint then leaves its
 * text in a string, which the tests search for colours, cursor moves and blocks. The painter
 * remembers what it drew, so the order of Paint calls matters: a later one gives just the cells
 * that changed.
 */
#include "terminal/half_blocks.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using frontends::HalfBlockPainter;

struct Picture {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(64000, 0);
  // Three bytes, red, green and blue, for each of 256 colours, in the DAC's range of 0 to 63; 63
  // comes out as 255 in the escape sequences.
  std::array<std::uint8_t, 768> dac{};
  Picture() {
    dac[3 * 1] = 63;      // 1: red
    dac[3 * 2 + 2] = 63;  // 2: blue
  }
};

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  // The search goes on behind each match, so matches never overlap; an empty `what` would never
  // end the loop.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

TEST(HalfBlocksTest, GivenTerminalSizesWhenFittedThenThePictureKeeps4To3WithSquareHalfBlocks) {
  struct Case {
    int columns, rows, width, height;
  };
  // A cell is two square half blocks high, so 4:3 means height = width * 3 / 8. 100 columns give
  // 37.5, rounded to 38 rows; 24 rows limit the width to 64; 50 rows give 133.3, so 133.
  for (const Case c : {Case{100, 40, 100, 38}, Case{80, 24, 64, 24}, Case{200, 50, 133, 50}, Case{20, 10, 20, 8}}) {
    HalfBlockPainter painter;
    painter.Resize(c.columns, c.rows);
    EXPECT_TRUE(painter.fits());
    EXPECT_EQ(painter.width(), c.width) << c.columns << "x" << c.rows;
    EXPECT_EQ(painter.height(), c.height) << c.columns << "x" << c.rows;
  }
  // Just under the smallest size that fits above: 20 x 10 passes, while 19 columns or 9 rows fail
  // however large the other side is.
  for (const auto& [columns, rows] : {std::pair{19, 40}, std::pair{100, 9}, std::pair{0, 0}}) {
    HalfBlockPainter painter;
    painter.Resize(columns, rows);
    EXPECT_FALSE(painter.fits()) << columns << "x" << rows;
    std::string out;
    // Both temporary pictures live until the call returns, so the pointers hold for as long as
    // Paint runs.
    painter.Paint(Picture().pixels.data(), Picture().dac.data(), out);
    EXPECT_TRUE(out.empty());
  }
}

TEST(HalfBlocksTest, GivenAPictureWhenPaintedThenUpperPixelsAreForegroundAndLowerBackgroundIn24BitColour) {
  // 64 x 24 cells: each cell 5 pixels wide.
  HalfBlockPainter painter;
  painter.Resize(64, 24);
  Picture picture;
  // Upper half red, lower half blue: rows 0-99 and 100-199.
  std::fill(picture.pixels.begin(), picture.pixels.begin() + 32000, 1);
  // 200 rows over 48 half blocks is 4.17 rows each, so row 100 falls exactly between cell rows 11
  // and 12 and no cell mixes the colours.
  std::fill(picture.pixels.begin() + 32000, picture.pixels.end(), 2);
  std::string out;
  painter.Paint(picture.pixels.data(), picture.dac.data(), out);
  EXPECT_EQ(Count(out, "\u2580"), static_cast<std::size_t>(64 * 24));
  EXPECT_NE(out.find("\x1b[38;2;255;0;0m\x1b[48;2;255;0;0m"), std::string::npos);
  EXPECT_NE(out.find("\x1b[38;2;0;0;255m\x1b[48;2;0;0;255m"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[38;2;0;0;255m\x1b[48;2;255;0;0m"), std::string::npos) << "blue above red";
}

TEST(HalfBlocksTest, GivenAPaintedPictureWhenOneAreaChangesThenOnlyItsCellsAreRedrawn) {
  HalfBlockPainter painter;
  painter.Resize(64, 24);
  Picture picture;
  std::string out;
  painter.Paint(picture.pixels.data(), picture.dac.data(), out);
  out.clear();
  painter.Paint(picture.pixels.data(), picture.dac.data(), out);
  EXPECT_EQ(Count(out, "\u2580"), 0u);
  // Two pixel rows inside one cell of row 3, whose upper half shows pixel
  // rows 25 to 28 and lower half 29 to 32: a change to either half alone
  // redraws that cell.
  struct Change {
    int first_row, cell_column;
    // Terminal positions count from 1: cell row 3, column 10 is addressed as 4;11.
    const char* cursor;
  };
  for (const Change c : {Change{27, 10, "\x1b[4;11H"}, Change{30, 20, "\x1b[4;21H"}}) {
    for (int y = c.first_row; y < c.first_row + 2; ++y) {
      for (int x = 5 * c.cell_column; x < 5 * c.cell_column + 5; ++x) {
        picture.pixels[static_cast<std::size_t>(y * 320 + x)] = 1;
      }
    }
    out.clear();
    painter.Paint(picture.pixels.data(), picture.dac.data(), out);
    EXPECT_EQ(Count(out, "\u2580"), 1u) << "pixel row " << c.first_row;
    EXPECT_NE(out.find(c.cursor), std::string::npos) << "pixel row " << c.first_row << ": " << out;
  }
  // A palette change alone changes every cell that shows that colour.
  picture.dac[0] = 10;
  out.clear();
  painter.Paint(picture.pixels.data(), picture.dac.data(), out);
  EXPECT_EQ(Count(out, "\u2580"), static_cast<std::size_t>(64 * 24));
}

}  // namespace
