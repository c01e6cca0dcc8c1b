#pragma once
// What the emulated monitor and speaker hand to a front end.
//
// At each rising edge of the vertical retrace the platform takes one frame:
// display memory and the DAC as they stand at that instant, with the speaker
// changes since the previous frame. A front end shows, records or ignores it
// and answers with a verdict: go on, stop, or an output of its failed. It
// never throws into the demo's code. The frame's pointers are valid during
// the call only.

#include <cstdint>
#include <span>
#include <string>

#include "platform/display_memory.h"
#include "platform/pit_speaker.h"
#include "platform/retrace.h"

namespace platform {

struct Frame {
  std::uint64_t index = 0;   // frame k is taken at k * kFramePeriodTicks
  Ticks time = 0;
  VideoMode mode = VideoMode::Text03h;
  const std::uint8_t* pixels = nullptr;    // 64,000 palette indices, row-major
  const std::uint8_t* dac = nullptr;       // kDacBytes: red, green, blue, 0..63
  const TextCell* text = nullptr;          // 80 x 25 cells
  std::span<const SpeakerChange> speaker;  // in time order, all <= time
};

// A sink's answer to a frame or to the end of the run.
struct Verdict {
  enum class Kind : std::uint8_t { GoOn, Stop, OutputFailed };
  Kind kind = Kind::GoOn;
  std::string message;  // OutputFailed: one line saying what could not be written

  static Verdict GoOn() { return {}; }
  static Verdict Stop() { return {Kind::Stop, {}}; }
  static Verdict OutputFailed(std::string line) { return {Kind::OutputFailed, std::move(line)}; }
  bool go_on() const { return kind == Kind::GoOn; }
  // The graver of two verdicts; two failures keep both lines.
  Verdict& Join(Verdict other) {
    if (kind == Kind::OutputFailed && other.kind == Kind::OutputFailed) {
      message += "\n" + other.message;
    } else if (other.kind > kind) {
      *this = std::move(other);
    }
    return *this;
  }
};

// Why the run ended, as every sink hears it once.
enum class EndReason : std::uint8_t {
  Completed,      // the demo ran to its exit (farewell, help, File not found)
  BrokenInto,     // Ctrl+C, a signal, Esc, the window closed
  RuntimeFault,   // a runtime error ended the demo, or the host failed it
  OutputFailure,  // a dump or recording could not be written
};

struct RunEnd {
  Ticks time = 0;                          // the emulated instant of the end
  std::span<const SpeakerChange> speaker;  // the changes after the last frame
  EndReason reason = EndReason::Completed;
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual Verdict OnFrame(const Frame& frame) = 0;
  // The video BIOS has just switched modes (the console's lines follow a
  // switch to text mode at once, before any frame).
  virtual void OnVideoMode(VideoMode mode, Ticks time) {
    (void)mode;
    (void)time;
  }
  // The run has ended: finish what is pending. OutputFailed when a file
  // could not be completed.
  virtual Verdict OnEnd(const RunEnd& end) {
    (void)end;
    return Verdict::GoOn();
  }
};

// Raised inside the core when a sink's verdict ends the run, so that the
// demo's code unwinds as it does for a break.
class SinkFailed : public std::exception {
 public:
  explicit SinkFailed(std::string line) : line_(std::move(line)) {}
  const char* what() const noexcept override { return line_.c_str(); }
  const std::string& line() const { return line_; }

 private:
  std::string line_;
};

}  // namespace platform
