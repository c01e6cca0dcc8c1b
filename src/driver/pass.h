#pragma once
// The pass: the demo's scenes in order, each row one step with its timeline
// mark, dump point and measured length. The driver's loop, the timeline,
// the recording's progress, the tests and the manual page all read this
// table; a new scene is its own file plus one row here.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace driver {

// A step's length in emulated seconds under each speed preset, measured (a
// test holds the figures to what a run does). The paced part (the jingle,
// the holds, the rotations) is the same everywhere; the rest is what the
// emulated processor takes for the unpaced work.
struct StepLengths {
  double p60;
  double dx2_66;
  double dx_33;
  double max;
};

struct PassStep {
  // The part of the pass the step belongs to, as the progress names it.
  std::string_view part;
  // The timeline's mark that starts with this step (--seek, the keys that
  // jump from mark to mark), or empty.
  std::string_view mark;
  // What comes before the step's own work (the driver's own clearing and
  // waiting); may be null.
  void (*prelude)();
  // The step's own work; may be null.
  void (*run)();
  // The dump taken when the step returns, or empty.
  std::string_view dump_point;
  StepLengths seconds;
};

std::span<const PassStep> PassSteps();

// Taken once, after the font is loaded and before the first step.
inline constexpr std::string_view kGraphicsDumpPoint = "graphics";

// The graphics dump point, then every step's, in the order they are taken.
std::vector<std::string> DumpPointNames();
// Every mark's name, in the order of the pass.
std::vector<std::string> MarkNames();
// The step that a mark starts with; PassSteps().size() if none.
std::size_t StepOfMark(std::string_view name);
// The mark that the pass is in at a step: the nearest at or before it.
std::string_view MarkOfStep(std::size_t step);

// How long a step of the first pass lasts in emulated seconds under a speed
// preset; 0 for a preset it does not know.
double StepSeconds(std::size_t step, std::string_view preset);
// The first pass from a start step to its end, in emulated seconds.
double PassSeconds(std::size_t start_step, std::string_view preset);

}  // namespace driver
