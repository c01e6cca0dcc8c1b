#pragma once
// DAC registers and the retrace, through the VGA's ports: 3C8h write index,
// 3C7h read index, 3C9h data (red, green, blue), 3DAh bit 3 = in retrace.

#include <cstdint>

namespace vga {

void SetDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
void ReadDacEntry(std::uint8_t index, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue);
// Returns at the start of the next vertical retrace, never inside the one
// that was in progress when it was called.
void WaitVerticalRetrace();

}  // namespace vga
