#pragma once
// The glyph font and the big-text writer.
//
// GlyphFont holds 59 glyphs of 8 x 8 bytes for codes 32..90: the byte of
// code ch, row r, column c is at (ch - 32) * 64 + r * 8 + c; 0 is background,
// anything else ink. BIOSTEXT.DAT is these 3,776 bytes with nothing around.

#include <array>
#include <cstdint>
#include <string_view>

namespace toolkit {

inline constexpr int kGlyphFontBytes = 3776;
extern std::array<std::uint8_t, kGlyphFontBytes> GlyphFont;

// Draws text at twice the glyph width and four times its height, glyph
// cells 32 pixels apart, the first cell's top-left at (x + 35, y + 5).
// colour >= 255 gives every pixel its own random colour 64..254.
void WriteBigText(std::int16_t x, std::int16_t y, std::string_view text, std::int16_t colour);

void ResetFont();

}  // namespace toolkit
