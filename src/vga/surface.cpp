#include "vga/surface.h"

#include <cstring>

namespace vga {

Surface BackBuffer{};
std::array<std::uint16_t, platform::kScreenHeight> RowOffsets{};

using platform::kPlaneBytes;

void BuildRowTable() {
  for (std::uint16_t y = 0; y < platform::kScreenHeight; ++y) {
    RowOffsets[y] = static_cast<std::uint16_t>(y * platform::kScreenWidth);
  }
}

void EnterGraphicsMode() { platform::SetVideoMode(platform::VideoMode::Graphics13h); }
void EnterTextMode() { platform::SetVideoMode(platform::VideoMode::Text03h); }

void FillSurface(Surface surface, std::uint8_t colour) {
  // 32,000 16-bit stores of a word with colour in both bytes.
  platform::Charge(platform::Cost::WordStore, 32000);
  std::memset(surface.plane, colour, kPlaneBytes);
}

void CreateBackBuffer() {
  BackBuffer = Surface{platform::g_pc.heap.Allocate(kPlaneBytes)};
}

void ReleaseBackBuffer() { platform::g_pc.heap.Release(kPlaneBytes); }

void CopySurface(Surface source, Surface destination) {
  platform::Charge(platform::Cost::WordStore, 32000);
  std::memcpy(destination.plane, source.plane, kPlaneBytes);
}

void DrawHorizontalSpan(std::int16_t x1, std::int16_t x2, std::int16_t y, std::uint8_t colour, Surface surface) {
  const std::uint16_t offset = static_cast<std::uint16_t>(y * 256 + y * 64 + x1);
  const std::uint16_t count = static_cast<std::uint16_t>(x2 - x1);
  platform::Charge(platform::Cost::WordStore, count / 2 + count % 2);
  // A linear run: past column 319 it continues on the next row. Offsets wrap
  // at 16 bits like the segment they address.
  for (std::uint16_t i = 0; i < count; ++i) surface.plane[static_cast<std::uint16_t>(offset + i)] = colour;
}

void ResetGraphicsLayer() {
  RowOffsets.fill(0);
  BackBuffer = Surface{};
}

}  // namespace vga
