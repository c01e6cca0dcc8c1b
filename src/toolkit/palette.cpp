/*
 * Moves colours between the DAC's 256 entries and two palettes in memory. CapturePalettes fills
 * both from the DAC; RotatePalette then changes only the working one, so the saved one can still
 * bring the captured colours back. Until a capture both hold zeros, and writing either to the DAC
 * turns the screen black.
 */
#include "toolkit/palette.h"

#include <cstring>

#include "platform/pc.h"
#include "vga/dac_access.h"

namespace toolkit {

Palette WorkingPalette{};
Palette SavedPalette{};

void CapturePalettes() {
  for (int i = 0; i < 256; ++i) {
    const auto index = static_cast<std::uint8_t>(i);
    PaletteEntry& w = WorkingPalette[static_cast<std::size_t>(i)];
    PaletteEntry& s = SavedPalette[static_cast<std::size_t>(i)];
    vga::ReadDacEntry(index, w.red, w.green, w.blue);
    vga::ReadDacEntry(index, s.red, s.green, s.blue);
  }
}

void ApplyWorkingPalette() {
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry& e = WorkingPalette[static_cast<std::size_t>(i)];
    vga::SetDacEntry(static_cast<std::uint8_t>(i), e.red, e.green, e.blue);
  }
}

void RestoreSavedPalette() {
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry& e = SavedPalette[static_cast<std::size_t>(i)];
    vga::SetDacEntry(static_cast<std::uint8_t>(i), e.red, e.green, e.blue);
  }
}

void RotatePalette() {
  // Three byte moves: entry 0 aside, 765 bytes down by one entry, entry 0
  // last; a byte moved costs a quarter of an integer step.
  platform::Charge(platform::PriceOf(platform::Cost::IntOp, 771) / 4);
  // The move overwrites entry 0, so it is kept aside and comes back in at 255; 256 rotations
  // restore the palette.
  const PaletteEntry first = WorkingPalette[0];
  std::memmove(&WorkingPalette[0], &WorkingPalette[1], 255 * sizeof(PaletteEntry));
  WorkingPalette[255] = first;
  // Waiting after the move in memory lets the DAC writes begin right at the retrace.
  vga::WaitVerticalRetrace();
  for (int i = 1; i < 256; ++i) {
    const PaletteEntry& e = WorkingPalette[static_cast<std::size_t>(i)];
    vga::SetDacEntry(static_cast<std::uint8_t>(i), e.red, e.green, e.blue);
  }
}

void ResetPalettes() {
  WorkingPalette = Palette{};
  SavedPalette = Palette{};
}

}  // namespace toolkit
