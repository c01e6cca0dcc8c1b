#pragma once
// The runtime's text console on the 80 x 25 text screen.
//
// A line is written at the cursor in the current text attribute, wraps at
// column 80 and scrolls at the bottom. The console starts with the attribute
// of the cell under the cursor, blink bit (bit 7) cleared. Setting a text
// colour with any of bits 4..7 set stores its low four bits plus the blink
// bit, keeping the background bits (4..6) of the attribute.
//
// Each line is mirrored to the host's standard output as plain text, with the
// attribute shown by ANSI codes when standard output is a terminal.

#include <cstdint>
#include <string_view>

#include "platform/display_memory.h"

namespace platform {

struct Console {
  std::uint8_t attribute = 0x07;
  int output_fd = 1;
  bool ansi = false;

  // Takes the attribute from the screen cell under the cursor.
  void Initialise(const DisplayMemory& display);
  void SetTextColour(std::uint8_t colour);
  // Writes the line on the text screen and mirrors it; a failed host write
  // is the runtime's disk write error.
  void WriteLine(DisplayMemory& display, std::string_view text);
};

// The ANSI escape sequence that shows a text attribute ("" for 07h).
std::string_view AnsiForAttribute(std::uint8_t attribute, char* buffer, std::size_t size);

}  // namespace platform
