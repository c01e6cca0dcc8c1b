/*
 * Stretches the picture over a rectangle of a 32-bit buffer, with the source column of each target
 * column worked out once for all rows. ScalePicture also looks each pixel up in the palette, so it
 * copies a row it has just drawn when the next one shows the same source row.
 */
#include "window/integer_scaler.h"

#include <cstring>
#include <vector>

#include "platform/display_memory.h"

namespace frontends {

void ScalePicture(const std::uint8_t* pixels, const std::array<std::uint32_t, 256>& colours, void* target,
                  int pitch_bytes, const Rect& area) {
  if (area.width <= 0 || area.height <= 0) return;
  const auto width = static_cast<std::size_t>(area.width);
  std::vector<int> column_of(width);
  for (std::size_t x = 0; x < width; ++x) {
    // Multiplying before dividing keeps the last column inside the picture: at width 640, x = 639
    // gives 639 * 320 / 640 = 319.
    column_of[x] = static_cast<int>(x * platform::kScreenWidth / width);
  }
  auto* base = static_cast<std::uint8_t*>(target);
  const std::uint32_t* expanded = nullptr;
  // No source row is -1, so the first pass draws a row before `expanded` is read.
  int expanded_row = -1;
  for (int y = 0; y < area.height; ++y) {
    // The pitch counts bytes and area.x counts pixels, hence one is added before the cast and the
    // other after it.
    auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(area.y + y) * pitch_bytes) + area.x;
    // At height 480, rows 0 to 2 show source row 0, and rows 3 and 4 show source row 1.
    const int source_row = y * platform::kScreenHeight / area.height;
    if (source_row == expanded_row) {
      std::memcpy(row, expanded, width * sizeof(std::uint32_t));
      continue;
    }
    const std::uint8_t* source = pixels + source_row * platform::kScreenWidth;
    for (std::size_t x = 0; x < width; ++x) row[x] = colours[source[column_of[x]]];
    expanded = row;
    expanded_row = source_row;
  }
}

void ScaleColours(const std::uint32_t* colours, void* target, int pitch_bytes, const Rect& area) {
  if (area.width <= 0 || area.height <= 0) return;
  const auto width = static_cast<std::size_t>(area.width);
  std::vector<int> column_of(width);
  for (std::size_t x = 0; x < width; ++x) column_of[x] = static_cast<int>(x * platform::kScreenWidth / width);
  auto* base = static_cast<std::uint8_t*>(target);
  for (int y = 0; y < area.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(area.y + y) * pitch_bytes) + area.x;
    const std::uint32_t* source = colours + (y * platform::kScreenHeight / area.height) * platform::kScreenWidth;
    for (std::size_t x = 0; x < width; ++x) row[x] = source[column_of[x]];
  }
}

}  // namespace frontends
