/*
 * Enlarges a screen of palette indices into the rows an encoder takes, either as indices or as
 * three colour planes. Both paths widen a source row once and copy the result for its repeats.
 * PaletteFromDac prepares the colours that ScaleToYuv420 looks up. The caller owns the output
 * buffers, which need room for the scaled picture at the given strides.
 */
#include "record/picture.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "common/settings.h"
#include "platform/dac.h"

namespace frontends {

namespace {

constexpr std::size_t kPixels = kScreenWidth * kScreenHeight;

std::uint8_t Clamp8(double value) {
  const long rounded = std::lround(value);
  return static_cast<std::uint8_t>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

struct YuvPalette {
  std::array<std::uint8_t, 256> y{}, u{}, v{};
};

// The matrix runs once for each of the 256 palette entries instead of once per pixel. Black
// becomes 16, 128, 128 and full white 235, 128, 128.
YuvPalette ToYuv(const RgbPalette& rgb) {
  YuvPalette yuv;
  for (std::size_t i = 0; i < 256; ++i) {
    const double r = rgb.red[i], g = rgb.green[i], b = rgb.blue[i];
    yuv.y[i] = Clamp8(16.0 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0);
    yuv.u[i] = Clamp8(128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0);
    yuv.v[i] = Clamp8(128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0);
  }
  return yuv;
}

// Each of a row's 320 samples repeated `factor` times. The factor is a
// constant in each instance, so the copies are a few wide stores.
template <int kFactor>
void WidenBy(const std::uint8_t* in, std::uint8_t* out) {
  for (std::size_t x = 0; x < kScreenWidth; ++x) {
    for (std::size_t k = 0; k < kFactor; ++k) out[x * kFactor + k] = in[x];
  }
}

// Builds the table at compile time: entry i is the instance for factor i + 1, so entry 0 copies a
// row and entry 1 doubles it.
template <std::size_t... kFactors>
constexpr auto MakeWideners(std::index_sequence<kFactors...>) {
  return std::array<void (*)(const std::uint8_t*, std::uint8_t*), sizeof...(kFactors)>{
      &WidenBy<static_cast<int>(kFactors) + 1>...};
}

void Widen(const std::uint8_t* in, int factor, std::uint8_t* out) {
  static constexpr auto kWideners = MakeWideners(std::make_index_sequence<kMaxScale>());
  // Factor 1 sits at index 0, so the factor has to lie between 1 and kMaxScale.
  kWideners[static_cast<std::size_t>(factor - 1)](in, out);
}

}  // namespace

RgbPalette PaletteFromDac(const std::uint8_t* dac) {
  RgbPalette palette;
  for (std::size_t i = 0; i < 256; ++i) {
    // Entries are three bytes each, red, green, blue: entry 5 is read from bytes 15 to 17. The
    // mask keeps the low six bits.
    palette.red[i] = platform::Expand6To8(dac[3 * i] & 0x3F);
    palette.green[i] = platform::Expand6To8(dac[3 * i + 1] & 0x3F);
    palette.blue[i] = platform::Expand6To8(dac[3 * i + 2] & 0x3F);
  }
  return palette;
}

void ScaleIndices(const std::uint8_t* indices, RecordSize size, std::uint8_t* out, int stride_bytes) {
  const auto row_bytes = static_cast<std::size_t>(kScreenWidth * size.across);
  for (int y = 0; y < kScreenHeight; ++y) {
    // Source row y begins at output row y * size.down: with down at 3, row 2 fills output rows 6
    // to 8.
    std::uint8_t* first = out + static_cast<std::ptrdiff_t>(y * size.down) * stride_bytes;
    Widen(indices + y * kScreenWidth, size.across, first);
    for (int k = 1; k < size.down; ++k) {
      std::memcpy(first + static_cast<std::ptrdiff_t>(k) * stride_bytes, first, row_bytes);
    }
  }
}

void ScaleToYuv420(const std::uint8_t* indices, const RgbPalette& palette, RecordSize size, const YuvPlanes& out) {
  // Each index looked up once: Y', Cb and Cr of the whole 320 x 200 picture.
  const YuvPalette yuv = ToYuv(palette);
  // One allocation holds the three planes back to back, each kPixels long.
  std::vector<std::uint8_t> planes(3 * kPixels);
  std::uint8_t* const luma = planes.data();
  std::uint8_t* const cb = luma + kPixels;
  std::uint8_t* const cr = cb + kPixels;
  for (std::size_t i = 0; i < kPixels; ++i) {
    luma[i] = yuv.y[indices[i]];
    cb[i] = yuv.u[indices[i]];
    cr[i] = yuv.v[indices[i]];
  }

  const auto width = static_cast<std::size_t>(kScreenWidth * size.across);
  std::array<std::uint8_t, kScreenWidth * kMaxScale> line{};
  for (int y = 0; y < kScreenHeight; ++y) {
    Widen(luma + y * kScreenWidth, size.across, line.data());
    for (int k = 0; k < size.down; ++k) {
      std::memcpy(out.y + static_cast<std::ptrdiff_t>(y * size.down + k) * out.y_stride, line.data(), width);
    }
  }

  // A chroma sample is sited with the top left of the two luma samples it
  // covers each way (H.264's default siting), and takes the colour of the
  // pixel there, as FFmpeg's scaler does with whole pixels.
  const std::size_t chroma_width = width / 2;
  // Halving loses nothing in either direction, because 320 and 200 are even before they are
  // scaled.
  const int chroma_height = kScreenHeight * size.down / 2;
  std::array<std::uint16_t, kScreenWidth * kMaxScale / 2> column{};
  for (std::size_t cx = 0; cx < chroma_width; ++cx) {
    // Chroma column cx lies over luma column 2 * cx, which came from source pixel 2 * cx / across.
    // With across at 3, the first six columns take pixels 0, 0, 1, 2, 2, 3.
    column[cx] = static_cast<std::uint16_t>(2 * cx / static_cast<std::size_t>(size.across));
  }
  std::array<std::uint8_t, kScreenWidth * kMaxScale / 2> u_line{}, v_line{};
  int last_row = -1;
  for (int cy = 0; cy < chroma_height; ++cy) {
    // The same mapping for rows. With down at 1 it gives 0, 2, 4 and so on, so odd source rows add
    // no chroma.
    const int row = 2 * cy / size.down;
    // While the source row stays the same, the two lines still hold the right samples and are only
    // copied again. Starting from -1 forces the first row to be built.
    if (row != last_row) {
      last_row = row;
      const std::uint8_t* row_u = cb + row * kScreenWidth;
      const std::uint8_t* row_v = cr + row * kScreenWidth;
      // For an even factor each pixel covers exactly across / 2 chroma samples, so Widen can do
      // the work: at 4, every pixel appears twice. An odd factor gives uneven runs and needs the
      // column table.
      if (size.across % 2 == 0) {
        Widen(row_u, size.across / 2, u_line.data());
        Widen(row_v, size.across / 2, v_line.data());
      } else {
        for (std::size_t cx = 0; cx < chroma_width; ++cx) {
          u_line[cx] = row_u[column[cx]];
          v_line[cx] = row_v[column[cx]];
        }
      }
    }
    std::memcpy(out.u + static_cast<std::ptrdiff_t>(cy) * out.u_stride, u_line.data(), chroma_width);
    std::memcpy(out.v + static_cast<std::ptrdiff_t>(cy) * out.v_stride, v_line.data(), chroma_width);
  }
}

}  // namespace frontends
