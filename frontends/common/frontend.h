#pragma once
// A front end: receives the emulated monitor's frames and the speaker's
// changes, and answers only whether to stop.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "driver/options.h"
#include "platform/sink.h"

namespace frontends {

class Frontend : public platform::FrameSink {
 public:
  // Gives back the terminal, the window and the audio device as they were
  // found. Called exactly once, on every exit path, before the program
  // prints its last lines.
  virtual void Close() {}
  // The driver has reached a dump point (pass from 1, the point's name).
  virtual void OnDumpPoint(std::uint32_t pass, std::string_view name) {
    (void)pass;
    (void)name;
  }
};

// Each returns nullptr and sets error (one line) when it cannot start.
std::unique_ptr<Frontend> MakeWindowFrontend(const driver::Options& options, std::string& error);
std::unique_ptr<Frontend> MakeTerminalFrontend(const driver::Options& options, std::string& error);

// The sinks that --wav and --record ask for (none when neither is given).
// Checks paths and extensions before the demo starts; nullptr and error on
// failure. `show_progress` adds the headless progress report.
std::unique_ptr<Frontend> MakeRecorders(const driver::Options& options, bool show_progress, std::string& error);

}  // namespace frontends
