#pragma once
// What the window shows: the last 320 x 200 picture in the DAC's colours,
// at 4:3, centred and letterboxed, or black in text mode. Without a GPU it
// is drawn straight into the window surface by the integer scaler, since
// SDL's software renderer would clear and stretch it pixel by pixel each
// frame; otherwise through an SDL renderer, without vsync, so that
// presenting never blocks the demo thread, whose pace the sleeping pacer
// sets (the compositor shows the latest frame at each refresh).

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/dac.h"
#include "platform/display_memory.h"
#include "common/timeline_overlay.h"
#include "platform/sink.h"

namespace frontends {

class WindowPicture {
 public:
  WindowPicture() = default;
  ~WindowPicture() { Close(); }
  WindowPicture(const WindowPicture&) = delete;
  WindowPicture& operator=(const WindowPicture&) = delete;

  // Draws on the window surface when `on_surface` and the surface takes
  // 32-bit pixels, else creates a renderer; false and error when it cannot.
  bool Open(SDL_Window* window, bool on_surface, std::string& error);
  void Close();

  // Takes a graphics frame's picture and DAC; true when they differ from
  // the ones taken before (always after `Forget`).
  bool Take(const platform::Frame& frame);
  void Forget() { taken_ = false; }
  // The picture in graphics mode, black in text mode; with the overlay
  // given (null: none) over it. Call again when the overlay has changed.
  void SetOverlay(const OverlayLayer* overlay);
  void Present(bool graphics);
  // The picture and DAC last taken, as the demo drew them.
  const std::uint8_t* pixels() const { return pixels_.data(); }
  const std::uint8_t* dac() const { return dac_.data(); }

 private:
  void RebuildColours();
  void Upload();
  void PresentOnSurface(bool graphics);
  // The picture's colours with the overlay over them, for the target.
  void Compose();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool on_surface_ = false;
  bool taken_ = false;
  std::array<std::uint8_t, platform::kPlaneBytes> pixels_{};
  std::array<std::uint8_t, platform::kDacBytes> dac_{};
  // The DAC in the target's pixel format, rebuilt only when the DAC changes.
  std::array<Uint32, 256> colours_{};
  std::array<Uint32, 256> rgb_{};  // the DAC as 0xRRGGBB, for blending
  const OverlayLayer* overlay_ = nullptr;
  bool overlay_changed_ = false;
  std::array<Uint32, platform::kPlaneBytes> composed_{};
};

}  // namespace frontends
