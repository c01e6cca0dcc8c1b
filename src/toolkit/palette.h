#pragma once
// The two palettes that outlive the scenes: WorkingPalette, which the title
// and Mandelbrot scenes rotate, and SavedPalette, which the driver puts back
// after the greetings scene. 256 packed entries of red, green, blue (6 bits).

#include <array>
#include <cstdint>

namespace toolkit {

struct PaletteEntry {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};
static_assert(sizeof(PaletteEntry) == 3, "the rotation moves bytes across packed entries");

using Palette = std::array<PaletteEntry, 256>;
extern Palette WorkingPalette;
extern Palette SavedPalette;

void CapturePalettes();
void ApplyWorkingPalette();
void RestoreSavedPalette();
// Rotates WorkingPalette down by one entry, waits for a retrace, then writes
// DAC entries 1..255 (entry 0 is never written).
void RotatePalette();

void ResetPalettes();

}  // namespace toolkit
