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
#include "common/controls.h"
#include "common/fit.h"
#include "common/frontend.h"
#include "common/pacer.h"
#include "common/player_report.h"
#include "common/quiet_stderr.h"
#include "common/screenshot.h"
#include "common/timeline_overlay.h"
#include "platform/runtime.h"
#include "toolkit/font.h"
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

// How long WhilePaused waits for an event before it hands back.
constexpr int kPausedWaitMs = 100;

// The key as the key table knows it.
Key KeyOf(const SDL_Keysym& key) {
  switch (key.sym) {
    case SDLK_SPACE: return Key::Space;
    case SDLK_PERIOD: return Key::Period;
    case SDLK_COMMA: return Key::Comma;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_PAGEUP: return Key::PageUp;
    case SDLK_PAGEDOWN: return Key::PageDown;
    case SDLK_HOME: return Key::Home;
    case SDLK_f: return Key::F;
    case SDLK_s: return Key::S;
    case SDLK_m: return Key::M;
    case SDLK_o: return Key::O;
    case SDLK_q: return Key::Q;
    case SDLK_QUESTION: return Key::Question;
    // '?' is Shift+/ on most layouts, and comes as the slash key.
    case SDLK_SLASH: return (key.mod & KMOD_SHIFT) != 0 ? Key::Question : Key::None;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_F12: return Key::F12;
    default: return Key::None;
  }
}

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

  void Attach(session::Control& control) override { control_ = &control; }

  platform::Verdict OnFrame(const platform::Frame& frame) override {
    // A frame that comes while paused is a step, or a seek's landing: shown
    // at once, and not heard.
    if (paused_) {
      audio_->Follow(frame);
      ReportPlayer("shown", control_);
    } else {
      audio_->OnFrame(frame);
      pacer_.WaitFor(frame.time);
    }
    const DisplayWatch::Call call(*watch_);
    asked_ = false;
    PollEvents();
    if (stop_) return Answer();
    const bool graphics = frame.mode == platform::VideoMode::Graphics13h;
    if (graphics) {
      if (picture_.Take(frame)) needs_present_ = true;
    } else {
      picture_.Forget();
    }
    if (graphics != shown_graphics_) needs_present_ = true;
    shown_graphics_ = graphics;
    RefreshOverlay(true);
    if (needs_present_) {
      Present(graphics);
      ReportFirstFrame();
    }
    return Answer();
  }

  void OnPause(bool paused) override {
    paused_ = paused;
    showing_.OnPause(paused, Clock::now());
    if (paused) {
      audio_->Pause();
    } else {
      audio_->Resume();
      pacer_.Reset();
    }
    ReportPlayer(paused ? "paused" : "resumed", control_);
    const DisplayWatch::Call call(*watch_);
    RefreshOverlay(true);
    if (needs_present_) Present(shown_graphics_);
  }

  bool WhilePaused() override {
    const DisplayWatch::Call call(*watch_);
    asked_ = false;
    SDL_Event event{};
    if (SDL_WaitEventTimeout(&event, audio_->Idle() ? kPausedWaitMs : 5) != 0) {
      HandleEvent(event, Clock::now());
      PollEvents();
    }
    RefreshOverlay(false);
    if (needs_present_) Present(shown_graphics_);
    return true;
  }

  // A seek's run-up took host time: the clocks are anchored again at the
  // frame it lands on.
  void OnCut() override {
    pacer_.Reset();
    showing_.OnSeek(Clock::now());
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

  void PollEvents() {
    const auto now = Clock::now();
    SDL_Event event{};
    // One request of the run a frame (or a wait while paused): the next
    // key, a held key's repeat too, acts on where that one lands.
    while (!asked_ && SDL_PollEvent(&event) != 0) HandleEvent(event, now);
    if (pointer_shown_ && now - pointer_moved_at_ >= kPointerIdle) ShowPointer(false, now);
  }

  void HandleEvent(const SDL_Event& event, Clock::time_point now) {
    if (event.type == SDL_QUIT) End();
    if (event.type == SDL_WINDOWEVENT) needs_present_ = true;
    if (event.type == SDL_MOUSEMOTION ||
        (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_ENTER)) {
      ShowPointer(true, now);
    }
    if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
      ShowPointer(true, now);
      Click(event.button.x, event.button.y, now);
    }
    if (event.type != SDL_KEYDOWN) return;
    const SDL_Keysym& key = event.key.keysym;
    if ((key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) != 0) {
      if (event.key.repeat == 0) Do(KeyAction::Fullscreen, now);
      return;
    }
    // Alt, Ctrl and the system key make other keys the desktop's.
    if ((key.mod & (KMOD_ALT | KMOD_CTRL | KMOD_GUI)) != 0) return;
    const std::optional<KeyAction> action = ActionOfKey(KeyOf(key), "window");
    if (!action || (event.key.repeat != 0 && !KeyRepeats(*action))) return;
    Do(*action, now);
  }

  void Do(KeyAction action, Clock::time_point now) {
    asked_ = AsksTheRun(action);
    if (control_ != nullptr && AskTheRun(action, *control_, [&] { BeforeSeek(now); })) {
      RefreshOverlay(true);
      return;
    }
    switch (action) {
      case KeyAction::Fullscreen:
        fullscreen_->Toggle();
        needs_present_ = true;
        break;
      case KeyAction::Screenshot: SaveFrame(); break;
      case KeyAction::Mute: audio_->SetMuted(!audio_->muted()); break;
      case KeyAction::Timeline: showing_.Toggle(now); break;
      case KeyAction::Help: help_shown_ = !help_shown_; break;
      case KeyAction::End: End(); break;
      default: break;  // the run's keys, asked above
    }
    RefreshOverlay(true);
  }

  // Before a seek's run-up the sound fades out, as it does for a pause.
  void BeforeSeek(Clock::time_point now) {
    if (!paused_) audio_->Hush();
    showing_.OnSeek(now);
  }

  void End() {
    stop_ = true;
    if (control_ != nullptr) control_->Stop();
  }

  // A click on the timeline's band seeks to that point of the bar.
  void Click(int x, int y, Clock::time_point now) {
    if (control_ == nullptr || !shown_graphics_ || !showing_.Visible(now)) return;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    const Rect fit = FitPicture(width, height);
    if (fit.width <= 0 || fit.height <= 0) return;
    const double picture_x = (x - fit.x) * static_cast<double>(OverlayLayer::kWidth) / fit.width;
    const double picture_y = (y - fit.y) * static_cast<double>(OverlayLayer::kHeight) / fit.height;
    const std::optional<double> fraction = OverlayLayer::BarFractionAt(picture_x, picture_y);
    if (!fraction) return;
    const session::PlayState state = control_->State();
    const platform::Ticks instant = InstantAtBar(state, *fraction);
    asked_ = true;
    BeforeSeek(now);
    control_->SeekTo(instant);
  }

  // Draws the timeline and the key help again when they show; `changed`:
  // what they show may have changed (a frame, a key), else only their
  // showing (the 2 s passing).
  void RefreshOverlay(bool changed) {
    if (control_ == nullptr) return;
    const bool visible = showing_.Visible(Clock::now());
    if (!visible && !help_shown_) {
      if (!overlay_.empty()) {
        overlay_.Clear();
        picture_.SetOverlay(nullptr);
        needs_present_ = true;
      }
      return;
    }
    if (!changed && !overlay_.empty() && visible == timeline_drawn_) return;
    overlay_.TakeFont(toolkit::GlyphFont);
    overlay_.Clear();
    if (visible) overlay_.DrawTimeline(LayOutTimeline(control_->State()));
    if (help_shown_) overlay_.DrawKeyHelp(KeyHelpLines("window"));
    timeline_drawn_ = visible;
    picture_.SetOverlay(&overlay_);
    needs_present_ = true;
  }

  void ShowPointer(bool shown, Clock::time_point now) {
    if (shown) pointer_moved_at_ = now;
    if (shown == pointer_shown_) return;
    pointer_shown_ = shown;
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
  }

  // The picture as the demo drew it, without the timeline.
  void SaveFrame() {
    if (!shown_graphics_) {
      std::fprintf(stderr, "quorl: no picture to save in text mode\n");
      return;
    }
    const std::string message = SaveScreenshot(std::filesystem::current_path(), picture_.pixels(), picture_.dac());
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
  session::Control* control_ = nullptr;
  bool paused_ = false;
  TimelineShowing showing_;
  OverlayLayer overlay_;
  bool help_shown_ = false;
  bool timeline_drawn_ = false;
  bool asked_ = false;  // a request of the run since the last frame or wait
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
