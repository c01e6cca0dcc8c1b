#include "toolkit/font.h"

#include "toolkit/random.h"
#include "vga/surface.h"

namespace toolkit {

std::array<std::uint8_t, kGlyphFontBytes> GlyphFont{};

void WriteBigText(std::int16_t x, std::int16_t y, std::string_view text, std::int16_t colour) {
  const bool random_colours = colour >= 255;
  const auto fixed_colour = static_cast<std::uint8_t>(colour & 0xFF);
  for (std::size_t p = 0; p < text.size() && p < 255; ++p) {
    const int code = static_cast<unsigned char>(text[p]);
    // No glyph outside 32..90: such a character only advances the position.
    if (code < 32 || code > 90) continue;
    const std::uint8_t* glyph = &GlyphFont[static_cast<std::size_t>(code - 32) * 64];
    // Column by column, then row by row: in random mode this order decides
    // which draw colours which pixel.
    for (int c = 0; c < 8; ++c) {
      for (int r = 0; r < 8; ++r) {
        platform::Charge(platform::Cost::IntOp);
        if (glyph[r * 8 + c] == 0) continue;
        for (int dx = 0; dx < 2; ++dx) {
          for (int dy = 0; dy < 4; ++dy) {
            const auto column = static_cast<std::int16_t>(x + 32 * static_cast<int>(p) + 2 * c + dx + 35);
            const auto row = static_cast<std::int16_t>(y + 4 * r + dy + 5);
            const std::uint8_t pixel =
                random_colours ? static_cast<std::uint8_t>(RandomBelow(191) + 64) : fixed_colour;
            vga::PlotPixel(column, row, pixel, vga::DisplaySurface);
          }
        }
      }
    }
  }
}

void ResetFont() { GlyphFont.fill(0); }

}  // namespace toolkit
