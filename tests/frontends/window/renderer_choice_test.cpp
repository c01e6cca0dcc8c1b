// The window's renderer as a function of what the host offers.

#include <gtest/gtest.h>

#if QUORL_HAVE_SDL2

#include "window/renderer_choice.h"

namespace {

using frontends::ChooseRenderer;
using frontends::RendererChoice;
using frontends::RenderHost;

// Runs a table of host descriptions through ChooseRenderer and compares each answer with the
// expected one; without SDL2 the test is compiled out.
struct Case {
  const char* host;
  // Filled by position: user named a driver, GL forced to software, GPU device present, X server
  // has GPU paths (nullopt without an X display).
  RenderHost given;
  RendererChoice expected;
};

TEST(RendererChoiceTest, GivenWhatTheHostOffersWhenChoosingThenSoftwareOnlyWhereGlWouldRunOnTheCpu) {
  // With a GPU device and GL not forced, the last value decides: false gives kSoftware, while true
  // and nullopt both give kAccelerated.
  const Case cases[] = {
      {"user's driver on a bare host", {true, false, false, std::nullopt}, RendererChoice::kAsUserSet},
      {"user's driver even with GL forced to software", {true, true, true, true}, RendererChoice::kAsUserSet},
      {"no GPU device (Xvfb on a server)", {false, false, false, false}, RendererChoice::kSoftware},
      {"no GPU device, no X display", {false, false, false, std::nullopt}, RendererChoice::kSoftware},
      {"GL forced to software on a GPU desktop", {false, true, true, true}, RendererChoice::kSoftware},
      {"GPU device but a virtual X server", {false, false, true, false}, RendererChoice::kSoftware},
      {"GPU device and an X server with GPU paths", {false, false, true, true}, RendererChoice::kAccelerated},
      {"GPU device and no X display (Wayland)", {false, false, true, std::nullopt}, RendererChoice::kAccelerated},
  };
  // EXPECT, not ASSERT, so one failing row does not hide those after it.
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseRenderer(c.given), c.expected) << c.host;
  }
}

}  // namespace

#endif
