#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/sound_output.h"
#include "common/frontend.h"
#include "common/pacer.h"
#include "platform/dac.h"
#include "platform/display_memory.h"
#include "platform/retrace.h"
#include "terminal/escape_key.h"
#include "terminal/half_blocks.h"
#include "terminal/job_control.h"
#include "terminal/terminal_output.h"

namespace frontends {

namespace {

// A terminal takes a full picture of 24-bit cells at about this rate at most.
constexpr auto kMinPaintInterval = std::chrono::milliseconds(28);
constexpr auto kFramePeriod = std::chrono::microseconds(platform::kFramePeriodTicks / platform::kTicksPerUs);
// How long the restore waits, once a break is asked for, for a terminal
// that takes nothing (its output paused with Ctrl+S) before resuming its
// output, and as long again after that.
constexpr auto kRestoreWait = std::chrono::milliseconds(200);

constexpr std::string_view kEnterScreen = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
// CAN first: it cancels an escape sequence that a dropped picture cut short.
constexpr std::string_view kLeaveScreen = "\x18\x1b[0m\x1b[2J\x1b[?25h\x1b[?1049l";

class TerminalFrontend final : public Frontend {
 public:
  explicit TerminalFrontend(const FrontendSettings& options)
      : audio_(MakeSpeakerOutput(options.mute)), output_(STDOUT_FILENO) {}
  ~TerminalFrontend() override { Close(); }

  platform::Verdict OnFrame(const platform::Frame& frame) override {
    if (on_screen_) FollowJobControl();
    audio_->OnFrame(frame);
    if (frame.skipping) return platform::Verdict::GoOn();
    const auto lag = pacer_.WaitFor(frame.time);
    if (!on_screen_ || output_.failed()) return platform::Verdict::GoOn();
    if (EscapePressed()) return platform::Verdict::Stop();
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
    }
    // Drop the picture rather than fall behind the clock, or queue behind a
    // terminal still busy with the last one.
    const bool busy = !output_.Flush();
    const auto now = Pacer::HostClock::now();
    if (busy || !dirty_ || lag > kFramePeriod || now - last_paint_ < kMinPaintInterval) {
      return platform::Verdict::GoOn();
    }
    last_paint_ = now;
    dirty_ = false;
    out_.clear();
    if (painter_.fits()) {
      painter_.Paint(pixels_.data(), dac_.data(), out_);
    } else if (notice_due_) {
      notice_due_ = false;
      PaintTooSmallNotice(columns_, out_);
    }
    output_.Send(out_);
    return platform::Verdict::GoOn();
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
    keys_ = ::isatty(STDIN_FILENO) != 0 && ::tcgetattr(STDIN_FILENO, &saved_termios_) == 0;
    termios_saved_ = keys_;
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
    keys_ = false;
    ReleaseStops();
    audio_->HoldNotice(false);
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
    audio_->Resume();
  }

  bool EscapePressed() {
    const auto now = EscapeKey::Clock::now();
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    while (keys_ && ::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0) {
      std::array<char, 64> keys{};
      const ssize_t got = ::read(STDIN_FILENO, keys.data(), keys.size());
      if (got <= 0) {
        keys_ = false;  // hung up
        break;
      }
      escape_.Feed(std::string_view(keys.data(), static_cast<std::size_t>(got)), now);
    }
    return escape_.Pressed(now);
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
  EscapeKey escape_;
  bool on_screen_ = false;
  bool dirty_ = false;
  bool notice_due_ = false;
  bool keys_ = false;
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
