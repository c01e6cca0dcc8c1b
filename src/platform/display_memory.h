#pragma once
// Display memory of the VGA in the two modes the demo uses.
//
// Mode 13h: one linear plane of 320 x 200 bytes at segment A000h, pixel (x, y)
// at offset y * 320 + x. Offsets are 16 bits wide, so the plane is backed by
// 65,536 bytes: a store at 64,000 and above lands off the screen.
// Mode 03h: 80 x 25 cells of character and attribute at segment B800h.

#include <array>
#include <cstdint>

namespace platform {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr int kPlaneBytes = kScreenWidth * kScreenHeight;
// Everything a 16-bit offset reaches in one segment.
inline constexpr int kSegmentBytes = 65536;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;

enum class VideoMode : std::uint8_t { Text03h = 0x03, Graphics13h = 0x13 };

struct TextCell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
};

struct DisplayMemory {
  VideoMode mode = VideoMode::Text03h;
  alignas(64) std::array<std::uint8_t, kSegmentBytes> plane{};
  std::array<TextCell, kTextColumns * kTextRows> text{};
  int cursor_column = 0;
  int cursor_row = 0;

  void ClearGraphics() { plane.fill(0); }
  void ClearText() {
    text.fill(TextCell{});
    cursor_column = 0;
    cursor_row = 0;
  }
};

}  // namespace platform
