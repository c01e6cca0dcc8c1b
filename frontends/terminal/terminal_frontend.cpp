#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>

#include "audio/sound_output.h"
#include "common/controls.h"
#include "common/frontend.h"
#include "common/pacer.h"
#include "common/player_report.h"
#include "common/screenshot.h"
#include "common/timeline_overlay.h"
#include "platform/dac.h"
#include "platform/display_memory.h"
#include "platform/retrace.h"
#include "terminal/half_blocks.h"
#include "terminal/job_control.h"
#include "terminal/terminal_keys.h"
#include "terminal/terminal_output.h"
#include "terminal/terminal_overlay.h"

namespace frontends {

namespace {

// A terminal takes a full picture of 24-bit cells at about this rate at most.
constexpr auto kMinPaintInterval = std::chrono::milliseconds(28);
constexpr auto kFramePeriod = std::chrono::microseconds(platform::kFramePeriodTicks / platform::kTicksPerUs);
// How long the restore waits, once a break is asked for, for a terminal
// that takes nothing (its output paused with Ctrl+S) before resuming its
// output, and as long again after that.
constexpr auto kRestoreWait = std::chrono::milliseconds(200);

// How long WhilePaused waits for a key before it hands back.
constexpr int kPausedWaitMs = 100;

constexpr std::string_view kEnterScreen = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
// CAN first: it cancels an escape sequence that a dropped picture cut short.
constexpr std::string_view kLeaveScreen = "\x18\x1b[0m\x1b[2J\x1b[?25h\x1b[?1049l";

class TerminalFrontend final : public Frontend {
 public:
  explicit TerminalFrontend(const FrontendSettings& options)
      : audio_(MakeSpeakerOutput(options.mute)), output_(STDOUT_FILENO) {}
  ~TerminalFrontend() override { Close(); }

  void Attach(session::Control& control) override { control_ = &control; }

  platform::Verdict OnFrame(const platform::Frame& frame) override {
    if (on_screen_) FollowJobControl();
    // A frame that comes while paused is a step, or a seek's landing: shown
    // at once, and not heard.
    Pacer::HostClock::duration lag{};
    if (paused_) {
      audio_->Follow(frame);
      ReportPlayer("shown", control_);
    } else {
      audio_->OnFrame(frame);
      lag = pacer_.WaitFor(frame.time);
    }
    if (!on_screen_ || output_.failed()) return platform::Verdict::GoOn();
    ReadKeys();
    if (stop_) return platform::Verdict::Stop();
    if (frame.mode != platform::VideoMode::Graphics13h) return platform::Verdict::GoOn();
    const bool resized = CheckSize();
    // A picture that no longer fits gives way to the notice, painted at the
    // next paint that the clock and the terminal allow.
    if (resized) notice_due_ = !painter_.fits();
    const bool changed = resized || std::memcmp(pixels_.data(), frame.pixels, pixels_.size()) != 0 ||
                         std::memcmp(dac_.data(), frame.dac, dac_.size()) != 0;
    if (changed) {
      std::memcpy(pixels_.data(), frame.pixels, pixels_.size());
      std::memcpy(dac_.data(), frame.dac, dac_.size());
      dirty_ = true;
      picture_taken_ = true;
    }
    // Drop the picture rather than fall behind the clock.
    if (lag <= kFramePeriod) PaintIfDue();
    return platform::Verdict::GoOn();
  }

  void OnPause(bool paused) override {
    paused_ = paused;
    ReportPlayer(paused ? "paused" : "resumed", control_);
    showing_.OnPause(paused, Pacer::HostClock::now());
    if (paused) {
      audio_->Pause();
    } else {
      audio_->Resume();
      pacer_.Reset();
    }
  }

  bool WhilePaused() override {
    if (on_screen_) FollowJobControl();
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    const bool draining = !audio_->Idle();
    const int wait_ms = draining ? 5 : keys_.waiting() ? 20 : kPausedWaitMs;
    if (keys_on_) {
      ::poll(&ready, 1, wait_ms);
    } else {
      ::poll(nullptr, 0, wait_ms);
    }
    if (on_screen_ && !output_.failed()) {
      ReadKeys();
      // A terminal resized while paused gets the held picture again.
      if (picture_taken_ && CheckSize()) {
        notice_due_ = !painter_.fits();
        dirty_ = true;
      }
      PaintIfDue();
    }
    return true;
  }

  // A seek's run-up took host time: the clocks are anchored again at the
  // frame it lands on.
  void OnCut() override {
    pacer_.Reset();
    showing_.OnSeek(Pacer::HostClock::now());
  }

  void OnVideoMode(platform::VideoMode mode, platform::Ticks) override {
    if (mode == platform::VideoMode::Graphics13h) {
      EnterScreen();
    } else {
      LeaveScreen();
    }
  }

  // The normal screen comes back as soon as the run ends, before the other
  // sinks say what became of their files: a line written under the picture
  // would go with it.
  platform::Verdict OnEnd(const platform::RunEnd&) override {
    LeaveScreen();
    return platform::Verdict::GoOn();
  }

  void Close() override {
    LeaveScreen();
    audio_->Close();
  }

 private:
  void EnterScreen() {
    if (on_screen_) return;
    keys_on_ = ::isatty(STDIN_FILENO) != 0 && ::tcgetattr(STDIN_FILENO, &saved_termios_) == 0;
    termios_saved_ = keys_on_;
    on_screen_ = true;
    audio_->HoldNotice(::isatty(STDERR_FILENO) != 0);
    CatchStops();
    ShowPicture();
  }

  // The alternate screen, keys unechoed, and every cell drawn again.
  void ShowPicture() {
    if (termios_saved_) {
      // Typed keys would scribble over the picture; Ctrl+C and Ctrl+Z still signal.
      termios quiet = saved_termios_;
      quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
      ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    columns_ = 0;
    rows_ = 0;
    shown_overlay_.clear();
    output_.Drop();
    output_.Send(kEnterScreen);
  }

  void LeaveScreen() {
    if (!on_screen_) return;
    on_screen_ = false;
    output_.Drop();
    termios modes{};
    if (!output_.SendAndWait(kLeaveScreen, kRestoreWait) && !output_.failed() &&
        ::tcgetattr(STDOUT_FILENO, &modes) == 0 && (modes.c_iflag & IXON) != 0) {
      // A paused terminal would keep its picture and its hidden cursor, and
      // hide the shell's prompt, after the program has gone. Turning flow
      // control off resumes output that Ctrl+S stopped; it is turned back on.
      termios flowing = modes;
      flowing.c_iflag &= static_cast<tcflag_t>(~IXON);
      ::tcsetattr(STDOUT_FILENO, TCSANOW, &flowing);
      output_.SendAndWait({}, kRestoreWait);
      ::tcsetattr(STDOUT_FILENO, TCSANOW, &modes);
    }
    output_.Drop();
    if (termios_saved_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios_);
    termios_saved_ = false;
    keys_on_ = false;
    ReleaseStops();
    audio_->HoldNotice(false);
    if (!held_lines_.empty()) std::fputs(held_lines_.c_str(), stderr);
    held_lines_.clear();
  }

  // Ctrl+Z gives the terminal back before the process stops; fg, or any
  // continue after a stop, draws the picture again. Emulated time stands
  // still meanwhile: the clocks are anchored anew and the sound resumes
  // where it paused.
  void FollowJobControl() {
    if (TakeStopRequest()) {
      audio_->Pause();
      LeaveScreen();
      StopUntilContinued();
      TakeContinued();
      EnterScreen();
    } else if (TakeContinued()) {
      ShowPicture();
    } else {
      return;
    }
    pacer_.Reset();
    // A run paused before the stop stays paused, its sound with it.
    if (!paused_) audio_->Resume();
  }

  void ReadKeys() {
    const auto now = TerminalKeys::Clock::now();
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    while (keys_on_ && ::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0) {
      std::array<char, 64> bytes{};
      const ssize_t got = ::read(STDIN_FILENO, bytes.data(), bytes.size());
      if (got <= 0) {
        keys_on_ = false;  // hung up
        break;
      }
      keys_.Feed(std::string_view(bytes.data(), static_cast<std::size_t>(got)), now);
    }
    for (const Key key : keys_.Take(now)) backlog_.push_back(key);
    // One request of the run a frame (or a wait while paused): the next
    // key, a held key's repeat too, acts on where that one lands.
    while (!backlog_.empty()) {
      const std::optional<KeyAction> action = ActionOfKey(backlog_.front(), "terminal");
      backlog_.pop_front();
      if (!action) continue;
      Do(*action, now);
      if (AsksTheRun(*action)) break;
    }
  }

  void Do(KeyAction action, Pacer::HostClock::time_point now) {
    if (control_ == nullptr) {
      if (action == KeyAction::End) stop_ = true;
      return;
    }
    if (AskTheRun(action, *control_, [&] { BeforeSeek(now); })) return;
    switch (action) {
      case KeyAction::Screenshot: SaveFrame(); break;
      case KeyAction::Mute: audio_->SetMuted(!audio_->muted()); break;
      case KeyAction::Timeline: showing_.Toggle(now); break;
      case KeyAction::Help: help_shown_ = !help_shown_; break;
      case KeyAction::End:
        stop_ = true;
        control_->Stop();
        break;
      default: break;  // the window's keys, and the run's, asked above
    }
  }

  // Before a seek's run-up the sound fades out, as it does for a pause.
  void BeforeSeek(Pacer::HostClock::time_point now) {
    if (!paused_) audio_->Hush();
    showing_.OnSeek(now);
  }

  // The picture as the demo drew it, without the timeline. Standard error
  // may be the terminal under the picture: the line waits for the normal
  // screen then, as the sound's notice does.
  void SaveFrame() {
    if (!picture_taken_) return;
    const std::string message = SaveScreenshot(std::filesystem::current_path(), pixels_.data(), dac_.data());
    if (::isatty(STDERR_FILENO) != 0) {
      held_lines_ += message + "\n";
    } else {
      std::fprintf(stderr, "%s\n", message.c_str());
    }
  }

  // The timeline and the key help as they should show now.
  std::string OverlayNow(Pacer::HostClock::time_point now) {
    std::string text;
    if (control_ == nullptr || !painter_.fits()) return text;
    if (showing_.Visible(now)) PaintTimelineRows(LayOutTimeline(control_->State()), columns_, rows_, text);
    if (help_shown_) PaintKeyHelp(KeyHelpLines("terminal"), columns_, rows_, text);
    return text;
  }

  // Paints what changed, when the terminal takes it and the paint interval
  // allows: the picture, then the timeline and the help over it. Where the
  // overlay was and is no more, the picture is drawn again.
  void PaintIfDue() {
    const bool busy = !output_.Flush();
    const auto now = Pacer::HostClock::now();
    std::string overlay = OverlayNow(now);
    const bool overlay_changed = overlay != shown_overlay_;
    if (busy || (!dirty_ && !overlay_changed) || now - last_paint_ < kMinPaintInterval) return;
    last_paint_ = now;
    dirty_ = false;
    out_.clear();
    if (painter_.fits()) {
      if (overlay_changed && !shown_overlay_.empty()) {
        // Rows the overlay covered: blanked, and drawn again by the painter.
        const RowSpan help = KeyHelpRows(KeyHelpLines("terminal"), rows_);
        EraseRows(help.first, help.last, out_);
        EraseRows(rows_ - kTimelineRows, rows_, out_);
        painter_.ForgetRows(help.first, help.last);
        painter_.ForgetRows(rows_ - kTimelineRows, rows_);
      }
      painter_.Paint(pixels_.data(), dac_.data(), out_);
      out_ += overlay;
      shown_overlay_ = std::move(overlay);
    } else if (notice_due_) {
      notice_due_ = false;
      PaintTooSmallNotice(columns_, out_);
    }
    output_.Send(out_);
  }

  // Polled each frame: cheaper than wiring SIGWINCH into a handler.
  bool CheckSize() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
      size.ws_col = 80;
      size.ws_row = 24;
    }
    if (size.ws_col == columns_ && size.ws_row == rows_) return false;
    columns_ = size.ws_col;
    rows_ = size.ws_row;
    painter_.Resize(columns_, rows_);
    return true;
  }

  std::unique_ptr<SoundOutput> audio_;
  TerminalOutput output_;
  Pacer pacer_;
  HalfBlockPainter painter_;
  TerminalKeys keys_;
  std::deque<Key> backlog_;  // keys read and not yet acted on
  session::Control* control_ = nullptr;
  TimelineShowing showing_;
  std::string shown_overlay_;
  std::string held_lines_;  // for standard error, once the terminal is given back
  bool help_shown_ = false;
  bool paused_ = false;
  bool stop_ = false;
  bool picture_taken_ = false;
  bool on_screen_ = false;
  bool dirty_ = false;
  bool notice_due_ = false;
  bool keys_on_ = false;
  int columns_ = 0;
  int rows_ = 0;
  termios saved_termios_{};
  bool termios_saved_ = false;
  Pacer::HostClock::time_point last_paint_{};
  std::string out_;
  std::array<std::uint8_t, platform::kPlaneBytes> pixels_{};
  std::array<std::uint8_t, platform::kDacBytes> dac_{};
};

}  // namespace

std::unique_ptr<Frontend> MakeTerminalFrontend(const FrontendSettings& options, std::string& error) {
  if (::isatty(STDOUT_FILENO) == 0) {
    error = "quorl: the terminal front end needs a terminal on standard output";
    return nullptr;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    error = "quorl: the terminal front end needs TERM to name the terminal, and it is not set";
    return nullptr;
  }
  if (std::strcmp(term, "dumb") == 0) {
    error = "quorl: the terminal front end cannot draw on a dumb terminal (TERM=dumb)";
    return nullptr;
  }
  return std::make_unique<TerminalFrontend>(options);
}

}  // namespace frontends
