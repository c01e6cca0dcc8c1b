#include "driver/pass.h"

#include "platform/pc.h"
#include "scenes/scenes.h"
#include "toolkit/font.h"
#include "toolkit/palette.h"
#include "vga/surface.h"

namespace driver {

namespace {

constexpr double kFrameSeconds = static_cast<double>(platform::kFrameRateDen) / platform::kFrameRateNum;
constexpr double kHoldSeconds = 10.0;

// The walk starts on a cleared screen under the title's saved palette.
void ClearForWalk() {
  vga::FillSurface(vga::DisplaySurface, 0);
  toolkit::RestoreSavedPalette();
}

void Hold() { platform::Delay(10000); }
void WriteThatsAll() { toolkit::WriteBigText(0, 81, "THATS ALL", 1); }
void WriteFolks() { toolkit::WriteBigText(0, 117, "  FOLKS  ", 1); }

constexpr PassStep kSteps[] = {
    // The jingle's 163 retraces, three 10 s holds, 200 rotations of two retraces.
    {"title", "title", nullptr, scenes::TitleScene, "title", (163 + 400) * kFrameSeconds + 3 * kHoldSeconds},
    {"greetings", "greetings", nullptr, scenes::GreetingsScene, "greetings", 0.0},
    {"walk", "walk", ClearForWalk, scenes::RandomWalkScene, "walk", 0.0},
    {"interlude", "", Hold, WriteThatsAll, "thatsall", kHoldSeconds},
    {"interlude", "", Hold, WriteFolks, "folks", kHoldSeconds},
    {"interlude", "", Hold, nullptr, "", kHoldSeconds},
    // 1,001 closing rotations of two retraces each.
    {"mandelbrot", "mandelbrot", nullptr, scenes::MandelbrotScene, "mandelbrot", 2002 * kFrameSeconds},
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

}  // namespace driver
