// Turns the glyph drawings of font/glyphs.txt into BIOSTEXT.DAT: 59 glyphs
// of 8 x 8 bytes for codes 32..90, one byte per pixel, 0 for background.
//
// The drawing file holds, for each code in order, a line "glyph C" (C the
// character, or "space") followed by 8 rows of 8 characters: '#' is ink,
// '.' is background. Lines starting with ';' are comments.

#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_font GLYPHS.txt BIOSTEXT.DAT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "make_font: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::vector<std::string> rows;
  std::string line;
  int glyphs = 0;
  int line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    if (line.empty() || line[0] == ';') continue;
    if (line.rfind("glyph", 0) == 0) {
      if (!rows.empty()) {
        std::cerr << "make_font: line " << line_number << ": glyph " << glyphs << " has " << rows.size()
                  << " rows, not 8\n";
        return 1;
      }
      ++glyphs;
      continue;
    }
    if (line.size() != 8 || line.find_first_not_of("#.") != std::string::npos) {
      std::cerr << "make_font: line " << line_number << ": a glyph row is 8 of '#' and '.'\n";
      return 1;
    }
    rows.push_back(line);
    if (rows.size() == 8) {
      std::array<unsigned char, 64> bytes{};
      for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) bytes[static_cast<std::size_t>(r * 8 + c)] = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '#' ? 1 : 0;
      }
      static std::vector<unsigned char> font;
      font.insert(font.end(), bytes.begin(), bytes.end());
      rows.clear();
      if (font.size() == 59 * 64) {
        std::ofstream out(std::string(argv[2]) + ".tmp", std::ios::binary);
        out.write(reinterpret_cast<const char*>(font.data()), static_cast<std::streamsize>(font.size()));
        out.close();
        if (!out || std::rename((std::string(argv[2]) + ".tmp").c_str(), argv[2]) != 0) {
          std::cerr << "make_font: cannot write " << argv[2] << "\n";
          return 1;
        }
      }
    }
  }
  if (glyphs != 59) {
    std::cerr << "make_font: " << argv[1] << " holds " << glyphs << " glyphs, not 59\n";
    return 1;
  }
  return 0;
}
