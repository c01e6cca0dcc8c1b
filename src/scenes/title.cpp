#include "scenes/title.h"

#include <cstdint>

#include "platform/pc.h"
#include "scenes/scenes.h"
#include "toolkit/font.h"
#include "toolkit/palette.h"
#include "toolkit/random.h"
#include "toolkit/speaker.h"
#include "vga/dac_access.h"
#include "vga/surface.h"

namespace scenes {

namespace {

// Colours 1..63: the draw is below 63, so colour 64 never appears.
std::uint8_t NoiseColour() { return static_cast<std::uint8_t>(toolkit::RandomBelow(63) + 1); }

}  // namespace

void StaticNoise() {
  // Column by column: the order of the 64,000 draws decides the picture.
  for (std::int32_t x = 0; x <= 319; ++x) {
    for (std::int32_t y = 0; y <= 199; ++y) {
      platform::Charge(platform::Cost::IntOp, 2);
      vga::PlotPixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), NoiseColour(),
                     vga::DisplaySurface);
    }
  }

  std::int32_t level = 63;
  for (std::int32_t frame = 1; frame <= 5000; ++frame) {
    platform::Charge(platform::Cost::IntOp, 3);
    if (frame % 80 == 0) --level;
    for (std::int32_t entry = 1; entry <= 64; ++entry) {
      platform::Charge(platform::Cost::IntOp, 3);
      const auto v = static_cast<std::uint8_t>(toolkit::RandomBelow(2) * level);
      vga::SetDacEntry(static_cast<std::uint8_t>(entry), v, v, v);
    }
    const std::int32_t count = toolkit::RandomBelow(500);
    for (std::int32_t i = 0; i < count; ++i) {
      platform::Charge(platform::Cost::IntOp, 3);
      // Below 319 and 199: the last column and the last row are never drawn.
      const auto column = static_cast<std::int16_t>(toolkit::RandomBelow(319));
      const auto row = static_cast<std::int16_t>(toolkit::RandomBelow(199));
      const std::uint8_t colour = NoiseColour();
      vga::PlotPixel(column, row, colour, vga::DisplaySurface);
    }
  }
}

void TitleScene() {
  toolkit::CapturePalettes();
  toolkit::PlayTitleJingle();
  StaticNoise();
  vga::SetDacEntry(0, 0, 0, 0);
  vga::FillSurface(vga::DisplaySurface, 0);
  // Every entry, 0 included, gets its captured colour back from the noise.
  toolkit::ApplyWorkingPalette();
  toolkit::WriteBigText(0, 0, kTitleLines[0], 256);
  platform::Delay(10000);
  toolkit::WriteBigText(0, 66, kTitleLines[1], 256);
  platform::Delay(10000);
  toolkit::WriteBigText(0, 132, kTitleLines[2], 256);
  platform::Delay(10000);
  // A rotation right after a retrace waits for the next one: two frames each.
  for (std::int32_t step = 0; step < 200; ++step) {
    vga::WaitVerticalRetrace();
    toolkit::RotatePalette();
  }
}

}  // namespace scenes
