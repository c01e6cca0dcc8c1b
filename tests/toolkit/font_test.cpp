/*
 * Checks the big-text writer through the pixels it leaves on the 320x200 display plane and the
 * seed it leaves in the random generator. The tests ink glyph bytes straight into the font table,
 * write a string, then compare screen and seed with what the geometry predicts: an ink byte
 * becomes a block 2 pixels wide and 4 high, and cells start 32 pixels apart from column 35. Font,
 * plane and seed are shared globals, so tests with several cases call SetUp again between them.
 */
#include "driver/driver.h"
#include "toolkit/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "toolkit/random.h"
#include "vga/surface.h"

namespace {

using Plane = std::vector<std::uint8_t>;

class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver::PowerOn({});
    toolkit::ResetRandom();
    toolkit::ResetFont();
  }

  // The table holds 64 bytes a glyph from the blank, code 32, eight to a row: 'A' at row 2, column
  // 5 is 33 * 64 + 21 = byte 2133. ch must lie in ' ' to 'Z'.
  static void SetInk(char ch, int row, int column, std::uint8_t value = 1) {
    toolkit::GlyphFont[static_cast<std::size_t>((ch - 32) * 64 + row * 8 + column)] = value;
  }
  static void FillGlyph(char ch) {
    for (int i = 0; i < 64; ++i) toolkit::GlyphFont[static_cast<std::size_t>((ch - 32) * 64 + i)] = 1;
  }
  static void FillScreen(std::uint8_t colour) {
    std::fill_n(platform::g_pc.display.plane.begin(), 64000, colour);
  }
  static std::uint8_t Pixel(int x, int y) {
    return platform::g_pc.display.plane[static_cast<std::size_t>(y * 320 + x)];
  }
  static Plane Screen() {
    return Plane(platform::g_pc.display.plane.begin(), platform::g_pc.display.plane.begin() + 64000);
  }
  // Seed after n draws from a fresh generator, and the colours they give.
  static std::vector<std::uint8_t> ReferenceColours(int draws, std::uint32_t* seed_after) {
    // Both resets matter: the first starts the draws where a freshly reset writer would start, the
    // second hands the caller an undisturbed generator for the text it writes next.
    toolkit::ResetRandom();
    std::vector<std::uint8_t> colours;
    for (int i = 0; i < draws; ++i) colours.push_back(static_cast<std::uint8_t>(toolkit::RandomBelow(191) + 64));
    *seed_after = toolkit::RandomSeed;
    toolkit::ResetRandom();
    return colours;
  }
};

TEST_F(FontTest, GivenEmptyStringWhenWrittenInRandomColoursThenNothingIsDrawnAndNoNumberIsDrawn) {
  for (char ch = ' '; ch <= 'Z'; ++ch) FillGlyph(ch);
  FillScreen(3);
  toolkit::WriteBigText(0, 0, "", 256);
  EXPECT_EQ(toolkit::RandomSeed, 0u);
  EXPECT_EQ(std::count(platform::g_pc.display.plane.begin(), platform::g_pc.display.plane.begin() + 64000, 3), 64000);
}

TEST_F(FontTest, GivenOneInkByteWhenWrittenAtOriginThenOnlyItsTwoByFourBlockChanges) {
  struct Case {
    int row, column;
    int first_x, first_y;
  };
  // The block starts at x = 35 + 2 * column and y = 5 + 4 * row: row 7, column 7 gives 35 + 14 =
  // 49 and 5 + 28 = 33.
  for (const Case& c : {Case{0, 0, 35, 5}, Case{7, 7, 49, 33}, Case{2, 5, 45, 13}}) {
    SCOPED_TRACE("glyph row " + std::to_string(c.row) + " column " + std::to_string(c.column));
    SetUp();
    SetInk('A', c.row, c.column);
    FillScreen(3);
    toolkit::WriteBigText(0, 0, "A", 9);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const bool in_block = x >= c.first_x && x <= c.first_x + 1 && y >= c.first_y && y <= c.first_y + 3;
        ASSERT_EQ(Pixel(x, y), in_block ? 9 : 3) << "at (" << x << ", " << y << ")";
      }
    }
  }
}

TEST_F(FontTest, GivenColourBelow255WhenWrittenThenEveryPixelTakesItsLowByteAndNoNumberIsDrawn) {
  struct Case {
    std::int16_t colour;
    std::uint8_t pixel;
  };
  // Negative colours are plain ones too: -1 is FFFFh and writes 255 without a draw, -256 is FF00h
  // and writes 0. No expected value is the background 3, so the count below sees the glyph alone.
  for (const Case& c : {Case{254, 254}, Case{0, 0}, Case{1, 1}, Case{-1, 255}, Case{-256, 0}, Case{-2, 254}}) {
    SCOPED_TRACE("colour " + std::to_string(c.colour));
    SetUp();
    FillGlyph('H');
    FillScreen(3);
    toolkit::WriteBigText(0, 0, "H", c.colour);
    EXPECT_EQ(Pixel(35, 5), c.pixel);
    EXPECT_EQ(Pixel(50, 36), c.pixel);
    EXPECT_EQ(std::count(platform::g_pc.display.plane.begin(), platform::g_pc.display.plane.begin() + 64000, c.pixel),
              16 * 32);
    EXPECT_EQ(toolkit::RandomSeed, 0u);
  }
}

TEST_F(FontTest, GivenColour255Or256WhenWrittenThenEachPixelTakesItsOwnDrawIn64To254) {
  for (char ch = 'A'; ch <= 'I'; ++ch) FillGlyph(ch);
  std::uint32_t seed_after = 0;
  // Nine solid glyphs of 64 ink bytes, 8 pixels a byte: 4608 draws. The call leaves the generator
  // reset, so the text starts from the same seed.
  ReferenceColours(9 * 64 * 8, &seed_after);

  toolkit::WriteBigText(0, 0, "ABCDEFGHI", 255);
  const Plane with_255 = Screen();
  EXPECT_EQ(toolkit::RandomSeed, seed_after);

  SetUp();
  for (char ch = 'A'; ch <= 'I'; ++ch) FillGlyph(ch);
  toolkit::WriteBigText(0, 0, "ABCDEFGHI", 256);
  EXPECT_EQ(toolkit::RandomSeed, seed_after);
  EXPECT_EQ(Screen(), with_255);

  std::vector<bool> seen(256, false);
  for (int y = 5; y <= 36; ++y) {
    for (int p = 0; p < 9; ++p) {
      for (int x = 35 + 32 * p; x <= 50 + 32 * p; ++x) seen[Pixel(x, y)] = true;
    }
  }
  // RandomBelow(191) gives 0 to 190, and 64 more makes 64 to 254; 4608 pixels from this fixed seed
  // are enough to hit all 191 colours.
  for (int colour = 0; colour < 256; ++colour) {
    EXPECT_EQ(seen[static_cast<std::size_t>(colour)], colour >= 64 && colour <= 254) << "colour " << colour;
  }
}

// Ink at glyph (row 1, column 0) and (row 0, column 1): scanning column by
// column reaches the lower-left byte first, so its block takes draws 1..8
// (block column outer, block row inner) and the upper-right block 9..16.
TEST_F(FontTest, GivenTwoInkBytesWhenWrittenInRandomColoursThenGlyphIsScannedColumnByColumn) {
  SetInk('A', 1, 0);
  SetInk('A', 0, 1);
  std::uint32_t seed_after = 0;
  const std::vector<std::uint8_t> draws = ReferenceColours(16, &seed_after);
  // From seed 0 the first draw is 0 (seed 1, high word 0) and the second
  // 0808h mod 191 = 146.
  ASSERT_EQ(draws[0], 64);
  ASSERT_EQ(draws[1], 210);

  toolkit::WriteBigText(0, 0, "A", 256);
  for (int dx = 0; dx < 2; ++dx) {
    for (int dy = 0; dy < 4; ++dy) {
      SCOPED_TRACE("block pixel dx " + std::to_string(dx) + " dy " + std::to_string(dy));
      // Draws run down the block before moving right: dx 1, dy 2 takes index 4 + 2 = 6 in the
      // first block and 8 + 6 = 14 in the second.
      EXPECT_EQ(Pixel(35 + dx, 9 + dy), draws[static_cast<std::size_t>(4 * dx + dy)]);
      EXPECT_EQ(Pixel(37 + dx, 5 + dy), draws[static_cast<std::size_t>(8 + 4 * dx + dy)]);
    }
  }
  EXPECT_EQ(toolkit::RandomSeed, seed_after);
}

TEST_F(FontTest, GivenInkValues1And7And255WhenWrittenThenTheyDrawAlike) {
  std::vector<Plane> screens;
  for (const std::uint8_t ink : std::initializer_list<std::uint8_t>{1, 7, 255}) {
    SetUp();
    for (int r = 0; r < 7; ++r) SetInk('K', r, r % 3 + 1, ink);
    SetInk('K', 0, 6, ink);
    toolkit::WriteBigText(0, 0, "K", 256);
    screens.push_back(Screen());
  }
  // Three blank screens would also be equal, so first make sure that something was drawn.
  EXPECT_NE(std::count(screens[0].begin(), screens[0].end(), 0), 64000);
  EXPECT_EQ(screens[1], screens[0]);
  EXPECT_EQ(screens[2], screens[0]);
}

// Every glyph but the blank fully inked, so each cell shows as a solid block.
TEST_F(FontTest, GivenNineCharactersAtXZeroWhenWrittenThenCellsCoverColumns35To306) {
  for (const std::int16_t y : {std::int16_t{0}, std::int16_t{160}, std::int16_t{-5}}) {
    SCOPED_TRACE("y " + std::to_string(y));
    SetUp();
    for (char ch = '!'; ch <= 'Z'; ++ch) FillGlyph(ch);
    toolkit::WriteBigText(0, y, "GREETINGS", 1);
    int ink_left = 320;
    int ink_right = -1;
    for (int row = 0; row < 200; ++row) {
      for (int x = 0; x < 320; ++x) {
        // The x >= 35 test is needed beside the remainder: (34 - 35) % 32 is -1 and would pass as
        // below 16. With y at -5 the cells cover rows 0 to 31.
        const bool in_cell = x >= 35 && (x - 35) % 32 < 16 && x <= 306 && row >= y + 5 && row <= y + 36;
        ASSERT_EQ(Pixel(x, row), in_cell ? 1 : 0) << "at (" << x << ", " << row << ")";
        if (Pixel(x, row) != 0) {
          ink_left = std::min(ink_left, x);
          ink_right = std::max(ink_right, x);
        }
      }
    }
    EXPECT_EQ(ink_left, 35);
    EXPECT_EQ(ink_right, 306);
  }
}

TEST_F(FontTest, GivenLeadingBlanksWhenWrittenThenLettersStartTwoCellsRight) {
  for (char ch = '!'; ch <= 'Z'; ++ch) FillGlyph(ch);
  toolkit::WriteBigText(0, 117, "  FOLKS  ", 1);
  for (int x = 0; x < 320; ++x) {
    // Two blank cells of 32 move the first letter to 35 + 64 = 99, and the fifth ends at 99 + 4 *
    // 32 + 15 = 242. Row 122 is the first inked one, 117 + 5.
    const bool in_letter = x >= 99 && x <= 242 && (x - 99) % 32 < 16;
    ASSERT_EQ(Pixel(x, 122), in_letter ? 1 : 0) << "at column " << x;
  }

  // The blank is drawn like any glyph: what it holds shows.
  SetUp();
  SetInk(' ', 0, 0);
  toolkit::WriteBigText(0, 0, "  ", 4);
  EXPECT_EQ(Pixel(35, 5), 4);
  EXPECT_EQ(Pixel(67, 8), 4);
}

TEST_F(FontTest, GivenCodesOutsideTheFontWhenWrittenThenTheyOnlyAdvanceThePosition) {
  FillGlyph('Z');
  // 'a' and 7Fh lie above 'Z', '[' comes directly after it, and C1h is negative where char is
  // signed.
  toolkit::WriteBigText(0, 0, "Za\x7F\xC1[Z", 256);
  EXPECT_NE(Pixel(35, 5), 0);
  for (int p = 1; p <= 4; ++p) EXPECT_EQ(Pixel(35 + 32 * p, 5), 0) << "cell " << p;
  EXPECT_NE(Pixel(35 + 32 * 5, 5), 0);
  // Taken before ReferenceColours, which resets the seed. Equality with the 1024 draws of two
  // glyphs shows that the four skipped codes drew no number.
  const std::uint32_t seed_written = toolkit::RandomSeed;
  std::uint32_t seed_after_two_glyphs = 0;
  ReferenceColours(2 * 64 * 8, &seed_after_two_glyphs);
  EXPECT_EQ(seed_written, seed_after_two_glyphs);
}

TEST_F(FontTest, GivenBuiltFontFileThenItHoldsABlankAnd58InkedGlyphsInsideTheirMargins) {
  std::ifstream in(QUORL_FONT, std::ios::binary);
  ASSERT_TRUE(in) << QUORL_FONT;
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // 59 glyphs, ' ' to 'Z', of 64 bytes each. The size is asserted because the loops below index
  // the whole file.
  ASSERT_EQ(bytes.size(), 3776u);
  for (int g = 0; g < 59; ++g) {
    const char ch = static_cast<char>(32 + g);
    int ink = 0;
    for (int i = 0; i < 64; ++i) {
      if (bytes[static_cast<std::size_t>(g * 64 + i)] == 0) continue;
      ++ink;
      EXPECT_LT(i / 8, 7) << "'" << ch << "' inks its bottom row";
      EXPECT_LT(i % 8, 7) << "'" << ch << "' inks column 7";
    }
    if (g == 0) {
      EXPECT_EQ(ink, 0) << "the blank has ink";
    } else {
      EXPECT_GT(ink, 0) << "'" << ch << "' is empty";
    }
  }
}

}  // namespace
