#pragma once
// The demo's program entry: argument 1, the font check and load, graphics
// mode, the scene pass (once, or forever with -L), the farewell.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "driver/options.h"
#include "platform/cost_table.h"

namespace driver {

struct DriverSettings {
  std::string email = kDefaultEmail;
  // With -L: end after this many passes as a single pass ends.
  std::optional<std::uint32_t> passes;
  // Run at no processor cost and with frames marked as skipped until the
  // pass reaches this point.
  StartPoint start_at = StartPoint::Title;
  platform::CostTable play_costs{};
  // Called at each dump point with the pass number (from 1) and its name.
  std::function<void(std::uint32_t, std::string_view)> on_dump_point;
};

// Runs the demo on the emulated PC (platform::ResetPc done by the caller)
// and returns its exit code. Runtime faults and breaks leave as
// platform::RuntimeFault and platform::BreakRequested.
int RunDriver(const DriverSettings& settings);

// The two steps of start-up that touch the font file: the search for
// BIOSTEXT.DAT (any kind of entry counts), and the load of "biostext.dat"
// into GlyphFont, whose faults leave as platform::RuntimeFault.
bool FontFilePresent();
void LoadFont();

// What the driver and the scenes hold across the run, back to power-on.
void ResetDemoState();

}  // namespace driver
