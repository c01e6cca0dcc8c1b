#pragma once
// The picture as terminal cells: each cell an upper half block (U+2580) whose
// foreground is the upper pixel and background the lower, in 24-bit colour.

#include <cstdint>
#include <string>
#include <vector>

namespace frontends {

// A terminal cell is about twice as tall as wide, so a half block is square:
// the 4:3 picture takes w x 3w/8 cells. Returns false when the terminal is too
// small for a picture (under kMinColumns x kMinRows).
inline constexpr int kMinColumns = 20;
inline constexpr int kMinRows = 10;

class HalfBlockPainter {
 public:
  // Fits the picture to a terminal of columns x rows and forgets what is on it.
  void Resize(int columns, int rows);
  bool fits() const { return width_ > 0; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Appends to out the escape codes that turn the screen as last painted into
  // this picture (every cell after a Resize, else only the cells that changed).
  void Paint(const std::uint8_t* pixels, const std::uint8_t* dac, std::string& out);
  // The next Paint draws terminal rows [first, last) again (0 is the top),
  // where something else was drawn over them.
  void ForgetRows(int first, int last);

 private:
  struct Cell {
    std::uint32_t top = 0;
    std::uint32_t bottom = 0;
  };
  std::uint32_t AverageColour(const std::uint32_t* rgb, int column, int pixel_row) const;

  int columns_ = 0;
  int rows_ = 0;
  int width_ = 0;
  int height_ = 0;
  int left_ = 0;
  int top_ = 0;
  bool full_redraw_ = true;
  std::vector<int> x_edges_;  // source columns of cell x: [x_edges_[x], x_edges_[x + 1])
  std::vector<int> y_edges_;  // source rows of half-cell row r
  std::vector<Cell> shown_;
  std::vector<Cell> next_;
  std::vector<std::uint32_t> rgb_;  // the picture in 8-bit colour
};

// Appends the one-line notice for a terminal too small to hold the picture.
void PaintTooSmallNotice(int columns, std::string& out);

}  // namespace frontends
