/*
 * Holds the pass as a constant table and answers questions about it by scanning the rows. A step
 * is its index in the table, and the row count stands for no step. Names come out in row order, so
 * moving a row changes the steps, the lists and the summed lengths together.
 */
#include "driver/pass.h"

#include <algorithm>

#include "platform/pc.h"
#include "scenes/scenes.h"
#include "toolkit/font.h"
#include "toolkit/palette.h"
#include "vga/surface.h"

namespace driver {

namespace {

// The walk starts on a cleared screen under the title's saved palette.
void ClearForWalk() {
  vga::FillSurface(vga::DisplaySurface, 0);
  toolkit::RestoreSavedPalette();
}

// As a prelude this keeps the previous step's picture up for ten seconds before the next words are
// drawn.
void Hold() { platform::Delay(10000); }
void WriteThatsAll() { toolkit::WriteBigText(0, 81, "THATS ALL", 1); }
void WriteFolks() { toolkit::WriteBigText(0, 117, "  FOLKS  ", 1); }

// The Mandelbrot scene is two steps: the scan, off screen behind the
// interlude's words, and the rotation of the finished picture.
constexpr PassStep kSteps[] = {
    {"title", "title", nullptr, scenes::TitleScene, "title", {44.817, 47.884, 67.475, 38.025}},
    {"greetings", "greetings", nullptr, scenes::GreetingsScene, "greetings", {10.148, 15.032, 57.059, 0.000}},
    {"walk", "walk", ClearForWalk, scenes::RandomWalkScene, "walk", {1.928, 2.868, 9.060, 0.000}},
    {"interlude", "interlude", Hold, WriteThatsAll, "thatsall", {10.001, 10.001, 10.003, 10.000}},
    {"interlude", "", Hold, WriteFolks, "folks", {10.000, 10.001, 10.002, 10.000}},
    {"interlude", "", Hold, nullptr, "", {10.000, 10.000, 10.000, 10.000}},
    {"mandelbrot", "", nullptr, scenes::MandelbrotScan, "", {136.466, 204.819, 767.432, 9.009}},
    {"mandelbrot", "mandelbrot", nullptr, scenes::MandelbrotRotation, "mandelbrot", {28.560, 28.561, 28.557, 28.565}},
};

double LengthUnder(const StepLengths& lengths, std::string_view preset) {
  if (preset == "p60") return lengths.p60;
  if (preset == "486dx2-66") return lengths.dx2_66;
  if (preset == "386dx-33") return lengths.dx_33;
  if (preset == "max") return lengths.max;
  return 0.0;
}

}  // namespace

std::span<const PassStep> PassSteps() { return kSteps; }

std::vector<std::string> DumpPointNames() {
  std::vector<std::string> names{std::string(kGraphicsDumpPoint)};
  for (const PassStep& step : kSteps) {
    if (!step.dump_point.empty()) names.emplace_back(step.dump_point);
  }
  return names;
}

std::vector<std::string> MarkNames() {
  std::vector<std::string> names;
  for (const PassStep& step : kSteps) {
    if (!step.mark.empty()) names.emplace_back(step.mark);
  }
  return names;
}

std::size_t StepOfMark(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kSteps); ++i) {
    // Without the test for an empty name, "" would match the first row that has no mark, step 4,
    // and ParseTarget would take an empty value for a mark.
    if (!name.empty() && kSteps[i].mark == name) return i;
  }
  return std::size(kSteps);
}

std::string_view MarkOfStep(std::size_t step) {
  // A step past the end is clamped to the last row. The index is unsigned, so it starts one too
  // high and is lowered inside the condition, which lets row 0 be tested without wrapping. Step 6,
  // the Mandelbrot scan, has no mark and walks back to "interlude" at step 3.
  for (std::size_t i = std::min(step, std::size(kSteps) - 1) + 1; i-- > 0;) {
    if (!kSteps[i].mark.empty()) return kSteps[i].mark;
  }
  return kSteps[0].mark;
}

double StepSeconds(std::size_t step, std::string_view preset) {
  return step < std::size(kSteps) ? LengthUnder(kSteps[step].seconds, preset) : 0.0;
}

double PassSeconds(std::size_t start_step, std::string_view preset) {
  double seconds = 0.0;
  // From step 6 under "p60" this adds 136.466 and 28.560 to give 165.026; a start past the end
  // gives 0.
  for (std::size_t step = start_step; step < std::size(kSteps); ++step) seconds += StepSeconds(step, preset);
  return seconds;
}

}  // namespace driver
