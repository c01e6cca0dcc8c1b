// Draws the program's icon from the demo's own picture: the Mandelbrot
// scene as it ends, cropped to the two bright bulbs and resampled to each
// size as an RGB PNG.
//
// Usage: make_icon FONT_DIR OUTPUT_PREFIX SIZE...   writes OUTPUT_PREFIX-SIZE.png

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "host/output_file.h"
#include "host/png.h"
#include "platform/pc.h"

namespace {

// A square on the monitor: the pixels are 5:6 wide:tall, so 96 x 80 of them.
constexpr int kCropX = 60;
constexpr int kCropY = 85;
constexpr int kCropWidth = 96;
constexpr int kCropHeight = 80;
constexpr int kMaxSize = 1024;

// The picture in linear light, kCropWidth x kCropHeight x 3.
using Linear = std::vector<double>;

double ToLinear(std::uint8_t srgb) { return std::pow(srgb / 255.0, 2.2); }
std::uint8_t FromLinear(double linear) {
  return static_cast<std::uint8_t>(std::lround(std::pow(std::clamp(linear, 0.0, 1.0), 1 / 2.2) * 255));
}

bool TakeMandelbrot(const std::string& font_directory, Linear& picture) {
  platform::PcConfig config;
  config.costs = platform::CostsForPreset("max").value();
  config.dos_directory = font_directory;
  config.fixed_clock = platform::TimeOfDay{12, 0, 0, 0};
  config.console_fd = 2;  // "File not found" or a runtime error, should the font be missing
  driver::PowerOn(config);
  bool taken = false;
  driver::DriverSettings settings;
  settings.on_dump_point = [&](std::uint32_t, std::string_view name) {
    if (name != "mandelbrot") return platform::Verdict::GoOn();
    const auto& plane = platform::g_pc.display.plane;
    const auto& dac = platform::g_pc.dac.registers;
    for (int y = 0; y < kCropHeight; ++y) {
      for (int x = 0; x < kCropWidth; ++x) {
        const std::size_t index = plane[static_cast<std::size_t>((kCropY + y) * platform::kScreenWidth + kCropX + x)];
        for (std::size_t c = 0; c < 3; ++c) {
          picture.push_back(ToLinear(platform::Expand6To8(dac[index * 3 + c])));
        }
      }
    }
    taken = true;
    return platform::Verdict::Stop();
  };
  try {
    driver::RunDriver(settings);
  } catch (const platform::BreakRequested&) {
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "make_icon: the demo did not reach the Mandelbrot scene: %s\n", failure.what());
  }
  return taken;
}

// How much of source cell i, of `count` cells, output cell o of `size` covers.
double Overlap(int i, int count, int o, int size) {
  const double start = static_cast<double>(o) * count / size;
  const double end = static_cast<double>(o + 1) * count / size;
  return std::max(0.0, std::min(end, i + 1.0) - std::max(start, static_cast<double>(i)));
}

// The crop resampled by area to size x size: each output pixel is the mean
// of the source area it covers, so it suits shrinking and enlarging alike.
std::vector<std::uint8_t> Resample(const Linear& picture, int size) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(size * size * 3));
  for (int oy = 0; oy < size; ++oy) {
    for (int ox = 0; ox < size; ++ox) {
      std::array<double, 3> sum{};
      double weight = 0;
      for (int y = oy * kCropHeight / size; y < std::min(kCropHeight, (oy + 1) * kCropHeight / size + 1); ++y) {
        const double wy = Overlap(y, kCropHeight, oy, size);
        for (int x = ox * kCropWidth / size; x < std::min(kCropWidth, (ox + 1) * kCropWidth / size + 1); ++x) {
          const double w = wy * Overlap(x, kCropWidth, ox, size);
          for (std::size_t c = 0; c < 3; ++c) {
            sum[c] += w * picture[static_cast<std::size_t>((y * kCropWidth + x) * 3) + c];
          }
          weight += w;
        }
      }
      for (const double channel : sum) rgb.push_back(FromLinear(weight > 0 ? channel / weight : 0));
    }
  }
  return rgb;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_icon FONT_DIR OUTPUT_PREFIX SIZE...\n");
    return 2;
  }
  Linear picture;
  if (!TakeMandelbrot(argv[1], picture)) return 1;
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 1 || size > kMaxSize) {
      std::fprintf(stderr, "make_icon: bad size '%s' (expected 1 to %d)\n", argv[i], kMaxSize);
      return 2;
    }
    const auto png = host::EncodeRgbPng(Resample(picture, size).data(), size, size);
    if (!png) {
      std::fprintf(stderr, "make_icon: %s\n", png.error().line.c_str());
      return 1;
    }
    const std::string path = std::string(argv[2]) + "-" + std::to_string(size) + ".png";
    if (const host::Status written = host::WriteWholeFile(path, *png); !written) {
      std::fprintf(stderr, "make_icon: %s\n", written.error().line.c_str());
      return 1;
    }
  }
  return 0;
}
