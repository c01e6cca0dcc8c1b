/*
 * Checks the text console against a display memory held in the test: colour attributes, wrapping
 * and scrolling, a failing output, and the ANSI codes for a terminal. WriteLine both fills the
 * display's cells and writes to output_fd, so the tests point that descriptor at a device file and
 * read the result from the cells and the cursor.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/console.h"
#include "platform/runtime.h"

namespace {

using platform::Console;
using platform::DisplayMemory;

// Trailing spaces are cut so that rows compare with short strings. On a blank row find_last_not_of
// gives npos, and adding 1 wraps it to 0, so the result is empty.
std::string RowText(const DisplayMemory& d, int row) {
  std::string s;
  for (int c = 0; c < platform::kTextColumns; ++c) s += static_cast<char>(d.text[row * 80 + c].character);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST(ConsoleTest, GivenTextColoursWhenSetThenHighBitsBecomeBlinkAndBackgroundKept) {
  struct Case {
    std::uint8_t start, colour, attribute;
  };
  // A colour below 10h clears the blink bit that the attribute had.
  const Case cases[] = {{0x07, 255, 0x8F}, {0x17, 255, 0x9F}, {0x07, 14, 0x0E}, {0x47, 0x1A, 0xCA},
                        {0x70, 0, 0x70},   {0x87, 0x0E, 0x0E}, {0xC7, 0x0E, 0x4E}};
  for (const Case& c : cases) {
    Console console;
    console.attribute = c.start;
    console.SetTextColour(c.colour);
    // The casts print numbers; a uint8_t would be streamed as a character.
    EXPECT_EQ(console.attribute, c.attribute) << int(c.start) << " " << int(c.colour);
  }
}

TEST(ConsoleTest, GivenCellUnderCursorWhenInitialisedThenItsAttributeWithoutBlink) {
  DisplayMemory display;
  // 9Eh is 1Eh with the blink bit set. Cell 0 is the one under the cursor of a fresh display.
  display.text[0].attribute = 0x9E;
  Console console;
  console.Initialise(display);
  EXPECT_EQ(console.attribute, 0x1E);
}

TEST(ConsoleTest, GivenLongLinesWhenWrittenThenWrapAtEightyAndScrollAtBottom) {
  DisplayMemory display;
  Console console;
  console.output_fd = ::open("/dev/null", O_WRONLY);
  // 94 is 80 + 14: a full row, then 14 on the next, and the line end leaves the cursor on row 2.
  const std::string long_line(94, 'X');
  console.WriteLine(display, long_line);
  EXPECT_EQ(RowText(display, 0), std::string(80, 'X'));
  EXPECT_EQ(RowText(display, 1), std::string(14, 'X'));
  EXPECT_EQ(display.cursor_row, 2);
  for (int i = 0; i < 30; ++i) console.WriteLine(display, "LINE " + std::to_string(i));
  EXPECT_EQ(RowText(display, 23), "LINE 29");
  EXPECT_EQ(display.cursor_row, 24);
  ::close(console.output_fd);
}

TEST(ConsoleTest, GivenOutputFailsWhenLineWrittenThenDiskWriteError) {
  DisplayMemory display;
  Console console;
  // Opening /dev/full succeeds, but every write to it fails as if the disk were full.
  console.output_fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(console.output_fd, 0);
  try {
    console.WriteLine(display, "File not found");
    FAIL() << "no fault";
  } catch (const platform::RuntimeFault& fault) {
    EXPECT_EQ(fault.code(), 101);
  }
  ::close(console.output_fd);
}

TEST(ConsoleTest, GivenAttributesWhenShownOnTerminalThenAnsiCodesOnlyForNonDefault) {
  char buffer[32];
  EXPECT_EQ(platform::AnsiForAttribute(0x07, buffer, sizeof buffer), "");
  // 0 resets, 5 is blink, 97 bright white and 40 a black background. The PC and ANSI number red
  // and blue the other way round, so in the next case text colour Ch, light red, becomes 91 and
  // background 1, blue, becomes 44.
  EXPECT_EQ(platform::AnsiForAttribute(0x8F, buffer, sizeof buffer), "\x1b[0;5;97;40m");
  EXPECT_EQ(platform::AnsiForAttribute(0x1C, buffer, sizeof buffer), "\x1b[0;91;44m");
}

}  // namespace
