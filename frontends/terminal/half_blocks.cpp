/*
 * Scales a palette picture to terminal cells and writes escape codes only for cells that differ
 * from the last paint. Resize comes first: it fixes the centred layout and the source edges of
 * each cell. Paint then averages the source pixels into next_, compares that with shown_ and swaps
 * the two, so the text it appends has to reach the terminal for shown_ to stay true.
 */
#include "terminal/half_blocks.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/dac.h"
#include "platform/display_memory.h"

namespace frontends {

namespace {

using platform::kScreenHeight;
using platform::kScreenWidth;

// Row and column count from 0 here; the terminal counts from 1.
void AppendCursor(int row, int column, std::string& out) {
  char code[32] = {};
  std::snprintf(code, sizeof code, "\x1b[%d;%dH", row + 1, column + 1);
  out += code;
}

void AppendColour(bool foreground, std::uint32_t rgb, std::string& out) {
  char code[32] = {};
  std::snprintf(code, sizeof code, "\x1b[%d;2;%u;%u;%um", foreground ? 38 : 48, (rgb >> 16) & 0xFF,
                (rgb >> 8) & 0xFF, rgb & 0xFF);
  out += code;
}

}  // namespace

// Below the minimum size width_ stays 0, which makes fits() false and Paint a no-op. At 80 x 24,
// width is min(80, 64) = 64 and height min(24, 196 / 8) = 24, leaving 8 columns on the left; the +
// 4 rounds to nearest.
void HalfBlockPainter::Resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  full_redraw_ = true;
  width_ = 0;
  height_ = 0;
  if (columns < kMinColumns || rows < kMinRows) return;
  width_ = std::min(columns, rows * 8 / 3);
  height_ = std::min(rows, (width_ * 3 + 4) / 8);
  left_ = (columns - width_) / 2;
  top_ = (rows - height_) / 2;
  x_edges_.assign(static_cast<std::size_t>(width_) + 1, 0);
  for (int x = 0; x <= width_; ++x) x_edges_[static_cast<std::size_t>(x)] = x * kScreenWidth / width_;
  // Two half-cell rows per terminal row, plus the closing edge.
  y_edges_.assign(static_cast<std::size_t>(2 * height_) + 1, 0);
  for (int y = 0; y <= 2 * height_; ++y) y_edges_[static_cast<std::size_t>(y)] = y * kScreenHeight / (2 * height_);
  shown_.assign(static_cast<std::size_t>(width_ * height_), Cell{});
  next_.assign(shown_.size(), Cell{});
}

std::uint32_t HalfBlockPainter::AverageColour(const std::uint32_t* rgb, int column, int pixel_row) const {
  const int x0 = x_edges_[static_cast<std::size_t>(column)];
  // With more cells than source pixels, neighbouring edges can be equal; taking at least one pixel
  // keeps count from being zero.
  const int x1 = std::max(x0 + 1, x_edges_[static_cast<std::size_t>(column) + 1]);
  const int y0 = y_edges_[static_cast<std::size_t>(pixel_row)];
  const int y1 = std::max(y0 + 1, y_edges_[static_cast<std::size_t>(pixel_row) + 1]);
  std::uint32_t red = 0;
  std::uint32_t green = 0;
  std::uint32_t blue = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const std::uint32_t c = rgb[y * kScreenWidth + x];
      red += c >> 16;
      green += (c >> 8) & 0xFF;
      blue += c & 0xFF;
    }
  }
  const auto count = static_cast<std::uint32_t>((x1 - x0) * (y1 - y0));
  return (red / count) << 16 | (green / count) << 8 | (blue / count);
}

void HalfBlockPainter::Paint(const std::uint8_t* pixels, const std::uint8_t* dac, std::string& out) {
  if (!fits()) return;
  std::array<std::uint32_t, 256> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = static_cast<std::uint32_t>(platform::Expand6To8(dac[3 * i] & 0x3F)) << 16 |
                 static_cast<std::uint32_t>(platform::Expand6To8(dac[3 * i + 1] & 0x3F)) << 8 |
                 platform::Expand6To8(dac[3 * i + 2] & 0x3F);
  }
  // Indices become colours once per paint, so the averaging mixes colours rather than palette
  // numbers.
  rgb_.resize(static_cast<std::size_t>(platform::kPlaneBytes));
  for (std::size_t i = 0; i < rgb_.size(); ++i) rgb_[i] = colours[pixels[i]];
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      next_[static_cast<std::size_t>(y * width_ + x)] =
          Cell{AverageColour(rgb_.data(), x, 2 * y), AverageColour(rgb_.data(), x, 2 * y + 1)};
    }
  }
  // Colours are reset before the clear because many terminals erase with the current background.
  if (full_redraw_) out += "\x1b[0m\x1b[2J";
  bool colours_known = false;
  Cell current{};
  for (int y = 0; y < height_; ++y) {
    // No column matches -1, so the first cell drawn in a row always moves the cursor; after that
    // only a gap of unchanged cells does.
    int cursor_x = -1;
    for (int x = 0; x < width_; ++x) {
      const auto i = static_cast<std::size_t>(y * width_ + x);
      const Cell& cell = next_[i];
      if (!full_redraw_ && cell.top == shown_[i].top && cell.bottom == shown_[i].bottom) continue;
      if (cursor_x != x) AppendCursor(top_ + y, left_ + x, out);
      // A colour code is sent only when it differs from the last cell drawn. The first cell sends
      // both, since the previous paint ended with a reset.
      if (!colours_known || cell.top != current.top) AppendColour(true, cell.top, out);
      if (!colours_known || cell.bottom != current.bottom) AppendColour(false, cell.bottom, out);
      colours_known = true;
      current = cell;
      out += "\u2580";
      cursor_x = x + 1;
    }
  }
  if (colours_known) out += "\x1b[0m";
  // next_ now holds stale cells, which the next Paint overwrites in full.
  shown_.swap(next_);
  full_redraw_ = false;
}

// Marks cells with a value no picture can equal, so the next Paint finds them changed. Rows
// outside the picture are clipped away.
void HalfBlockPainter::ForgetRows(int first, int last) {
  // No picture's colour has bits above its 24.
  constexpr Cell kNothingShown{0xFF000000u, 0xFF000000u};
  for (int row = std::max(first, top_); row < std::min(last, top_ + height_); ++row) {
    const auto begin = shown_.begin() + static_cast<std::ptrdiff_t>(row - top_) * width_;
    std::fill(begin, begin + width_, kNothingShown);
  }
}

void PaintTooSmallNotice(int columns, std::string& out) {
  std::string notice = "quorl: terminal too small for the picture";
  // Cut to the width so that the notice can't wrap.
  if (static_cast<int>(notice.size()) > columns) notice.resize(static_cast<std::size_t>(std::max(columns, 0)));
  out += "\x1b[0m\x1b[2J\x1b[1;1H";
  out += notice;
}

}  // namespace frontends
