#include "scenes/plasma.h"

#include "arith/real48.h"
#include "platform/pc.h"
#include "vga/line.h"
#include "vga/surface.h"

namespace scenes {

namespace {

using platform::Cost;
using platform::PriceOf;
using arith::Real48;

// A signed 16-bit divide or remainder takes about ten steps of integer
// bookkeeping; a wave look-up is an index sum, a remainder, a table load
// and an add.
constexpr int kDivideOps = 10;
constexpr int kLookUpOps = kDivideOps + 4;
// The three look-ups of the row term, the divide by 10, the add and the loop
// step around each pixel's PlotPixel.
constexpr int kPlasmaPixelOps = 3 * kLookUpOps + kDivideOps + 4;
constexpr int kPlasmaColumnOps = 3 * kLookUpOps + 4;

// Trunc(amplitude * sin(multiple * theta)); the first wave of a table is
// the fundamental, whose angle needs no multiplication.
std::int16_t WaveValue(std::int32_t amplitude, std::int32_t multiple, Real48 theta) {
  Real48 angle = theta;
  if (multiple != 1) {
    platform::Charge(PriceOf(Cost::RealConvert) + PriceOf(Cost::RealMul));
    angle = Real48::FromInt(multiple) * theta;
  }
  platform::Charge(PriceOf(Cost::RealSine) + PriceOf(Cost::RealConvert) + PriceOf(Cost::RealMul) +
                   PriceOf(Cost::RealTrunc));
  const Real48 wave = Real48::FromInt(amplitude) * arith::Sine(angle);
  // The table keeps the low 16 bits of the truncated value.
  return static_cast<std::int16_t>(arith::Truncate(wave));
}

struct WaveShape {
  std::int32_t low_amplitude, mid_amplitude, mid_multiple, high_amplitude, high_multiple;
};

void BuildWaveTable(WaveTable& table, const WaveShape& shape) {
  // 6.284, not 2 pi: the last entry stops short of a full turn.
  const Real48 turn = Real48::FromDouble(6.284);
  for (std::int32_t i = 0; i < kWaveEntries; ++i) {
    // Multiplied first, then divided.
    platform::Charge(PriceOf(Cost::RealConvert, 2) + PriceOf(Cost::RealMul) + PriceOf(Cost::RealDiv));
    const Real48 theta = Real48::FromInt(i) * turn / Real48::FromInt(360);
    WaveEntry& entry = table[static_cast<std::size_t>(i)];
    entry.low = WaveValue(shape.low_amplitude, 1, theta);
    entry.mid = WaveValue(shape.mid_amplitude, shape.mid_multiple, theta);
    entry.high = WaveValue(shape.high_amplitude, shape.high_multiple, theta);
  }
}

// Entry 359 is built but never read: every wave repeats after 359 steps.
const WaveEntry& Wave(const WaveTable& table, int index) { return table[static_cast<std::size_t>(index % 359)]; }

}  // namespace

void BuildWaveTables(WaveTable& column_waves, WaveTable& row_waves) {
  BuildWaveTable(column_waves, {55, 45, 3, 25, 5});
  BuildWaveTable(row_waves, {65, 35, 2, 25, 4});
}

void MovePlasmaWindow(std::int16_t& window_x, std::int16_t& window_y, bool& moves_right, bool& moves_down) {
  const auto right_x = static_cast<std::int16_t>(window_x + 100);
  const auto bottom_y = static_cast<std::int16_t>(window_y + 100);
  const auto span_end = static_cast<std::int16_t>(window_x + 101);
  vga::DrawHorizontalSpan(window_x, span_end, moves_down ? window_y : bottom_y, 0, vga::DisplaySurface);
  const std::int16_t column = moves_right ? window_x : right_x;
  vga::DrawLine(column, window_y, column, bottom_y, 0, vga::DisplaySurface);

  platform::Charge(Cost::IntOp, 12);
  window_x = static_cast<std::int16_t>(moves_right ? window_x + 1 : window_x - 1);
  window_y = static_cast<std::int16_t>(moves_down ? window_y + 1 : window_y - 1);
  // The window turns in the frame in which it reaches a limit.
  if (window_y == 0) {
    moves_down = true;
  } else if (window_y == 58) {
    moves_down = false;
  }
  if (window_x == 0) {
    moves_right = true;
  } else if (window_x == 219) {
    moves_right = false;
  }
}

std::uint8_t PlasmaColour(std::int16_t column_term, std::int16_t row_term) {
  const auto sum = static_cast<std::int16_t>(column_term + row_term);
  // Division toward zero: every sum from -9 to 9 gives 140.
  return static_cast<std::uint8_t>(sum / 10 + 140);
}

void DrawPlasma(const WaveTable& column_waves, const WaveTable& row_waves, std::int16_t window_x,
                std::int16_t window_y, std::int16_t phase) {
  const int t = phase;
  for (int c = 0; c <= 100; ++c) {
    platform::Charge(Cost::IntOp, kPlasmaColumnOps);
    const auto column_term = static_cast<std::int16_t>(Wave(column_waves, t / 4 + c).mid +
                                                       Wave(column_waves, 2 * t + c).low +
                                                       Wave(column_waves, 4 * t + c).high);
    for (int r = 0; r <= 100; ++r) {
      platform::Charge(Cost::IntOp, kPlasmaPixelOps);
      const auto row_term = static_cast<std::int16_t>(Wave(row_waves, t / 2 + r).mid +
                                                      Wave(row_waves, 4 * t + r).low +
                                                      Wave(row_waves, 2 * t + r).high);
      vga::PlotPixel(static_cast<std::int16_t>(window_x + c), static_cast<std::int16_t>(window_y + r),
                     PlasmaColour(column_term, row_term), vga::DisplaySurface);
    }
  }
}

}  // namespace scenes
