// Turns the glyph drawings of font/glyphs.txt into BIOSTEXT.DAT: 59 glyphs
// of 8 x 8 bytes for codes 32..90, one byte per pixel, 0 for background.
//
// The drawing file holds, for each code in order, a line "glyph C" (C the
// character, or "space" for code 32) followed by 8 rows of 8 characters:
// '#' is ink, '.' is background. Blank lines and lines starting with ';' are
// comments. The whole file is checked before anything is written, and the
// output appears only complete: a failed run leaves no BIOSTEXT.DAT behind,
// so the build cannot take a stale one for up to date.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kFirstCode = 32;
constexpr int kGlyphCount = 59;
constexpr int kGlyphSide = 8;

std::string GlyphLabel(int code) { return code == kFirstCode ? "glyph space" : "glyph " + std::string(1, static_cast<char>(code)); }

int Fail(const std::string& message) {
  std::cerr << "make_font: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_font GLYPHS.txt BIOSTEXT.DAT\n";
    return 2;
  }
  const std::string source = argv[1];
  const std::string target = argv[2];
  std::remove(target.c_str());

  std::ifstream in(source);
  if (!in) return Fail("cannot read " + source);

  std::vector<unsigned char> font;
  font.reserve(kGlyphCount * kGlyphSide * kGlyphSide);
  int glyphs = 0;
  int rows = kGlyphSide;  // rows of the current glyph seen so far
  int line_number = 0;
  std::string line;
  while (std::getline(in, line)) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    const std::string where = source + ":" + std::to_string(line_number) + ": ";
    if (line.rfind("glyph", 0) == 0) {
      if (rows != kGlyphSide) return Fail(where + GlyphLabel(kFirstCode + glyphs - 1) + " has " + std::to_string(rows) + " rows, not 8");
      if (glyphs == kGlyphCount) return Fail(where + "more than 59 glyphs");
      const std::string expected = GlyphLabel(kFirstCode + glyphs);
      if (line != expected) return Fail(where + "expected \"" + expected + "\", found \"" + line + "\"");
      ++glyphs;
      rows = 0;
      continue;
    }
    if (rows == kGlyphSide) return Fail(where + "a row outside a glyph (each glyph has 8 rows after its \"glyph\" line)");
    if (line.size() != kGlyphSide || line.find_first_not_of("#.") != std::string::npos) {
      return Fail(where + "a glyph row is 8 of '#' and '.'");
    }
    for (const char pixel : line) font.push_back(pixel == '#' ? 1 : 0);
    ++rows;
  }
  if (in.bad()) return Fail("cannot read " + source);
  if (glyphs > 0 && rows != kGlyphSide) {
    return Fail(source + ": " + GlyphLabel(kFirstCode + glyphs - 1) + " has " + std::to_string(rows) + " rows, not 8");
  }
  if (glyphs != kGlyphCount) return Fail(source + " holds " + std::to_string(glyphs) + " glyphs, not 59");

  const std::string partial = target + ".tmp";
  std::ofstream out(partial, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(font.data()), static_cast<std::streamsize>(font.size()));
  out.close();
  if (!out || std::rename(partial.c_str(), target.c_str()) != 0) {
    std::remove(partial.c_str());
    return Fail("cannot write " + target);
  }
  return 0;
}
