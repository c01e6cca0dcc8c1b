/*
 * Builds the timeline, the key help and the blanking of rows as escape sequences appended to a
 * caller's string; nothing is written to the terminal here. Rows and columns count from 0 until
 * MoveTo turns them into the terminal's own. KeyHelpRows decides where the help stands and
 * PaintKeyHelp draws by it, so a caller can erase the same span later.
 */
#include "terminal/terminal_overlay.h"

#include <algorithm>
#include <cstdio>

namespace frontends {

namespace {

constexpr std::string_view kText = "\x1b[0m\x1b[48;2;0;0;0m\x1b[38;2;255;255;255m";
// The bar's colours set the foreground only; the black background comes from the kText sent before
// them.
constexpr std::string_view kTrack = "\x1b[38;2;96;96;96m";
constexpr std::string_view kPlayed = "\x1b[38;2;200;200;200m";
constexpr std::string_view kMark = "\x1b[38;2;255;208;64m";

void MoveTo(int row, int column, std::string& out) {
  char code[32] = {};
  std::snprintf(code, sizeof code, "\x1b[%d;%dH", row + 1, column + 1);
  out += code;
}

}  // namespace

void PaintTimelineRows(const TimelineLayout& layout, int columns, int rows, std::string& out) {
  // Four columns leave the bar two cells, so width - 1 below is at least 1.
  if (columns < 4 || rows < kTimelineRows) return;
  const int first = rows - kTimelineRows;
  // The times at the left, the part on show at the right.
  std::string line = " " + layout.times;
  // With 40 columns and times of 11 characters, line holds 12 and room is 27, so the scene may
  // take 26. A scene of 9 gets 18 spaces before it and one after: 12 + 18 + 9 + 1 = 40.
  const int room = columns - static_cast<int>(line.size()) - 1;
  std::string scene = layout.scene.substr(0, static_cast<std::size_t>(std::max(room - 1, 0)));
  line.append(static_cast<std::size_t>(std::max(columns - 1 - static_cast<int>(line.size() + scene.size()), 0)), ' ');
  line += scene + " ";
  // Cuts the line when the times alone are wider than the terminal.
  line.resize(static_cast<std::size_t>(columns), ' ');
  MoveTo(first, 0, out);
  out += kText;
  out += line;
  // The bar: played, to come, the parts' starts and the instant on show.
  const int width = columns - 2;
  // Maps 0..1 to the first and last cell, rounding to the nearest: for a width of 38, 0.5 gives 19
  // and 1 gives 37. The result indexes cells directly, so position and marks must lie within 0..1.
  const auto at = [width](double fraction) { return static_cast<int>(fraction * (width - 1) + 0.5); };
  std::vector<char> cells(static_cast<std::size_t>(width), '-');
  for (int x = 0; x < at(layout.position); ++x) cells[static_cast<std::size_t>(x)] = '=';
  for (const double mark : layout.marks) cells[static_cast<std::size_t>(at(mark))] = '|';
  // Set last, so that the instant on show stays visible on top of a mark in the same cell.
  cells[static_cast<std::size_t>(at(layout.position))] = 'O';
  MoveTo(first + 1, 0, out);
  out += kText;
  out += ' ';
  for (const char cell : cells) {
    switch (cell) {
      case '=': out += kPlayed; out += "\u2501"; break;
      case '-': out += kTrack; out += "\u2500"; break;
      case '|': out += kMark; out += "\u2503"; break;
      default: out += kText; out += "\u25CF"; break;
    }
  }
  out += kText;
  out += " \x1b[0m";
}

RowSpan KeyHelpRows(const std::vector<std::string>& lines, int rows) {
  const int height = static_cast<int>(lines.size()) + 2;
  // Centres the help above the timeline: 5 lines in 25 rows make a height of 7, so rows 8 to 14.
  // When the terminal is too short it starts at row 0 and loses its last lines.
  const int first = std::max(0, (rows - kTimelineRows - height) / 2);
  return {first, std::min(rows, first + height)};
}

void PaintKeyHelp(const std::vector<std::string>& lines, int columns, int rows, std::string& out) {
  std::size_t widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, line.size());
  const int width = std::min(columns, static_cast<int>(widest) + 4);
  const int left = std::max(0, (columns - width) / 2);
  const RowSpan span = KeyHelpRows(lines, rows);
  for (int row = span.first; row < span.last; ++row) {
    // The first and last rows of the box give an index outside lines and are painted as blank
    // margins.
    const int index = row - span.first - 1;
    std::string text = index >= 0 && index < static_cast<int>(lines.size())
                           ? "  " + lines[static_cast<std::size_t>(index)]
                           : std::string();
    text.resize(static_cast<std::size_t>(width), ' ');
    MoveTo(row, left, out);
    out += kText;
    out += text;
  }
  out += "\x1b[0m";
}

void EraseRows(int first, int last, std::string& out) {
  // Many terminals erase with the current background colour, so the attributes are reset first.
  out += "\x1b[0m";
  for (int row = std::max(first, 0); row < last; ++row) {
    MoveTo(row, 0, out);
    out += "\x1b[2K";
  }
}

}  // namespace frontends
