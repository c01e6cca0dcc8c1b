#include "driver/pass.h"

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

void Hold() { platform::Delay(10000); }
void WriteThatsAll() { toolkit::WriteBigText(0, 81, "THATS ALL", 1); }
void WriteFolks() { toolkit::WriteBigText(0, 117, "  FOLKS  ", 1); }

constexpr PassStep kSteps[] = {
    {"title", "title", nullptr, scenes::TitleScene, "title"},
    {"greetings", "greetings", nullptr, scenes::GreetingsScene, "greetings"},
    {"walk", "walk", ClearForWalk, scenes::RandomWalkScene, "walk"},
    {"interlude", "", Hold, WriteThatsAll, "thatsall"},
    {"interlude", "", Hold, WriteFolks, "folks"},
    {"interlude", "", Hold, nullptr, ""},
    {"mandelbrot", "mandelbrot", nullptr, scenes::MandelbrotScene, "mandelbrot"},
};

// Each step's emulated seconds under each preset, measured. The paced part
// (the jingle, the holds, the rotations) is the same everywhere; the rest is
// what the emulated processor takes for the unpaced work.
struct Measured {
  std::string_view preset;
  double seconds[std::size(kSteps)];
};
constexpr Measured kMeasured[] = {
    {"p60", {44.817, 10.148, 1.928, 10.001, 10.000, 10.000, 165.025}},
    {"486dx2-66", {47.884, 15.032, 2.868, 10.001, 10.001, 10.000, 233.380}},
    {"386dx-33", {67.475, 57.059, 9.060, 10.003, 10.002, 10.000, 795.989}},
    {"max", {38.025, 0.000, 0.000, 10.000, 10.000, 10.000, 37.574}},
};

}  // namespace

std::span<const PassStep> PassSteps() { return kSteps; }

std::vector<std::string> DumpPointNames() {
  std::vector<std::string> names{std::string(kGraphicsDumpPoint)};
  for (const PassStep& step : kSteps) {
    if (!step.dump_point.empty()) names.emplace_back(step.dump_point);
  }
  return names;
}

std::vector<std::string> StartPointNames() {
  std::vector<std::string> names;
  for (const PassStep& step : kSteps) {
    if (!step.start_point.empty()) names.emplace_back(step.start_point);
  }
  return names;
}

std::size_t StepOfStartPoint(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kSteps); ++i) {
    if (!name.empty() && kSteps[i].start_point == name) return i;
  }
  return std::size(kSteps);
}

double StepSeconds(std::size_t step, std::string_view preset) {
  for (const Measured& m : kMeasured) {
    if (m.preset == preset && step < std::size(kSteps)) return m.seconds[step];
  }
  return 0.0;
}

double PassSeconds(std::size_t start_step, std::string_view preset) {
  double seconds = 0.0;
  for (std::size_t step = start_step; step < std::size(kSteps); ++step) seconds += StepSeconds(step, preset);
  return seconds;
}

}  // namespace driver
