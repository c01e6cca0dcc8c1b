/*
 * Gives scene tests a freshly powered-on machine before each test, and pixel access straight into
 * the display plane of the shared g_pc.
 */
#pragma once
// A powered-on PC in mode 13h at no processor cost, for the scene tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "driver/driver.h"
#include "platform/pc.h"
#include "toolkit/random.h"
#include "vga/surface.h"

namespace scenes_test {

inline void PowerOnInGraphicsMode(std::optional<platform::TimeOfDay> clock = std::nullopt) {
  platform::PcConfig config;
  config.costs = *platform::CostsForPreset("max");
  config.fixed_clock = clock;
  driver::PowerOn(config);
  vga::EnterGraphicsMode();
}

// Rows are 320 bytes, so (1, 2) is byte 641. The range is not checked: x = 320 would read the
// start of the next row.
inline std::uint8_t Pixel(int x, int y) {
  return platform::g_pc.display.plane[static_cast<std::size_t>(y * 320 + x)];
}

inline void SetPixel(int x, int y, std::uint8_t colour) {
  platform::g_pc.display.plane[static_cast<std::size_t>(y * 320 + x)] = colour;
}

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override { PowerOnInGraphicsMode(); }
};

}  // namespace scenes_test
