#pragma once
// The demo's program entry: argument 1, the font check and load, graphics
// mode, the scene pass (once, or forever with -L), the farewell.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "driver/options.h"
#include "driver/pass.h"
#include "platform/cost_table.h"
#include "platform/pc.h"

namespace driver {

struct DriverSettings {
  std::string email = kDefaultEmail;
  // With -L: end after this many passes as a single pass ends.
  std::optional<std::uint32_t> passes;
  // Called at each dump point with the pass number (from 1) and its name;
  // an OutputFailed verdict ends the run as platform::SinkFailed.
  std::function<platform::Verdict(std::uint32_t, std::string_view)> on_dump_point;
  // Called as each step of the pass begins, with the pass number and the
  // step's index into PassSteps().
  std::function<void(std::uint32_t, std::size_t)> on_step;
  // Called after "File not found", when the search finds no BIOSTEXT.DAT.
  std::function<void()> on_font_missing;
};

// Powers the emulated PC on and puts what the demo holds across a run back
// to its start: the row table built, the font, the palettes and the seed
// cleared. Every run, test, fuzzer and benchmark starts here.
void PowerOn(const platform::PcConfig& config);

// Runs the demo on the powered-on PC and returns its exit code. Runtime
// faults, breaks and a sink's failure leave as platform::RuntimeFault,
// platform::BreakRequested and platform::SinkFailed.
int RunDriver(const DriverSettings& settings);

// A dump or recording could not be written: the run ends with this exit code.
inline constexpr int kExitOutputFailure = 3;

// The host itself failed the run (out of memory, an internal error).
inline constexpr int kExitHostFailure = 70;

// How a run ended: the reason every sink hears, the exit code, and the last
// line, for the console (a runtime error report) or for stderr.
struct RunOutcome {
  platform::EndReason reason = platform::EndReason::Completed;
  int exit_code = 0;
  std::string line;
  bool on_console = false;
  std::optional<platform::FaultSite> fault;  // where a runtime error happened
};

// Runs the demo and takes whatever ended it (a runtime fault, a break, a
// sink's failure, the host failing), so that every entry ends a run one way.
RunOutcome PlayToTheEnd(const DriverSettings& settings);

// The two steps of start-up that touch the font file: the search for
// BIOSTEXT.DAT (any kind of entry counts; false only when none is there),
// and the load of "biostext.dat"
// into GlyphFont, whose faults leave as platform::RuntimeFault.
bool FontFilePresent();
void LoadFont();

}  // namespace driver
