/*
 * Writes lines of text to the emulated 80 x 25 screen and then to a host descriptor. WriteLine
 * stores cells at the cursor, which is kept in DisplayMemory, and NewLine and Scroll keep that
 * cursor on the screen. The host copy goes out last as one string, so a failed or interrupted
 * write leaves the line already on the emulated screen.
 */
#include "platform/console.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/break_flag.h"
#include "platform/runtime.h"

namespace platform {

namespace {

void Scroll(DisplayMemory& display) {
  // Rows move from the top down, so each is copied before it is overwritten.
  for (int row = 1; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      display.text[(row - 1) * kTextColumns + column] = display.text[row * kTextColumns + column];
    }
  }
  for (int column = 0; column < kTextColumns; ++column) {
    display.text[(kTextRows - 1) * kTextColumns + column] = TextCell{' ', 0x07};
  }
  display.cursor_row = kTextRows - 1;
}

void NewLine(DisplayMemory& display) {
  display.cursor_column = 0;
  if (++display.cursor_row >= kTextRows) Scroll(display);
}

// Console output checks for Ctrl+C as DOS does: a write that blocks (a
// paused terminal, a full pipe) gives way to a break.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        if (BreakPending()) throw BreakRequested();
        continue;
      }
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string_view AnsiForAttribute(std::uint8_t attribute, char* buffer, std::size_t size) {
  if (attribute == 0x07) return {};
  // VGA colour order (blue, green, red bits) against ANSI's (red, green, blue).
  static constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  const bool blink = (attribute & 0x80) != 0;
  const int fg_code = (foreground & 8 ? 90 : 30) + kAnsiColour[foreground & 7];
  // Attribute 1Eh gives 93 (90 + 3) on 44 (40 + 4). The longest sequence is 12 characters, so the
  // buffer needs 13 bytes; the view points into it and lasts no longer.
  const int n = std::snprintf(buffer, size, "\x1b[0;%s%d;%dm", blink ? "5;" : "", fg_code,
                              40 + kAnsiColour[background]);
  return std::string_view(buffer, static_cast<std::size_t>(n));
}

void Console::Initialise(const DisplayMemory& display) {
  const TextCell& cell = display.text[display.cursor_row * kTextColumns + display.cursor_column];
  attribute = static_cast<std::uint8_t>(cell.attribute & 0x7F);
}

void Console::SetTextColour(std::uint8_t colour) {
  std::uint8_t stored = colour & 0x0F;
  // With attribute 1Fh, colour 1Ch is stored as 8Ch and gives 9Ch: background 1 stays.
  if ((colour & 0xF0) != 0) stored |= 0x80;
  attribute = static_cast<std::uint8_t>((attribute & 0x70) | stored);
}

void Console::WriteLine(DisplayMemory& display, std::string_view text) {
  for (const char c : text) {
    display.text[display.cursor_row * kTextColumns + display.cursor_column] =
        TextCell{static_cast<std::uint8_t>(c), attribute};
    if (++display.cursor_column >= kTextColumns) NewLine(display);
  }
  // Text of exactly 80 characters has wrapped already, so an empty row follows it on the screen,
  // but not on the host.
  NewLine(display);

  std::string line;
  char codes[32];
  const std::string_view start = ansi ? AnsiForAttribute(attribute, codes, sizeof codes) : std::string_view{};
  line += start;
  line += text;
  if (!start.empty()) line += "\x1b[0m";
  line += '\n';
  if (!WriteAll(output_fd, line)) throw RuntimeFault(kErrorDiskWrite, FaultSite::ConsoleWrite);
}

}  // namespace platform
