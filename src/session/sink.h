#pragma once
// A sink of a session: a front end or a recorder. It hears every frame that
// is played, in one timeline that a seek cuts but never runs backwards: the
// session hands on no frame of the run-up to a seek's instant, and the first
// frame after it carries the speaker's state there as its first change. A
// pause is no time on the timeline.
//
// A run that starts at a seek's instant is heard as one that starts at
// power-on: its timeline is the run's own, moved back by whole frames.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/sink.h"
#include "session/control.h"

namespace session {

// The speaker before the first frame of a run that starts at a seek's
// instant, for a sink that sounds from that frame on exactly as a run played
// from power-on sounds at the same instants.
struct LeadIn {
  // The run's own instant at the timeline's instant 0.
  platform::Ticks shift = 0;
  // The speaker's changes before the timeline's instant 0, on the timeline,
  // since power-on or since the speaker was last silent for
  // kLeadInSilenceTicks; none when it has been silent that long since.
  std::span<const platform::SpeakerChange> speaker;
  // How many changes at the head of the first frame's (none or one) only
  // repeat the state at instant 0 that `speaker` ends in.
  std::size_t repeated = 0;
};

inline constexpr platform::Ticks kLeadInSilenceTicks = platform::kTicksPerSecond;

// What a recorder says of its file at the end of the run.
struct Report {
  enum class Kind : std::uint8_t { None, Written, CutShort, NotWritten };
  Kind kind = Kind::None;
  std::vector<std::string> lines;  // each printed on its own line, in order
};

class Sink : public platform::FrameSink {
 public:
  // Gives back the terminal, the window and the audio device as they were
  // found. Called exactly once, on every exit path, before the session
  // prints its last lines.
  virtual void Close() {}
  // A step of the pass begins (pass from 1, an index into
  // driver::PassSteps()).
  virtual void OnStep(std::uint32_t pass, std::size_t step) {
    (void)pass;
    (void)step;
  }
  // The run's control, for a sink that takes a viewer's requests; given
  // once, before the run.
  virtual void Attach(Control& control) { (void)control; }
  // The run has paused on the frame last handed on, or goes on from it.
  virtual void OnPause(bool paused) { (void)paused; }
  // Called again and again while the run is paused: a sink that takes
  // input waits for it, up to a tenth of a second, and answers true.
  virtual bool WhilePaused() { return false; }
  // A seek has cut the timeline: the next frame follows the last one
  // handed on, but shows another instant of the run.
  virtual void OnCut() {}
  // Heard once, before the first frame, by a run that starts at a seek's
  // instant. Its first frame still carries the speaker's state at instant 0
  // as its first change when the speaker sounds then.
  virtual void OnLeadIn(const LeadIn& lead_in) { (void)lead_in; }
  // Heard just before the end of a run that --until ended while the
  // speaker sounded: the changes of the frame after the end (which the run
  // took unseen), on the timeline, for a sink whose last samples sound as a
  // run that plays on sounds there.
  virtual void OnLeadOut(std::span<const platform::SpeakerChange> changes) { (void)changes; }
  // Said once the run has ended and every sink is closed.
  virtual Report TakeReport() { return {}; }
};

}  // namespace session
