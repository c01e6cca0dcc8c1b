#include "platform/cost_table.h"

#include <cmath>

namespace platform {

namespace {

// Costs in processor clocks of the compiled demo code.
struct ClockCounts {
  double pixel_store, pixel_load, word_store, port_out, port_in, random_draw;
  double real_add, real_mul, real_div, real_cmp, real_trunc, real_convert, real_sine, int_op;
};

struct Preset {
  SpeedPreset info;
  ClockCounts clocks;
};

// Port accesses cross the ISA or local bus and take about the same time on
// both processors (about 0.5 us for an OUT to the DAC); the rest scales with
// the core. The six-byte reals are software arithmetic in 16-bit code.
const std::vector<Preset>& Presets() {
  static const std::vector<Preset> kPresets = {
      {{"p60", "Pentium 60 MHz, PCI VGA", 60.0},
       {12, 12, 2, 30, 30, 42, 95, 160, 420, 40, 90, 60, 2600, 2}},
      {{"486dx2-66", "486DX2 66 MHz, VLB VGA", 66.0},
       {22, 22, 4, 33, 33, 75, 165, 290, 800, 70, 160, 110, 4800, 3}},
      {{"386dx-33", "386DX 33 MHz, ISA VGA", 33.0},
       {40, 40, 8, 45, 45, 130, 260, 480, 1300, 110, 260, 180, 8000, 6}},
      {{"max", "no processor time: unpaced work is instant", 0.0},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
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
    const double mhz = p.info.clock_mhz;
    const ClockCounts& c = p.clocks;
    CostTable t;
    t.pixel_store = ToTicks(c.pixel_store, mhz);
    t.pixel_load = ToTicks(c.pixel_load, mhz);
    t.word_store = ToTicks(c.word_store, mhz);
    t.port_out = ToTicks(c.port_out, mhz);
    t.port_in = ToTicks(c.port_in, mhz);
    t.random_draw = ToTicks(c.random_draw, mhz);
    t.real_add = ToTicks(c.real_add, mhz);
    t.real_mul = ToTicks(c.real_mul, mhz);
    t.real_div = ToTicks(c.real_div, mhz);
    t.real_cmp = ToTicks(c.real_cmp, mhz);
    t.real_trunc = ToTicks(c.real_trunc, mhz);
    t.real_convert = ToTicks(c.real_convert, mhz);
    t.real_sine = ToTicks(c.real_sine, mhz);
    t.int_op = ToTicks(c.int_op, mhz);
    return t;
  }
  return std::nullopt;
}

}  // namespace platform
