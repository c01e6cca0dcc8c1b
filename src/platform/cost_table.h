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

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/retrace.h"

namespace platform {

struct CostTable {
  Ticks pixel_store = 0;     // one PlotPixel, call and table look-up included
  Ticks pixel_load = 0;      // one ReadPixel
  Ticks word_store = 0;      // one 16-bit store of a fill, copy or span
  Ticks port_out = 0;        // one OUT to a VGA, timer or speaker port
  Ticks port_in = 0;         // one IN
  Ticks random_draw = 0;     // one RandomBelow: 32-bit multiply and modulo
  Ticks real_add = 0;        // six-byte real add or subtract
  Ticks real_mul = 0;        // six-byte real multiply or square
  Ticks real_div = 0;        // six-byte real divide
  Ticks real_cmp = 0;        // six-byte real compare
  Ticks real_trunc = 0;      // six-byte real truncate to an integer
  Ticks real_convert = 0;    // integer to six-byte real
  Ticks real_sine = 0;       // six-byte real sine
  Ticks int_op = 0;          // a step of integer bookkeeping (loop, branch, 16-bit arithmetic)
};

struct SpeedPreset {
  std::string name;          // as given to --speed
  double clock_mhz = 0;      // 0 for "max"
};

// The presets in order; the first is the default.
const std::vector<SpeedPreset>& SpeedPresets();
std::optional<CostTable> CostsForPreset(std::string_view name);
std::string_view DefaultPresetName();

}  // namespace platform
