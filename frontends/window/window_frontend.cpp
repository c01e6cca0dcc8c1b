#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "audio/speaker_audio.h"
#include "common/fit.h"
#include "common/frontend.h"
#include "common/pacer.h"
#include "common/screenshot.h"
#include "platform/dac.h"
#include "window/integer_scaler.h"
#include "window/renderer_choice.h"
#include "window/window_frontend.h"

namespace frontends {

namespace {

using platform::kPlaneBytes;
using platform::kScreenHeight;
using platform::kScreenWidth;

// Taken while the program loads, as close to exec as the program can see.
const auto kProgramStart = std::chrono::steady_clock::now();

class WindowFrontend final : public Frontend {
 public:
  WindowFrontend() = default;
  ~WindowFrontend() override { Close(); }

  bool Open(const FrontendSettings& options, std::string& error) {
    // Ctrl+C and SIGTERM belong to the program's own handlers.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // The sound device first: it may take a while to begin to play.
    audio_ = std::make_unique<SpeakerAudio>(options.mute);
    const RendererChoice choice = ChooseRenderer(ProbeRenderHost());
    ApplyRendererChoice(choice);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail(error);
    video_started_ = true;
    const int scale = options.scale > 0 ? options.scale : LargestScaleThatFits();
    // Hidden until graphics mode: the help text and "File not found" end the
    // program in text mode, with no window flashing up.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("quorl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                               kShownHeight * scale, flags);
    if (window_ == nullptr) return Fail(error);
    SDL_SetWindowMinimumSize(window_, 160, 120);
    // Without a GPU the picture goes straight into the window surface: SDL's
    // software renderer would clear and stretch it pixel by pixel each frame.
    draws_on_surface_ = choice == RendererChoice::kSoftware && SurfaceTakesOurColours();
    if (draws_on_surface_) {
      Present(false);
      return true;
    }
    // No vsync: presenting never blocks the demo thread, whose pace the
    // sleeping pacer sets; the compositor shows the latest frame at each refresh.
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) return Fail(error);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                 kScreenHeight);
    if (texture_ == nullptr) return Fail(error);
    Present(false);
    return true;
  }

  platform::Verdict OnFrame(const platform::Frame& frame) override {
    audio_->OnFrame(frame);
    if (!frame.skipping) pacer_.WaitFor(frame.time);
    PollEvents(frame);
    if (stop_ || frame.skipping) return Answer();
    const bool graphics = frame.mode == platform::VideoMode::Graphics13h;
    if (graphics) {
      const bool dac_changed = !shown_graphics_ || std::memcmp(dac_.data(), frame.dac, dac_.size()) != 0;
      const bool pixels_changed =
          !shown_graphics_ || std::memcmp(pixels_.data(), frame.pixels, pixels_.size()) != 0;
      if (dac_changed) {
        std::memcpy(dac_.data(), frame.dac, dac_.size());
        RebuildColours();
      }
      if (dac_changed || pixels_changed) {
        std::memcpy(pixels_.data(), frame.pixels, pixels_.size());
        Upload();
        needs_present_ = true;
      }
    } else if (shown_graphics_) {
      needs_present_ = true;
    }
    if (graphics != shown_graphics_) needs_present_ = true;
    shown_graphics_ = graphics;
    if (needs_present_) {
      Present(graphics);
      ReportFirstFrame();
    }
    return Answer();
  }

  void OnVideoMode(platform::VideoMode mode, platform::Ticks) override {
    if (mode == platform::VideoMode::Graphics13h && window_ != nullptr) SDL_ShowWindow(window_);
  }

  void Close() override {
    if (audio_) audio_->Close();
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    if (video_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_started_ = false;
  }

 private:
  bool Fail(std::string& error) {
    error = std::string("quorl: cannot open a window: ") + SDL_GetError();
    Close();
    return false;
  }

  platform::Verdict Answer() const { return stop_ ? platform::Verdict::Stop() : platform::Verdict::GoOn(); }

  static int LargestScaleThatFits() {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 2;
    // Room for the window's frame and title.
    const int factor = std::min((usable.w - 16) / kScreenWidth, (usable.h - 48) / kShownHeight);
    return factor < 1 ? 1 : factor;
  }

  void PollEvents(const platform::Frame& frame) {
    SDL_Event event{};
    while (SDL_PollEvent(&event) != 0) {
      if (event.type == SDL_QUIT) stop_ = true;
      if (event.type == SDL_WINDOWEVENT) needs_present_ = true;
      if (event.type != SDL_KEYDOWN || event.key.repeat != 0) continue;
      const SDL_Keycode key = event.key.keysym.sym;
      if (key == SDLK_ESCAPE) stop_ = true;
      if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (event.key.keysym.mod & KMOD_ALT) != 0) {
        const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        needs_present_ = true;
      }
      if (key == SDLK_F12) SaveFrame(frame);
    }
  }

  void SaveFrame(const platform::Frame& frame) {
    if (frame.mode != platform::VideoMode::Graphics13h || frame.skipping) {
      std::fprintf(stderr, "quorl: no picture to save in text mode\n");
      return;
    }
    const std::string message = SaveScreenshot(std::filesystem::current_path(), frame.pixels, frame.dac);
    std::fprintf(stderr, "%s\n", message.c_str());
  }

  bool SurfaceTakesOurColours() {
    const SDL_Surface* surface = SDL_GetWindowSurface(window_);
    return surface != nullptr && surface->format->BytesPerPixel == 4;
  }

  void RebuildColours() {
    const SDL_Surface* surface = draws_on_surface_ ? SDL_GetWindowSurface(window_) : nullptr;
    for (std::size_t i = 0; i < colours_.size(); ++i) {
      colours_[i] = 0xFF000000u | static_cast<Uint32>(platform::Expand6To8(dac_[3 * i] & 0x3F)) << 16 |
                    static_cast<Uint32>(platform::Expand6To8(dac_[3 * i + 1] & 0x3F)) << 8 |
                    static_cast<Uint32>(platform::Expand6To8(dac_[3 * i + 2] & 0x3F));
      if (surface != nullptr) {
        colours_[i] = SDL_MapRGB(surface->format, platform::Expand6To8(dac_[3 * i] & 0x3F),
                                 platform::Expand6To8(dac_[3 * i + 1] & 0x3F),
                                 platform::Expand6To8(dac_[3 * i + 2] & 0x3F));
      }
    }
  }

  void Upload() {
    if (draws_on_surface_) return;
    void* target = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &target, &pitch) != 0) return;
    for (int y = 0; y < kScreenHeight; ++y) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(target) + y * pitch);
      const std::uint8_t* source = pixels_.data() + y * kScreenWidth;
      for (int x = 0; x < kScreenWidth; ++x) row[x] = colours_[source[x]];
    }
    SDL_UnlockTexture(texture_);
  }

  // With QUORL_REPORT_FIRST_FRAME=1, one line on standard error when the
  // first emulated frame has been presented, for start-up measurements.
  void ReportFirstFrame() {
    if (first_frame_reported_) return;
    first_frame_reported_ = true;
    const char* asked = std::getenv("QUORL_REPORT_FIRST_FRAME");
    if (asked == nullptr || std::strcmp(asked, "1") != 0) return;
    const auto elapsed = std::chrono::steady_clock::now() - kProgramStart;
    std::fprintf(stderr, "first frame at %lld ms\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
  }

  void PresentOnSurface(bool graphics) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    Rect fit = FitPicture(surface->w, surface->h);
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
      if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
      ScalePicture(pixels_.data(), colours_, surface->pixels, surface->pitch, fit);
      if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    }
    SDL_UpdateWindowSurface(window_);
  }

  void Present(bool graphics) {
    needs_present_ = false;
    if (draws_on_surface_) {
      PresentOnSurface(graphics);
      return;
    }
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

  std::unique_ptr<SpeakerAudio> audio_;
  Pacer pacer_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool video_started_ = false;
  bool draws_on_surface_ = false;
  bool stop_ = false;
  bool needs_present_ = false;
  bool shown_graphics_ = false;
  bool first_frame_reported_ = false;
  std::array<std::uint8_t, kPlaneBytes> pixels_{};
  std::array<std::uint8_t, platform::kDacBytes> dac_{};
  // The DAC as ARGB8888, rebuilt only when the DAC changes.
  std::array<Uint32, 256> colours_{};
};

}  // namespace

std::unique_ptr<Frontend> OpenSdlWindow(const FrontendSettings& options, std::string& error) {
  auto frontend = std::make_unique<WindowFrontend>();
  if (!frontend->Open(options, error)) return nullptr;
  return frontend;
}

}  // namespace frontends
