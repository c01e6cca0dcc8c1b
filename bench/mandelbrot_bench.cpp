// The Mandelbrot scene at no processor cost beside the same scan on double
// in one thread: the scene computes its rows on host threads and replays
// them in scan order, and should come close to the plain double loop.
// The random walk and the title scene at no processor cost come with it.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "driver/driver.h"
#include "platform/pc.h"
#include "scenes/scenes.h"
#include "vga/surface.h"

namespace {

void PowerOnAtMax() {
  platform::PcConfig config;
  config.costs = platform::CostsForPreset("max").value();
  config.console_fd = -1;
  platform::ResetPc(config);
  driver::ResetDemoState();
  vga::BuildRowTable();
  vga::EnterGraphicsMode();
}

void BM_MandelbrotScene(benchmark::State& state) {
  for (auto _ : state) {
    PowerOnAtMax();
    scenes::MandelbrotScene();
    benchmark::DoNotOptimize(platform::g_pc.display.plane.data());
  }
}

// The scene's window, loops and order of operations, on double.
void BM_MandelbrotScanDouble(benchmark::State& state) {
  const double x_min = -1.254024, x_max = -1.252861, y_min = 0.046252, y_max = 0.047125;
  const double step_x = (x_max - x_min) / 319, step_y = (y_max - y_min) / 199;
  std::vector<std::uint8_t> picture(64000);
  for (auto _ : state) {
    int row = 0;
    for (double ci = y_min; ci < y_max && row < 200; ci += step_y, ++row) {
      int column = 0;
      for (double cr = x_min + step_x; cr <= x_max && column < 320; cr += step_x, ++column) {
        double zr = 0, zi = 0;
        for (int n = -100; n < 0; ++n) {
          const double a = zi * zi, b = zr * zr;
          const double new_zr = (b - a) + cr;
          zi = (2.0 * zr) * zi + ci;
          zr = new_zr;
          if (zr * zr + zi * zi >= 10.0) {
            picture[static_cast<std::size_t>(row * 320 + column)] = static_cast<std::uint8_t>(64 + n % 50);
            break;
          }
        }
      }
    }
    benchmark::DoNotOptimize(picture.data());
  }
}

void BM_RandomWalkScene(benchmark::State& state) {
  for (auto _ : state) {
    PowerOnAtMax();
    scenes::RandomWalkScene();
    benchmark::DoNotOptimize(platform::g_pc.display.plane.data());
  }
}

void BM_TitleScene(benchmark::State& state) {
  for (auto _ : state) {
    PowerOnAtMax();
    scenes::TitleScene();
    benchmark::DoNotOptimize(platform::g_pc.display.plane.data());
  }
}

}  // namespace

BENCHMARK(BM_MandelbrotScene)->Name("MandelbrotScene/Real48")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MandelbrotScanDouble)->Name("MandelbrotScene/double")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomWalkScene)->Name("RandomWalkScene")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleScene)->Name("TitleScene")->Unit(benchmark::kMillisecond);
