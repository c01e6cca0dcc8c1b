#include "platform/cost_table.h"

#include <cmath>

namespace platform {

namespace {

// Costs in processor clocks of the compiled demo code, in the order of Cost.
using ClockCounts = std::array<double, kCostKinds>;

// One count for every kind, no more and no fewer.
template <typename... Clocks>
constexpr ClockCounts CountsOf(Clocks... clocks) {
  static_assert(sizeof...(Clocks) == kCostKinds, "one clock count per kind of cost");
  return {static_cast<double>(clocks)...};
}

struct Preset {
  SpeedPreset info;
  ClockCounts clocks;
};

// Clock counts of the demo's 16-bit compiled code, call and loop overhead
// included. A random draw is three 16-bit MULs for the 32-bit seed, one DIV
// for the modulo and a far call. A pixel store or load is a far call, the
// row-table look-up and one access to VGA memory, whose bus sets the price:
// writes are posted, reads wait for the card (PCI about 0.3 us, VLB 0.25 us,
// ISA 1 us). A port access crosses the bus too (about 0.5 us for an OUT to
// the DAC). The six-byte reals are software arithmetic on 16-bit words: an
// add aligns and normalises by shifting, a multiply takes nine 16-bit MULs,
// a divide shifts and subtracts bit by bit; the Pentium runs that code
// about 1.6 times as fast per clock as the 486, the 386 about half as fast.
const std::vector<Preset>& Presets() {
  // Clocks in the order of Cost: pixel store, pixel load, word store, OUT, IN,
  // random draw; real add, multiply, divide, compare, truncate, convert, sine;
  // integer step.
  static const std::vector<Preset> kPresets = {
      // Pentium 60 MHz, PCI VGA.
      {{"p60", 60.0}, CountsOf(22, 33, 4, 30, 30, 80, 120, 190, 600, 45, 100, 60, 2600, 2)},
      // 486DX2 66 MHz, VLB VGA.
      {{"486dx2-66", 66.0}, CountsOf(43, 51, 8, 33, 33, 130, 200, 320, 1000, 80, 170, 110, 4800, 3)},
      // 386DX 33 MHz, ISA VGA.
      {{"386dx-33", 33.0}, CountsOf(76, 93, 14, 45, 45, 190, 380, 620, 1900, 140, 320, 200, 8000, 6)},
      // No processor time: unpaced work is instant.
      {{"max", 0.0}, ClockCounts{}},
  };
  return kPresets;
}

Ticks ToTicks(double clocks, double clock_mhz) {
  if (clock_mhz <= 0) return 0;
  return static_cast<Ticks>(std::llround(clocks * static_cast<double>(kTicksPerUs) / clock_mhz));
}

}  // namespace

const std::vector<SpeedPreset>& SpeedPresets() {
  static const std::vector<SpeedPreset> kInfos = [] {
    std::vector<SpeedPreset> infos;
    for (const Preset& p : Presets()) infos.push_back(p.info);
    return infos;
  }();
  return kInfos;
}

std::string_view DefaultPresetName() { return "p60"; }

std::optional<CostTable> CostsForPreset(std::string_view name) {
  for (const Preset& p : Presets()) {
    if (p.info.name != name) continue;
    CostTable table;
    for (std::size_t kind = 0; kind < kCostKinds; ++kind) table.ticks[kind] = ToTicks(p.clocks[kind], p.info.clock_mhz);
    return table;
  }
  return std::nullopt;
}

}  // namespace platform
