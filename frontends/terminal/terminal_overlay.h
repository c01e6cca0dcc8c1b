#pragma once
// The timeline and the key help as terminal text, drawn over the bottom
// rows and the middle of the picture; the painter draws those cells again
// once they are gone.

#include <string>
#include <vector>

#include "common/timeline_overlay.h"

namespace frontends {

// The rows the timeline takes at the foot of a terminal of `rows`: [first, rows).
inline constexpr int kTimelineRows = 2;

void PaintTimelineRows(const TimelineLayout& layout, int columns, int rows, std::string& out);
// The rows [first, last) that the help takes.
struct RowSpan {
  int first = 0;
  int last = 0;
};
RowSpan KeyHelpRows(const std::vector<std::string>& lines, int rows);
void PaintKeyHelp(const std::vector<std::string>& lines, int columns, int rows, std::string& out);
// Blanks rows [first, last) for the painter to draw again.
void EraseRows(int first, int last, std::string& out);

}  // namespace frontends
