#pragma once
// The pass: the demo's scenes in order, each row one step with its dump
// point. The driver's loop, --start-at, the recording's progress, the tests
// and the manual page all read this table; a new scene is its own file plus
// one row here.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace driver {

struct PassStep {
  // The part of the pass the step belongs to, as the progress names it.
  std::string_view part;
  // The --start-at name of a run that starts with this step, or empty.
  std::string_view start_point;
  // What comes before the start point (the driver's own clearing and
  // waiting); may be null.
  void (*prelude)();
  // The step's own work; may be null.
  void (*run)();
  // The dump taken when the step returns, or empty.
  std::string_view dump_point;
};

std::span<const PassStep> PassSteps();

// Taken once, after the font is loaded and before the first step.
inline constexpr std::string_view kGraphicsDumpPoint = "graphics";

// The graphics dump point, then every step's, in the order they are taken.
std::vector<std::string> DumpPointNames();
// Every --start-at name, in order.
std::vector<std::string> StartPointNames();
// The step that a --start-at name starts with; PassSteps().size() if none.
std::size_t StepOfStartPoint(std::string_view name);

// How long a step of the first pass lasts in emulated seconds under a speed
// preset (a test holds the figures to what a run does); 0 for a preset it
// does not know.
double StepSeconds(std::size_t step, std::string_view preset);
// The first pass from a start step to its end, in emulated seconds.
double PassSeconds(std::size_t start_step, std::string_view preset);

}  // namespace driver
