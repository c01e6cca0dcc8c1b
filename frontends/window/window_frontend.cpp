#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "audio/speaker_audio.h"
#include "common/abrupt_end.h"
#include "common/fit.h"
#include "common/frontend.h"
#include "common/pacer.h"
#include "common/quiet_stderr.h"
#include "common/screenshot.h"
#include "platform/runtime.h"
#include "window/display_watch.h"
#include "window/fullscreen.h"
#include "window/renderer_choice.h"
#include "window/video_driver.h"
#include "window/window_fit.h"
#include "window/window_frontend.h"
#include "window/window_picture.h"
#include "window/x11_display.h"

namespace frontends {

namespace {

using platform::kScreenWidth;
using Clock = std::chrono::steady_clock;

// Taken while the program loads, as close to exec as the program can see.
const auto kProgramStart = Clock::now();

// As video players do, the pointer hides when the mouse rests over the window.
constexpr auto kPointerIdle = std::chrono::seconds(2);

// How long a break waits for a display that does not answer.
constexpr auto kLongestDisplayWait = std::chrono::milliseconds(500);

// Set when the connection to the X server has broken, or the server has
// refused a request or stopped answering: from then on nothing may call
// into the display again, closing the window included.
std::atomic<bool> g_display_lost{false};

[[noreturn]] void OnDisplayLost(const std::string& what) {
  g_display_lost = true;
  // As a closed window ends the run: recordings completed as cut short.
  EndAbruptly("quorl: " + what);
}

constexpr const char* kStalledLine = "quorl: the display stopped answering";

class WindowFrontend final : public Frontend {
 public:
  WindowFrontend() = default;
  ~WindowFrontend() override { Close(); }

  bool Open(const FrontendSettings& options, std::string& error) {
    // Ctrl+C and SIGTERM belong to the program's own handlers.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // Held while Open runs, so that SDL's connection comes before it goes.
    XServerProbe x_server;
    const std::string no_display = ChooseVideoDrivers(x_server);
    if (!no_display.empty()) return Fail(error, no_display);
    // The sound device first: it may take a while to begin to play.
    audio_ = std::make_unique<SpeakerAudio>(options.mute);
    const RendererChoice choice = ChooseRenderer(ProbeRenderHost());
    ApplyRendererChoice(choice);
    {
      const QuietStderr quiet;
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail(error, WhyNoDisplay());
    }
    video_started_ = true;
    watch_.emplace(kLongestDisplayWait, [this] { OnDisplayStalled(); });
    std::string why;
    {
      const DisplayWatch::Call call(*watch_);
      why = OpenWindow(options, choice);
    }
    if (!why.empty()) return Fail(error, why);
    pointer_moved_at_ = Clock::now();
    return true;
  }

  platform::Verdict OnFrame(const platform::Frame& frame) override {
    audio_->OnFrame(frame);
    if (!frame.skipping) pacer_.WaitFor(frame.time);
    const DisplayWatch::Call call(*watch_);
    PollEvents(frame);
    if (stop_ || frame.skipping) return Answer();
    const bool graphics = frame.mode == platform::VideoMode::Graphics13h;
    if (graphics) {
      if (picture_.Take(frame)) needs_present_ = true;
    } else {
      picture_.Forget();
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
    if (mode != platform::VideoMode::Graphics13h || window_ == nullptr) return;
    const DisplayWatch::Call call(*watch_);
    SDL_ShowWindow(window_);
    if (!shown_) FitToFrame();
    shown_ = true;
  }

  void Close() override {
    if (audio_) audio_->Close();
    if (g_display_lost) return;
    closing_ = true;
    // A server that has stopped answering would hold the window's teardown,
    // and the run's last lines after it, for as long as it stays stopped.
    if (on_x11_ && !XServerAnswers()) {
      g_display_lost = true;
      std::fprintf(stderr, "%s\n", kStalledLine);
      return;
    }
    {
      std::optional<DisplayWatch::Call> call;
      if (watch_) call.emplace(*watch_);
      StopWatchingXConnection();
      picture_.Close();
      fullscreen_.reset();
      if (window_ != nullptr) SDL_DestroyWindow(window_);
      window_ = nullptr;
      if (video_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
      video_started_ = false;
    }
    watch_.reset();
  }

 private:
  bool Fail(std::string& error, const std::string& why) {
    error = "quorl: cannot open a window: " + why;
    Close();
    return false;
  }

  // On the watch's thread, with the demo's thread held in the display.
  [[noreturn]] void OnDisplayStalled() {
    g_display_lost = true;
    if (!closing_) EndAbruptly(kStalledLine);
    // The run has ended and its lines are out; only the window was left.
    std::fprintf(stderr, "%s\n", kStalledLine);
    std::fflush(nullptr);
    ::_exit(platform::kExitBreak);
  }

  static bool XServerAnswers() {
    const char* name = std::getenv("DISPLAY");
    XServerProbe probe;
    return probe.Ask(name != nullptr ? name : "", kLongestDisplayWait / 2) == XServerAnswer::kAnswers;
  }

  platform::Verdict Answer() const { return stop_ ? platform::Verdict::Stop() : platform::Verdict::GoOn(); }

  // Why the window cannot be had, or empty.
  std::string OpenWindow(const FrontendSettings& options, RendererChoice choice) {
    on_x11_ = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
    if (on_x11_) WatchXConnection(&OnDisplayLost);
    asked_scale_ = options.scale;
    // The frame is not known before the window shows (FitToFrame).
    SDL_Rect usable{};
    WindowFit fit;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
      fit = FitWindow(asked_scale_, usable.w, usable.h, {});
    } else {
      const int scale = asked_scale_ > 0 ? asked_scale_ : 2;
      fit = {kScreenWidth * scale, kShownHeight * scale, {}};
    }
    // Hidden until graphics mode: the help text and "File not found" end the
    // program in text mode, with no window flashing up.
    window_ = SDL_CreateWindow("quorl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, fit.width, fit.height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) return SDL_GetError();
    SetMinimumSize(fit);
    fullscreen_.emplace(window_);
    if (options.fullscreen) fullscreen_->Set(true);
    std::string why;
    if (!picture_.Open(window_, choice == RendererChoice::kSoftware, why)) return why;
    Present(false);
    return {};
  }

  // Half the picture's size at most, and never more than fits.
  void SetMinimumSize(const WindowFit& fit) {
    SDL_SetWindowMinimumSize(window_, std::min(kScreenWidth / 2, fit.width), std::min(kShownHeight / 2, fit.height));
  }

  // Once the window is on screen, the window manager has said how wide a
  // frame it puts around it: a window whose frame would leave the desktop
  // is brought down to the largest that fits with it, and centred again.
  void FitToFrame() {
    SDL_PumpEvents();
    WindowBorders borders;
    if (SDL_GetWindowBordersSize(window_, &borders.top, &borders.left, &borders.bottom, &borders.right) != 0) {
      borders = {};
    }
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &usable) != 0) return;
    const WindowFit fit = FitWindow(asked_scale_, usable.w, usable.h, borders);
    if (!fit.note.empty()) std::fprintf(stderr, "%s\n", fit.note.c_str());
    if (fullscreen_->on()) return;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    if (width == fit.width && height == fit.height) return;
    SetMinimumSize(fit);
    SDL_SetWindowSize(window_, fit.width, fit.height);
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }

  void PollEvents(const platform::Frame& frame) {
    const auto now = Clock::now();
    SDL_Event event{};
    while (SDL_PollEvent(&event) != 0) {
      if (event.type == SDL_QUIT) stop_ = true;
      if (event.type == SDL_WINDOWEVENT) needs_present_ = true;
      if (event.type == SDL_MOUSEMOTION ||
          (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_ENTER)) {
        ShowPointer(true, now);
      }
      if (event.type != SDL_KEYDOWN || event.key.repeat != 0) continue;
      const SDL_Keycode key = event.key.keysym.sym;
      if (key == SDLK_ESCAPE) stop_ = true;
      if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (event.key.keysym.mod & KMOD_ALT) != 0) {
        fullscreen_->Toggle();
        needs_present_ = true;
      }
      if (key == SDLK_F12) SaveFrame(frame);
    }
    if (pointer_shown_ && now - pointer_moved_at_ >= kPointerIdle) ShowPointer(false, now);
  }

  void ShowPointer(bool shown, Clock::time_point now) {
    if (shown) pointer_moved_at_ = now;
    if (shown == pointer_shown_) return;
    pointer_shown_ = shown;
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
  }

  void SaveFrame(const platform::Frame& frame) {
    if (frame.mode != platform::VideoMode::Graphics13h || frame.skipping) {
      std::fprintf(stderr, "quorl: no picture to save in text mode\n");
      return;
    }
    const std::string message = SaveScreenshot(std::filesystem::current_path(), frame.pixels, frame.dac);
    std::fprintf(stderr, "%s\n", message.c_str());
  }

  // With QUORL_REPORT_FIRST_FRAME=1, one line on standard error when the
  // first emulated frame has been presented, for start-up measurements.
  void ReportFirstFrame() {
    if (first_frame_reported_) return;
    first_frame_reported_ = true;
    const char* asked = std::getenv("QUORL_REPORT_FIRST_FRAME");
    if (asked == nullptr || std::strcmp(asked, "1") != 0) return;
    const auto elapsed = Clock::now() - kProgramStart;
    std::fprintf(stderr, "first frame at %lld ms\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
  }

  void Present(bool graphics) {
    needs_present_ = false;
    picture_.Present(graphics);
  }

  std::unique_ptr<SpeakerAudio> audio_;
  Pacer pacer_;
  SDL_Window* window_ = nullptr;
  std::optional<WindowFullscreen> fullscreen_;
  std::optional<DisplayWatch> watch_;
  std::atomic<bool> closing_{false};
  WindowPicture picture_;
  bool video_started_ = false;
  bool on_x11_ = false;
  int asked_scale_ = 0;
  bool shown_ = false;
  bool stop_ = false;
  bool needs_present_ = false;
  bool shown_graphics_ = false;
  bool first_frame_reported_ = false;
  bool pointer_shown_ = true;
  Clock::time_point pointer_moved_at_{};
};

}  // namespace

std::unique_ptr<Frontend> OpenSdlWindow(const FrontendSettings& options, std::string& error) {
  auto frontend = std::make_unique<WindowFrontend>();
  if (!frontend->Open(options, error)) return nullptr;
  return frontend;
}

}  // namespace frontends
