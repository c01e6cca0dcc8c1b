#pragma once
// What unpaced work costs in emulated time, per emulated processor.
//
// The demo's code never asks how fast the machine is: the static noise, the
// greetings frames, the random walk and the Mandelbrot scan run as fast as
// the processor executes them. The emulated PC charges each operation of
// that work its cost from this table, so those parts take about as long as
// they took on the processors of the time. Every cost is given in processor
// clocks (including the compiled code around the operation: a call, a loop
// step, the array indexing) and turned into emulated ticks for the chosen
// clock rate. Retrace waits and Delay are paced by the clock alone and cost
// nothing here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/retrace.h"

namespace platform {

// The kinds of operation that unpaced work pays for. A new kind is one line
// here, before IntOp, and its clock count in each preset (cost_table.cpp).
enum class Cost : std::uint8_t {
  PixelStore,   // one PlotPixel, call and table look-up included
  PixelLoad,    // one ReadPixel
  WordStore,    // one 16-bit store of a fill, copy or span
  PortOut,      // one OUT to a VGA, timer or speaker port
  PortIn,       // one IN
  RandomDraw,   // one RandomBelow: 32-bit multiply and modulo
  RealAdd,      // six-byte real add or subtract
  RealMul,      // six-byte real multiply or square
  RealDiv,      // six-byte real divide
  RealCmp,      // six-byte real compare
  RealTrunc,    // six-byte real truncate to an integer
  RealConvert,  // integer to six-byte real
  RealSine,     // six-byte real sine
  IntOp,        // a step of integer bookkeeping (loop, branch, 16-bit arithmetic); the last kind
};

inline constexpr std::size_t kCostKinds = static_cast<std::size_t>(Cost::IntOp) + 1;

// Emulated ticks per operation of each kind.
struct CostTable {
  std::array<Ticks, kCostKinds> ticks{};

  constexpr Ticks operator[](Cost cost) const { return ticks[static_cast<std::size_t>(cost)]; }
  constexpr Ticks& operator[](Cost cost) { return ticks[static_cast<std::size_t>(cost)]; }
};

// Emulated time that some work costs, made from the table's prices: a sum of
// operations, worked out once where the same mix is charged many times.
struct Price {
  Ticks ticks = 0;
};

constexpr Price operator+(Price a, Price b) { return {a.ticks + b.ticks}; }
constexpr Price operator*(Ticks count, Price price) { return {count * price.ticks}; }
// For an operation that costs a fraction of a priced one; the remainder is dropped.
constexpr Price operator/(Price price, Ticks parts) { return {price.ticks / parts}; }

struct SpeedPreset {
  std::string name;          // as given to --speed
  double clock_mhz = 0;      // 0 for "max"
};

// The presets in order; the first is the default.
const std::vector<SpeedPreset>& SpeedPresets();
std::optional<CostTable> CostsForPreset(std::string_view name);
std::string_view DefaultPresetName();

}  // namespace platform
