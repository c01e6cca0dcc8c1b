#include "record/picture.h"

#include <cmath>
#include <cstring>

#include "platform/dac.h"

namespace frontends {

namespace {

std::uint8_t Clamp8(double value) {
  const long rounded = std::lround(value);
  return static_cast<std::uint8_t>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

struct YuvPalette {
  std::array<std::uint8_t, 256> y{}, u{}, v{};
};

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

}  // namespace

RgbPalette PaletteFromDac(const std::uint8_t* dac) {
  RgbPalette palette;
  for (std::size_t i = 0; i < 256; ++i) {
    palette.red[i] = platform::Expand6To8(dac[3 * i] & 0x3F);
    palette.green[i] = platform::Expand6To8(dac[3 * i + 1] & 0x3F);
    palette.blue[i] = platform::Expand6To8(dac[3 * i + 2] & 0x3F);
  }
  return palette;
}

void ScaleToBgr0(const std::uint8_t* indices, const RgbPalette& palette, int scale, std::uint8_t* out,
                 int stride_bytes) {
  const auto row_bytes = static_cast<std::size_t>(kScreenWidth * scale * 4);
  for (int y = 0; y < kScreenHeight; ++y) {
    std::uint8_t* first = out + static_cast<std::ptrdiff_t>(y * scale) * stride_bytes;
    std::uint8_t* pixel = first;
    for (int x = 0; x < kScreenWidth; ++x) {
      const std::uint8_t index = indices[y * kScreenWidth + x];
      for (int k = 0; k < scale; ++k) {
        pixel[0] = palette.blue[index];
        pixel[1] = palette.green[index];
        pixel[2] = palette.red[index];
        pixel[3] = 0;
        pixel += 4;
      }
    }
    for (int k = 1; k < scale; ++k) std::memcpy(first + static_cast<std::ptrdiff_t>(k) * stride_bytes, first, row_bytes);
  }
}

void ScaleToYuv420(const std::uint8_t* indices, const RgbPalette& palette, int scale, const YuvPlanes& out) {
  const YuvPalette yuv = ToYuv(palette);
  const auto luma_bytes = static_cast<std::size_t>(kScreenWidth * scale);
  for (int y = 0; y < kScreenHeight; ++y) {
    std::uint8_t* first = out.y + static_cast<std::ptrdiff_t>(y * scale) * out.y_stride;
    std::uint8_t* sample = first;
    for (int x = 0; x < kScreenWidth; ++x) {
      std::memset(sample, yuv.y[indices[y * kScreenWidth + x]], static_cast<std::size_t>(scale));
      sample += scale;
    }
    for (int k = 1; k < scale; ++k) std::memcpy(first + static_cast<std::ptrdiff_t>(k) * out.y_stride, first, luma_bytes);
  }
  const int chroma_width = kScreenWidth * scale / 2;
  const int chroma_height = kScreenHeight * scale / 2;
  for (int cy = 0; cy < chroma_height; ++cy) {
    const std::uint8_t* top = indices + (2 * cy / scale) * kScreenWidth;
    const std::uint8_t* bottom = indices + ((2 * cy + 1) / scale) * kScreenWidth;
    std::uint8_t* u = out.u + static_cast<std::ptrdiff_t>(cy) * out.u_stride;
    std::uint8_t* v = out.v + static_cast<std::ptrdiff_t>(cy) * out.v_stride;
    for (int cx = 0; cx < chroma_width; ++cx) {
      const int left = 2 * cx / scale;
      const int right = (2 * cx + 1) / scale;
      const std::uint8_t a = top[left], b = top[right], c = bottom[left], d = bottom[right];
      u[cx] = static_cast<std::uint8_t>((yuv.u[a] + yuv.u[b] + yuv.u[c] + yuv.u[d] + 2) / 4);
      v[cx] = static_cast<std::uint8_t>((yuv.v[a] + yuv.v[b] + yuv.v[c] + yuv.v[d] + 2) / 4);
    }
  }
}

}  // namespace frontends
