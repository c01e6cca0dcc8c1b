#include "platform/pc.h"
#include "scenes/fire.h"
#include "scenes/greetings_state.h"
#include "scenes/scenes.h"
#include "toolkit/font.h"
#include "toolkit/random.h"
#include "vga/dac_access.h"
#include "vga/surface.h"

namespace scenes {

const std::array<std::string_view, kGreetingTextCount + 1> GreetingTexts = {
    "",         "HELLO",     "GREETINGS", "GO TO",    "DRAVENOK", "PORTAX",  "J.Q.",
    "TULVEN",   "HOSKARD",   "BAX NUR",   "FRELLIS",  "KESTA",    "HOW D'YA", "LIKE THE ",
    "DEMO OR ", "IS IT A",   "64K INTRO", "I DUNNO",  "MAIL ME",  "E-MAIL",  "AT END",
};

namespace {

// Black for 40..47, two reds, then red with green rising by 4 per entry.
void ProgramFireRamp() {
  for (int entry = 40; entry <= 64; ++entry) {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    if (entry == 48) red = 20;
    if (entry == 49) red = 40;
    if (entry >= 50) {
      red = 50;
      green = static_cast<std::uint8_t>(4 * (entry - 50));
    }
    vga::SetDacEntry(static_cast<std::uint8_t>(entry), red, green, 0);
  }
}

}  // namespace

void SetUpGreetings(GreetingsState& state) {
  vga::FillSurface(vga::DisplaySurface, 0);
  // The stars take the first draws after the seeding.
  toolkit::SeedFromClock();
  InitStars(state.Stars);
  BuildWaveTables(state.ColumnWaves, state.RowWaves);
  state.PlasmaPhase = 0;
  state.WindowX = 0;
  state.WindowY = 0;
  state.WindowMovesRight = true;
  state.WindowMovesDown = true;
  vga::SetDacEntry(0, 0, 0, 0);
  vga::SetDacEntry(71, 10, 10, 0);
  vga::SetDacEntry(72, 30, 30, 0);
  vga::SetDacEntry(73, 50, 50, 0);
  vga::SetDacEntry(74, 63, 63, 0);
  state.TextIndex = 0;
  ProgramFireRamp();
}

void StampGreetingText(GreetingsState& state) {
  platform::Charge(platform::Cost::IntOp, 4);
  const int phase = state.FrameIndex % 15;
  if (phase == 0) state.TextIndex = static_cast<std::int16_t>(state.TextIndex + 1);
  // Frame 300 counts on to a 21st text that does not exist and stamps none.
  if (phase > 3 || state.TextIndex < 1 || state.TextIndex > kGreetingTextCount) return;
  toolkit::WriteBigText(0, 160, GreetingTexts[static_cast<std::size_t>(state.TextIndex)], 0);
}

void RunGreetingsFrame(GreetingsState& state) {
  // The stars keep clear of the window where it stands before this frame's move.
  StepStars(state.Stars, state.WindowX, state.WindowY);
  MovePlasmaWindow(state.WindowX, state.WindowY, state.WindowMovesRight, state.WindowMovesDown);
  state.PlasmaPhase = static_cast<std::int16_t>(state.PlasmaPhase + 1);
  DrawPlasma(state.ColumnWaves, state.RowWaves, state.WindowX, state.WindowY, state.PlasmaPhase);
  BurnFire();
  SeedFireRow();
  StampGreetingText(state);
}

// Unpaced: each frame follows the last as fast as the machine draws.
void GreetingsScene() {
  GreetingsState state;
  SetUpGreetings(state);
  for (state.FrameIndex = 0; state.FrameIndex < kGreetingFrameCount; ++state.FrameIndex) {
    platform::Charge(platform::Cost::IntOp, 2);
    RunGreetingsFrame(state);
  }
}

}  // namespace scenes
