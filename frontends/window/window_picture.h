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
  // The picture in graphics mode, black in text mode.
  void Present(bool graphics);

 private:
  void RebuildColours();
  void Upload();
  void PresentOnSurface(bool graphics);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool on_surface_ = false;
  bool taken_ = false;
  std::array<std::uint8_t, platform::kPlaneBytes> pixels_{};
  std::array<std::uint8_t, platform::kDacBytes> dac_{};
  // The DAC in the target's pixel format, rebuilt only when the DAC changes.
  std::array<Uint32, 256> colours_{};
};

}  // namespace frontends
