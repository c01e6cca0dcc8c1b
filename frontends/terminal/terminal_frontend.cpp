#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>

#include "audio/sound_output.h"
#include "common/frontend.h"
#include "common/pacer.h"
#include "platform/dac.h"
#include "platform/display_memory.h"
#include "platform/retrace.h"
#include "terminal/half_blocks.h"
#include "terminal/terminal_output.h"

namespace frontends {

namespace {

// A terminal takes a full picture of 24-bit cells at about this rate at most.
constexpr auto kMinPaintInterval = std::chrono::milliseconds(28);
constexpr auto kFramePeriod = std::chrono::microseconds(platform::kFramePeriodTicks / platform::kTicksPerUs);

constexpr std::string_view kEnterScreen = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr std::string_view kLeaveScreen = "\x1b[0m\x1b[2J\x1b[?25h\x1b[?1049l";

class TerminalFrontend final : public Frontend {
 public:
  explicit TerminalFrontend(const FrontendSettings& options) : audio_(MakeSpeakerOutput(options.mute)) {}
  ~TerminalFrontend() override { Close(); }

  platform::Verdict OnFrame(const platform::Frame& frame) override {
    audio_->OnFrame(frame);
    if (frame.skipping) return platform::Verdict::GoOn();
    const auto lag = pacer_.WaitFor(frame.time);
    if (!on_screen_ || failed_ || frame.mode != platform::VideoMode::Graphics13h) return platform::Verdict::GoOn();
    const bool resized = CheckSize();
    const bool changed = resized || std::memcmp(pixels_.data(), frame.pixels, pixels_.size()) != 0 ||
                         std::memcmp(dac_.data(), frame.dac, dac_.size()) != 0;
    if (changed) {
      std::memcpy(pixels_.data(), frame.pixels, pixels_.size());
      std::memcpy(dac_.data(), frame.dac, dac_.size());
      dirty_ = true;
    }
    // Drop the picture rather than fall behind the clock.
    const auto now = Pacer::HostClock::now();
    if (!dirty_ || lag > kFramePeriod || now - last_paint_ < kMinPaintInterval) return platform::Verdict::GoOn();
    last_paint_ = now;
    dirty_ = false;
    out_.clear();
    if (painter_.fits()) {
      painter_.Paint(pixels_.data(), dac_.data(), out_);
    } else if (resized) {
      PaintTooSmallNotice(columns_, out_);
    }
    Write(out_);
    return platform::Verdict::GoOn();
  }

  void OnVideoMode(platform::VideoMode mode, platform::Ticks) override {
    if (mode == platform::VideoMode::Graphics13h) {
      EnterScreen();
    } else {
      LeaveScreen();
    }
  }

  void Close() override {
    LeaveScreen();
    audio_->Close();
  }

 private:
  void EnterScreen() {
    if (on_screen_) return;
    if (::isatty(STDIN_FILENO) != 0 && ::tcgetattr(STDIN_FILENO, &saved_termios_) == 0) {
      // Typed keys would scribble over the picture; Ctrl+C still signals.
      termios quiet = saved_termios_;
      quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
      termios_saved_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    }
    on_screen_ = true;
    columns_ = 0;
    rows_ = 0;
    Write(kEnterScreen);
  }

  void LeaveScreen() {
    if (!on_screen_) return;
    on_screen_ = false;
    WriteAll(STDOUT_FILENO, kLeaveScreen);
    if (termios_saved_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios_);
    termios_saved_ = false;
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

  void Write(std::string_view text) {
    if (!failed_ && !WriteAll(STDOUT_FILENO, text)) failed_ = true;
  }

  std::unique_ptr<SoundOutput> audio_;
  Pacer pacer_;
  HalfBlockPainter painter_;
  bool on_screen_ = false;
  bool failed_ = false;
  bool dirty_ = false;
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
  return std::make_unique<TerminalFrontend>(options);
}

}  // namespace frontends
