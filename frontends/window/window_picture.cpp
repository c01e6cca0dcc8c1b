/*
 * Turns a palette picture and its DAC into what the window displays, along one of two paths that
 * Open settles: straight into the window surface, or through a streaming texture and an SDL
 * renderer. Take copies a frame and, on the renderer path, uploads it; Present then draws what was
 * last taken. An overlay is blended into a separate buffer, so the picture taken stays as it was.
 */
#include "window/window_picture.h"

#include <cstring>

#include "common/fit.h"
#include "window/integer_scaler.h"

namespace frontends {

using platform::kScreenHeight;
using platform::kScreenWidth;

bool WindowPicture::Open(SDL_Window* window, bool on_surface, std::string& error) {
  window_ = window;
  const SDL_Surface* surface = on_surface ? SDL_GetWindowSurface(window_) : nullptr;
  on_surface_ = surface != nullptr && surface->format->BytesPerPixel == 4;
  if (on_surface_) return true;
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ != nullptr) {
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                 kScreenHeight);
  }
  // A failed renderer leaves the texture null too, so this one check covers both failures.
  if (texture_ != nullptr) return true;
  // Read before Close, whose SDL calls could replace the message.
  error = SDL_GetError();
  Close();
  return false;
}

// The texture goes first, because destroying a renderer also frees its textures. The pointers are
// nulled so that the destructor can run after an earlier Close. The window itself is left to the
// caller.
void WindowPicture::Close() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
}

bool WindowPicture::Take(const platform::Frame& frame) {
  const bool dac_changed = !taken_ || std::memcmp(dac_.data(), frame.dac, dac_.size()) != 0;
  const bool pixels_changed = !taken_ || std::memcmp(pixels_.data(), frame.pixels, pixels_.size()) != 0;
  taken_ = true;
  if (dac_changed) {
    std::memcpy(dac_.data(), frame.dac, dac_.size());
    // Must come before Upload, which looks pixels up in these colours. A DAC change alone also
    // needs an upload, since the texture holds finished colours, not indices.
    RebuildColours();
  }
  if (!dac_changed && !pixels_changed) return false;
  std::memcpy(pixels_.data(), frame.pixels, pixels_.size());
  Upload();
  return true;
}

void WindowPicture::RebuildColours() {
  const SDL_Surface* surface = on_surface_ ? SDL_GetWindowSurface(window_) : nullptr;
  for (std::size_t i = 0; i < colours_.size(); ++i) {
    // Each entry takes three bytes: entry 2 reads bytes 6, 7 and 8. The mask keeps the six bits
    // that are expanded.
    const Uint8 red = platform::Expand6To8(dac_[3 * i] & 0x3F);
    const Uint8 green = platform::Expand6To8(dac_[3 * i + 1] & 0x3F);
    const Uint8 blue = platform::Expand6To8(dac_[3 * i + 2] & 0x3F);
    rgb_[i] = static_cast<Uint32>(red) << 16 | static_cast<Uint32>(green) << 8 | static_cast<Uint32>(blue);
    // The surface chooses its own channel order; the texture is ARGB8888, so red 0xFF, green 0x80,
    // blue 0 becomes 0xFFFF8000.
    colours_[i] = surface != nullptr ? SDL_MapRGB(surface->format, red, green, blue)
                                     : 0xFF000000u | static_cast<Uint32>(red) << 16 |
                                           static_cast<Uint32>(green) << 8 | static_cast<Uint32>(blue);
  }
}

// Keeps the pointer, not a copy, so the overlay must outlive its use here. Passing the same
// overlay again still marks a change, as its pixels may differ; going from none to none does not.
void WindowPicture::SetOverlay(const OverlayLayer* overlay) {
  if (overlay != nullptr && overlay->empty()) overlay = nullptr;
  if (overlay == nullptr && overlay_ == nullptr) return;
  overlay_ = overlay;
  overlay_changed_ = true;
}

// Needs a non-null overlay_; the callers check that.
void WindowPicture::Compose() {
  const SDL_Surface* surface = on_surface_ ? SDL_GetWindowSurface(window_) : nullptr;
  for (std::size_t i = 0; i < composed_.size(); ++i) {
    const std::uint32_t over = overlay_->pixels()[i];
    if ((over >> 24) == 0) {
      composed_[i] = colours_[pixels_[i]];
      continue;
    }
    // Blending uses the 0xRRGGBB table because the surface's own format may order channels
    // differently; the result is mapped afterwards.
    const Uint32 rgb = Blend(rgb_[pixels_[i]], over);
    composed_[i] = surface != nullptr ? SDL_MapRGB(surface->format, static_cast<Uint8>(rgb >> 16),
                                                   static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb))
                                      : 0xFF000000u | rgb;
  }
}

void WindowPicture::Upload() {
  overlay_changed_ = false;
  // The surface path has nothing to upload: it draws from pixels_ at each Present.
  if (on_surface_) return;
  void* target = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &target, &pitch) != 0) return;
  if (overlay_ != nullptr) Compose();
  for (int y = 0; y < kScreenHeight; ++y) {
    // The pitch is in bytes and may exceed the 1280 that a row of 320 pixels fills, so rows are
    // stepped in bytes.
    auto* row = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(target) + y * pitch);
    if (overlay_ != nullptr) {
      std::memcpy(row, composed_.data() + y * kScreenWidth, kScreenWidth * sizeof(Uint32));
      continue;
    }
    const std::uint8_t* source = pixels_.data() + y * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) row[x] = colours_[source[x]];
  }
  SDL_UnlockTexture(texture_);
}

void WindowPicture::PresentOnSurface(bool graphics) {
  // Fetched at each call, since SDL replaces the surface when the window is resized.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  Rect fit = FitPicture(surface->w, surface->h);
  // With an empty fit the second band spans the whole surface, which blackens it for text mode. A
  // 640 x 480 fit at (80, 60) in 800 x 600 instead gives bands 60 high above and below, and 80
  // wide at the sides.
  if (!graphics) fit = Rect{};
  // Black only around the picture: the picture covers the rest.
  const SDL_Rect bands[] = {
      {0, 0, surface->w, fit.y},
      {0, fit.y + fit.height, surface->w, surface->h - fit.y - fit.height},
      {0, fit.y, fit.x, fit.height},
      {fit.x + fit.width, fit.y, surface->w - fit.x - fit.width, fit.height},
  };
  const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
  for (const SDL_Rect& band : bands) {
    if (band.w > 0 && band.h > 0) SDL_FillRect(surface, &band, black);
  }
  if (graphics) {
    overlay_changed_ = false;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    if (overlay_ != nullptr) {
      Compose();
      ScaleColours(composed_.data(), surface->pixels, surface->pitch, fit);
    } else {
      ScalePicture(pixels_.data(), colours_, surface->pixels, surface->pitch, fit);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  }
  SDL_UpdateWindowSurface(window_);
}

void WindowPicture::Present(bool graphics) {
  if (on_surface_) {
    PresentOnSurface(graphics);
    return;
  }
  // The texture has the old overlay baked in, so a change needs a new upload even without a new
  // frame. Before any frame is taken the flag waits for Take.
  if (overlay_changed_ && taken_) Upload();
  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (graphics) {
    const Rect fit = FitPicture(width, height);
    const SDL_Rect target{fit.x, fit.y, fit.width, fit.height};
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  }
  SDL_RenderPresent(renderer_);
}

}  // namespace frontends
