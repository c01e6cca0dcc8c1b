#pragma once
// An X server of its own (Xvfb) for a window front end, on a display number
// that the server picks free; stopped with the object.

#include <memory>
#include <optional>
#include <string>

#include "support/child_process.h"

namespace testing_support {

class VirtualDisplay {
 public:
  static constexpr int kWidth = 1280;
  static constexpr int kHeight = 1024;

  // A screen of `width` x `height` pixels.
  explicit VirtualDisplay(int width = kWidth, int height = kHeight);
  // ":N", or empty when there is no server.
  const std::string& display() const { return display_; }
  // The DISPLAY=:N entry for a child's environment.
  std::string Environment() const { return "DISPLAY=" + display_; }
  // Why there is no server ("Xvfb is not installed"), or empty.
  const std::string& why_not() const { return why_not_; }
  // Signals the server: SIGSTOP leaves it holding connections unanswered,
  // SIGKILL takes it away under its clients.
  void Signal(int signal_number) const;
  // Whether the pointer's current cursor has a pixel that shows; empty when
  // the server or the X libraries cannot be asked.
  std::optional<bool> PointerVisible() const;

 private:
  std::string display_;
  std::string why_not_;
  std::unique_ptr<ChildProcess> server_;
};

}  // namespace testing_support
