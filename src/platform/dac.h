#pragma once
// The VGA DAC: 256 colour registers of three 6-bit intensities.
//
// Port 3C8h: write index. Port 3C7h: read index. Port 3C9h: data, red, green,
// blue in turn; after the third transfer the index advances by one. The DAC
// keeps the low 6 bits of each value written.

#include <array>
#include <cstdint>

namespace platform {

inline constexpr int kDacEntries = 256;
// Three 6-bit intensities per entry: red, green, blue.
inline constexpr int kDacBytes = kDacEntries * 3;

struct Dac {
  std::array<std::uint8_t, kDacBytes> registers{};
  std::uint8_t write_index = 0;
  std::uint8_t read_index = 0;
  int write_phase = 0;  // 0 = red, 1 = green, 2 = blue
  int read_phase = 0;
  std::array<std::uint8_t, 3> pending{};

  void SetWriteIndex(std::uint8_t index) {
    write_index = index;
    write_phase = 0;
  }
  void SetReadIndex(std::uint8_t index) {
    read_index = index;
    read_phase = 0;
  }
  void WriteData(std::uint8_t value);
  std::uint8_t ReadData();
  void Load(const std::array<std::uint8_t, kDacBytes>& palette);
};

// The palette that the video BIOS loads on entering mode 13h.
const std::array<std::uint8_t, kDacBytes>& DefaultGraphicsPalette();
// The palette that it loads on entering mode 03h.
const std::array<std::uint8_t, kDacBytes>& DefaultTextPalette();
// The DAC entry that text colour n (0..15) shows through, as the attribute
// controller maps it after a mode 03h set.
std::uint8_t TextColourDacEntry(int colour);

// A 6-bit DAC intensity as the 8 bits a host display shows: 63 is 255.
inline constexpr std::uint8_t Expand6To8(std::uint8_t value) {
  return static_cast<std::uint8_t>((value << 2) | (value >> 4));
}

}  // namespace platform
