#pragma once
// The greetings scene's plasma window: 101 x 101 pixels of three sine waves
// along x plus three along y, read from integer tables built once, bouncing
// one pixel per frame diagonally inside rows 0..158.

#include <array>
#include <cstdint>

namespace scenes {

struct WaveEntry {
  std::int16_t low = 0;
  std::int16_t mid = 0;
  std::int16_t high = 0;
};

inline constexpr int kWaveEntries = 360;
using WaveTable = std::array<WaveEntry, kWaveEntries>;

// Column waves at 1, 3 and 5 times the angle with amplitudes 55, 45 and 25;
// row waves at 1, 2 and 4 times it with 65, 35 and 25; in six-byte reals.
void BuildWaveTables(WaveTable& column_waves, WaveTable& row_waves);
// Clears the row and the column that the window is about to leave, moves it
// one pixel each way and bounces it at columns 0..219 and rows 0..58.
// The window covers columns window_x..window_x + 100, rows
// window_y..window_y + 100.
void MovePlasmaWindow(std::int16_t& window_x, std::int16_t& window_y, bool& moves_right, bool& moves_down);
// (column term + row term) / 10 + 140, dividing toward zero.
std::uint8_t PlasmaColour(std::int16_t column_term, std::int16_t row_term);
void DrawPlasma(const WaveTable& column_waves, const WaveTable& row_waves, std::int16_t window_x,
                std::int16_t window_y, std::int16_t phase);

}  // namespace scenes
