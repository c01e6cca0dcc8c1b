#pragma once
// One run of the demo, from power-on to its exit code, and its control.
//
// The session powers the emulated PC on, runs the driver and hands every
// played frame to its sinks (front ends and recorders, in the order added).
// A seek forward runs ahead unseen from where the run stands; a seek back
// powers the PC on again and runs ahead from the start, with the DOS clock
// as the first run read it, so that it reaches exactly the state that
// playing reaches. The run-up hands no frame on; the sinks hear one
// timeline, cut where a seek lands (see session/sink.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "driver/timeline.h"
#include "session/control.h"
#include "session/sink.h"

namespace session {

struct SessionConfig {
  platform::PcConfig pc;  // its sink is the session's own
  // The driver's settings; on_dump_point and on_step are heard through the
  // session, which takes each dump point once per run.
  driver::DriverSettings driver;
  std::optional<driver::Target> seek;   // play from here
  std::optional<driver::Target> until;  // end here, as a completed run ends
  bool loop = false;                    // the demo's -L
  std::string preset = "p60";           // for the pass table's lengths
};

class Session final : public Control {
 public:
  explicit Session(SessionConfig config);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The screen as it stands, in a frame's form (for a still, or the text
  // screen after the run).
  static platform::Frame Screen();

  // Sinks hear frames in the order they are added; null is ignored.
  void Add(std::unique_ptr<Sink> sink);
  bool has_sinks() const { return !sinks_.empty(); }

  // Plays the run to its end, whatever ends it.
  driver::RunOutcome Play();
  // The one end of a run: every sink hears how it ended and closes, then
  // the outcome's line, `hint`, and each sink's report are printed on
  // standard error (the outcome's line on the console where it belongs).
  // Gives the exit code.
  int End(driver::RunOutcome outcome, const std::string& hint);

  void SetPaused(bool paused) override;
  void Step(int frames) override;
  void SeekTo(platform::Ticks instant) override;
  void SeekBy(double seconds) override;
  void SeekMark(int direction) override;
  void SeekPassStart() override;
  void FinishUnseen() override;
  void Stop() override;
  PlayState State() const override;

 private:
  class Tap;
  friend class Tap;

  platform::Verdict OnFrame(const platform::Frame& frame);
  void OnVideoMode(platform::VideoMode mode, platform::Ticks time);
  platform::Verdict OnEnd(const platform::RunEnd& end);
  void OnStep(std::uint32_t pass, std::size_t step);
  platform::Verdict OnDumpPoint(std::uint32_t pass, std::string_view name);

  // The run-up's speaker changes, kept until the first frame is played.
  void KeepLeadIn(std::span<const platform::SpeakerChange> changes);
  void HandOnLeadIn(platform::Ticks cut);
  // A speaker silent since long before `time` needs none of what came before.
  void ForgetLeadInSilentBefore(platform::Ticks time);
  // Ends the run at `time`, as --until does.
  [[noreturn]] void EndAt(platform::Ticks time);
  // Whether the speaker stands otherwise than the sinks last heard it.
  bool HeardStateDiffers() const;
  platform::Verdict Deliver(const platform::Frame& frame);
  platform::Verdict AfterFrame(const platform::Frame& frame);
  void Request(driver::Target target);
  bool Reached(const platform::Frame& frame) const;
  bool IsAhead(const driver::Target& target) const;
  platform::Ticks MarkTime(std::uint32_t pass, std::size_t step) const;
  platform::Ticks Length() const;
  std::uint32_t PassCount() const;

  SessionConfig config_;
  // What the driver reads as it runs: an unseen finish ends the loop.
  driver::DriverSettings settings_;
  std::unique_ptr<Tap> tap_;
  std::vector<std::unique_ptr<Sink>> sinks_;

  // Where the run stands: the frame last played, the pass and step.
  platform::Ticks shown_time_ = 0;
  std::uint32_t pass_ = 1;
  std::size_t step_ = 0;
  // When each step of each pass began, as this session's runs reached it.
  std::vector<std::vector<std::optional<platform::Ticks>>> begun_;

  // The run-up to a target: no frame is handed on until it is reached.
  std::optional<driver::Target> target_;
  bool target_reached_ = false;
  bool finishing_ = false;        // the rest goes by unseen
  std::optional<driver::Target> pending_;  // asked for during the frame on show
  bool paused_ = false;
  bool pause_after_next_ = false;
  bool stop_ = false;

  // The timeline the sinks hear: emulated instants less offset_, frame
  // numbers less index_offset_; a cut moves both.
  bool any_frame_played_ = false;
  bool cut_ = false;
  platform::Ticks offset_ = 0;
  std::int64_t index_offset_ = 0;
  platform::Ticks last_played_time_ = 0;   // on the sinks' timeline
  std::uint64_t last_played_index_ = 0;
  platform::SpeakerChange speaker_state_{};  // as of the last frame taken
  platform::SpeakerChange heard_state_{};    // as the sinks last heard it
  std::vector<platform::SpeakerChange> changes_;
  std::vector<platform::SpeakerChange> lead_in_;  // at the run's own instants
  // Where --until ended the run, while it runs on for the lead-out.
  std::optional<platform::Ticks> ending_at_;
  std::vector<platform::SpeakerChange> lead_out_;
  bool lead_out_taken_ = false;  // from the frame after the end
  std::optional<platform::VideoMode> mode_told_;
  platform::VideoMode mode_ = platform::VideoMode::Text03h;

  std::set<std::pair<std::uint32_t, std::string>> dumped_;
  // What each sink said of a failed file as the run ended.
  std::vector<std::string> failed_lines_;
};

}  // namespace session
