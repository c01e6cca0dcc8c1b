#pragma once
// Surfaces: 320 x 200 planes of one-byte palette indices, pixel (x, y) at
// offset y * 320 + x. Offsets are 16-bit, so a coordinate past the end of a
// row lands on the next row; nothing clips. The display plane and the back
// buffer are backed by 65,536 bytes, so every 16-bit offset stays in memory.

#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace vga {

struct Surface {
  std::uint8_t* plane = nullptr;
  bool operator==(const Surface&) const = default;
};

// Display memory at A000h.
inline const Surface DisplaySurface{platform::g_pc.display.plane.data()};
// The off-screen plane, valid between CreateBackBuffer and ReleaseBackBuffer.
extern Surface BackBuffer;
extern std::array<std::uint16_t, platform::kScreenHeight> RowOffsets;

void BuildRowTable();
void EnterGraphicsMode();
void EnterTextMode();
void FillSurface(Surface surface, std::uint8_t colour);
void CreateBackBuffer();
void ReleaseBackBuffer();
void CopySurface(Surface source, Surface destination);
void DrawHorizontalSpan(std::int16_t x1, std::int16_t x2, std::int16_t y, std::uint8_t colour, Surface surface);

// Rows outside 0..199 have no table entry: such a store is dropped and such
// a read gives 0.
inline void PlotPixel(std::int16_t x, std::int16_t y, std::uint8_t colour, Surface surface) {
  platform::Charge(platform::Cost::PixelStore);
  if (static_cast<std::uint16_t>(y) >= platform::kScreenHeight) return;
  const std::uint16_t offset = static_cast<std::uint16_t>(RowOffsets[static_cast<std::size_t>(y)] + x);
  surface.plane[offset] = colour;
}

inline std::uint8_t ReadPixel(std::int16_t x, std::int16_t y, Surface surface) {
  platform::Charge(platform::Cost::PixelLoad);
  if (static_cast<std::uint16_t>(y) >= platform::kScreenHeight) return 0;
  const std::uint16_t offset = static_cast<std::uint16_t>(RowOffsets[static_cast<std::size_t>(y)] + x);
  return surface.plane[offset];
}

// Puts the layer's state back as at program start (for tests).
void ResetGraphicsLayer();

}  // namespace vga
