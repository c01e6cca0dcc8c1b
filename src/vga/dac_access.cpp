#include "vga/dac_access.h"

#include "platform/pc.h"

namespace vga {

void SetDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  platform::Out(0x3C8, index);
  platform::Out(0x3C9, red);
  platform::Out(0x3C9, green);
  platform::Out(0x3C9, blue);
}

void ReadDacEntry(std::uint8_t index, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) {
  platform::Out(0x3C7, index);
  const std::uint8_t r = platform::In(0x3C9);
  const std::uint8_t g = platform::In(0x3C9);
  const std::uint8_t b = platform::In(0x3C9);
  red = r;
  green = g;
  blue = b;
}

void WaitVerticalRetrace() {
  // Polling 3DAh until bit 3 falls and rises again lands on the next rising
  // edge; the clock goes straight there.
  platform::WaitForRetraceEdge();
}

}  // namespace vga
