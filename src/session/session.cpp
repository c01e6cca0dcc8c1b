/*
 * Plays one run of the demo and passes its frames, mode changes and speaker changes to the sinks,
 * on a timeline that stays continuous across seeks. Requests wait in pending_ until AfterFrame
 * takes them up between frames. A target ahead is reached by letting frames go by undelivered; any
 * other throws Rewind, and Play powers on again and runs up to it. Emulated times, such as
 * shown_time_ and begun_, differ from the sinks' times by offset_, so the two must not be mixed.
 * End takes the outcome of Play, closes the sinks and then prints their reports.
 */
#include "session/session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "driver/option_table.h"
#include "host/dumps.h"
#include "driver/pass.h"
#include "platform/break_flag.h"
#include "platform/pc.h"

namespace session {

namespace {

using platform::Ticks;

// Thrown from inside the run to leave the demo's code: a seek behind the
// frame on show, and the end that --until asks for. Neither is a
// std::exception, so nothing on the way out takes them for a failure.
struct Rewind {};
struct UntilReached {};

// Back by more than this within a part goes to its start; less, to the
// part before, as video players do with chapters.
constexpr Ticks kMarkGrace = platform::kTicksPerSecond;

void ErrorLine(const std::string& line) { std::fprintf(stderr, "%s\n", driver::Printable(line).c_str()); }

// The cast drops the fraction toward zero, and a negative count stays negative, which SeekBy needs
// to go back.
Ticks SecondsToTicks(double seconds) {
  return static_cast<Ticks>(seconds * static_cast<double>(platform::kTicksPerSecond));
}

}  // namespace

// The emulated PC's one sink: everything it takes goes through the session.
class Session::Tap final : public platform::FrameSink {
 public:
  explicit Tap(Session& session) : session_(session) {}
  platform::Verdict OnFrame(const platform::Frame& frame) override { return session_.OnFrame(frame); }
  void OnVideoMode(platform::VideoMode mode, Ticks time) override { session_.OnVideoMode(mode, time); }
  platform::Verdict OnEnd(const platform::RunEnd& end) override { return session_.OnEnd(end); }

 private:
  Session& session_;
};

// The tap keeps a reference to this session and the PC's configuration a pointer to the tap, so
// the session must stay at one address. A configured seek becomes the first target, so the run
// opens with a run-up.
Session::Session(SessionConfig config) : config_(std::move(config)), tap_(std::make_unique<Tap>(*this)) {
  config_.pc.sink = tap_.get();
  if (config_.seek) target_ = config_.seek;
}

Session::~Session() = default;

// The frame points into the emulated PC's own buffers and copies no pixels, so its contents change
// as the emulation goes on. Its index and speaker changes keep their defaults.
platform::Frame Session::Screen() {
  const platform::Pc& p = platform::g_pc;
  platform::Frame frame;
  frame.time = p.clock.now;
  frame.mode = p.display.mode;
  frame.pixels = p.display.plane.data();
  frame.dac = p.dac.registers.data();
  frame.text = p.display.text.data();
  return frame;
}

// Sinks are called in the order they were added, and End matches failure lines to them by
// position, so the list must not change between OnEnd and End.
void Session::Add(std::unique_ptr<Sink> sink) {
  if (!sink) return;
  sink->Attach(*this);
  sinks_.push_back(std::move(sink));
}

driver::RunOutcome Session::Play() {
  // A reference to the member, not a local copy: FinishUnseen later changes the pass count in it,
  // and SeekMark reads that.
  driver::DriverSettings& settings = settings_;
  settings = config_.driver;
  settings.on_dump_point = [this](std::uint32_t pass, std::string_view name) { return OnDumpPoint(pass, name); };
  const auto on_step = config_.driver.on_step;
  // The caller's hook runs first because OnStep may throw UntilReached, which would otherwise skip
  // it.
  settings.on_step = [this, on_step](std::uint32_t pass, std::size_t step) {
    if (on_step) on_step(pass, step);
    OnStep(pass, step);
  };
  for (;;) {
    driver::PowerOn(config_.pc);
    pass_ = 1;
    step_ = 0;
    try {
      return driver::PlayToTheEnd(settings);
    } catch (const Rewind&) {
      // The same run again: the DOS clock reads what it read the first time.
      if (platform::g_pc.dos.fixed_clock) config_.pc.fixed_clock = platform::g_pc.dos.fixed_clock;
      // The speaker is silent again after power-on. heard_state_ is kept, since it tells what the
      // sinks last heard, and the two are compared at the cut.
      speaker_state_ = platform::SpeakerChange{};
      continue;
    } catch (const UntilReached&) {
      return {platform::EndReason::Completed, 0, {}, false, {}};
    }
  }
}

platform::Verdict Session::OnDumpPoint(std::uint32_t pass, std::string_view name) {
  if (!config_.driver.on_dump_point || ending_at_) return platform::Verdict::GoOn();
  // A rewound run passes the same points again; the set lets each pair of pass and name through
  // once. Points met in a run-up count too, as target_ is not tested here.
  if (!dumped_.emplace(pass, std::string(name)).second) return platform::Verdict::GoOn();
  return config_.driver.on_dump_point(pass, name);
}

void Session::OnStep(std::uint32_t pass, std::size_t step) {
  if (ending_at_) return;
  pass_ = pass;
  step_ = step;
  // Passes count from 1 and rows from 0. Start times are recorded in a run-up as well and survive
  // a rewind, so MarkTime can use times seen beyond the frame on show.
  if (begun_.size() < pass) begun_.resize(pass, std::vector<std::optional<Ticks>>(driver::PassSteps().size()));
  begun_[pass - 1][step] = platform::g_pc.clock.now;
  if (target_ && target_->kind == driver::Target::Kind::Mark && target_->pass == pass && target_->step == step) {
    target_reached_ = true;
  }
  if (!target_ && !finishing_ && config_.until && config_.until->kind == driver::Target::Kind::Mark &&
      config_.until->pass == pass && config_.until->step == step) {
    throw UntilReached{};
  }
  if (!target_ && !finishing_) {
    for (auto& sink : sinks_) sink->OnStep(pass, step);
  }
}

void Session::OnVideoMode(platform::VideoMode mode, Ticks time) {
  // mode_ follows the emulated PC even in a run-up, while mode_told_ holds what the sinks know.
  // OnFrame compares them when the run-up ends.
  mode_ = mode;
  if (target_ || finishing_ || ending_at_) return;
  mode_told_ = mode;
  for (auto& sink : sinks_) sink->OnVideoMode(mode, time - offset_);
}

// Needs a target. A mark counts as reached at the first frame after its step began, an instant at
// the first frame at or after it.
bool Session::Reached(const platform::Frame& frame) const {
  if (target_->kind == driver::Target::Kind::Mark) return target_reached_;
  return frame.time >= target_->instant;
}

// Doesn't return. The clock goes back to the given time and the speaker changes gathered since are
// dropped, so that what ran on past the end leaves no trace in the PC's state.
void Session::EndAt(Ticks time) {
  platform::g_pc.clock.now = time;
  platform::g_pc.speaker.changes.clear();
  throw UntilReached{};
}

platform::Verdict Session::OnFrame(const platform::Frame& frame) {
  if (ending_at_) {
    // This is the extra frame after the --until instant. Its speaker changes become the lead-out,
    // and the frame itself goes to no sink.
    lead_out_.assign(frame.speaker.begin(), frame.speaker.end());
    lead_out_taken_ = true;
    EndAt(*ending_at_);
  }
  if (finishing_ || (target_ && !Reached(frame))) {
    // The speaker is followed through the run-up so that the cut can restore its state. The
    // changes themselves are kept just while no frame has been played, as a lead-in has to come
    // before the first one.
    if (!frame.speaker.empty()) speaker_state_ = frame.speaker.back();
    if (!any_frame_played_) KeepLeadIn(frame.speaker);
    return platform::Verdict::GoOn();
  }
  if (target_) {
    // The first frame played after the run-up: the sinks' timeline goes on
    // from the last frame they heard, or starts as a run from power-on does.
    target_.reset();
    target_reached_ = false;
    const platform::Ticks follows = any_frame_played_ ? last_played_time_ : 0;
    const std::uint64_t index = any_frame_played_ ? last_played_index_ + 1 : 1;
    // With the last played frame at 10 periods and this one at 50, offset_ becomes 39 periods and
    // Deliver gives the frame time 11. Where nothing was played yet, follows is 0 and the frame
    // lands at one period with index 1.
    offset_ = frame.time - follows - platform::kFramePeriodTicks;
    index_offset_ = static_cast<std::int64_t>(frame.index) - static_cast<std::int64_t>(index);
    cut_ = true;
    if (mode_told_ != mode_) {
      mode_told_ = mode_;
      for (auto& sink : sinks_) sink->OnVideoMode(mode_, follows);
    }
    if (any_frame_played_) {
      for (auto& sink : sinks_) sink->OnCut();
    } else {
      HandOnLeadIn(frame.time - platform::kFramePeriodTicks);
    }
    // Steps begun in the run-up were kept from the sinks, so they are told here which one the
    // coming frame belongs to.
    for (auto& sink : sinks_) sink->OnStep(pass_, step_);
  }
  const platform::Verdict verdict = Deliver(frame);
  if (!verdict.go_on()) return verdict;
  return AfterFrame(frame);
}

// Two silent states are equal whatever their reload values; the reload counts only while both
// sound.
bool Session::HeardStateDiffers() const {
  return speaker_state_.sounding != heard_state_.sounding ||
         (speaker_state_.sounding && speaker_state_.reload != heard_state_.reload);
}

// Drops the whole lead-in once its last change left the speaker silent for kLeadInSilenceTicks or
// longer. A lead-in that ends sounding is kept however old it is.
void Session::ForgetLeadInSilentBefore(Ticks time) {
  if (!lead_in_.empty() && !lead_in_.back().sounding && time - lead_in_.back().time >= kLeadInSilenceTicks) {
    lead_in_.clear();
  }
}

void Session::KeepLeadIn(std::span<const platform::SpeakerChange> changes) {
  for (const platform::SpeakerChange& change : changes) {
    ForgetLeadInSilentBefore(change.time);
    lead_in_.push_back(change);
  }
}

void Session::HandOnLeadIn(Ticks cut) {
  ForgetLeadInSilentBefore(cut);
  // Here offset_ equals the cut, since no frame was played before, so a change 2 ticks ahead of
  // the cut gets time -2.
  for (platform::SpeakerChange& change : lead_in_) change.time -= offset_;
  // The last value is 1 exactly when Deliver will put a restored speaker state in front of the
  // frame's own changes.
  const LeadIn lead_in{offset_, lead_in_, HeardStateDiffers() ? 1u : 0u};
  for (auto& sink : sinks_) sink->OnLeadIn(lead_in);
  lead_in_ = {};
}

platform::Verdict Session::Deliver(const platform::Frame& frame) {
  platform::Frame played = frame;
  played.time = frame.time - offset_;
  played.index = static_cast<std::uint64_t>(static_cast<std::int64_t>(frame.index) - index_offset_);
  if (cut_ || offset_ != 0) {
    changes_.clear();
    if (cut_) {
      // The speaker sounds on from the cut as it stood at the instant the
      // run-up ended.
      cut_ = false;
      if (HeardStateDiffers()) {
        platform::SpeakerChange state = speaker_state_;
        // One period before the frame, which is where its interval starts, so the restored state
        // comes ahead of the changes copied below.
        state.time = played.time - platform::kFramePeriodTicks;
        changes_.push_back(state);
      }
    }
    for (platform::SpeakerChange change : frame.speaker) {
      change.time -= offset_;
      changes_.push_back(change);
    }
    // The frame refers to changes_, a member that the next shifted delivery clears, so the member
    // must outlive the sinks' calls below.
    played.speaker = changes_;
  }
  // Must follow the comparison above: updated earlier, it would put the state from the end of this
  // frame at its start.
  if (!frame.speaker.empty()) speaker_state_ = frame.speaker.back();
  if (!played.speaker.empty()) heard_state_ = played.speaker.back();
  shown_time_ = frame.time;
  any_frame_played_ = true;
  last_played_time_ = played.time;
  last_played_index_ = played.index;
  platform::Verdict verdict;
  // Every sink gets the frame, even after one has reported a failure; the verdicts are joined.
  for (auto& sink : sinks_) verdict.Join(sink->OnFrame(played));
  return verdict;
}

platform::Verdict Session::AfterFrame(const platform::Frame& frame) {
  if (config_.until && config_.until->kind == driver::Target::Kind::Instant && frame.time >= config_.until->instant) {
    // The run ends at this frame, as a break ends at one: nothing that
    // crossed it is heard. While the speaker sounds, it first runs on
    // unseen to the next frame, for the lead-out.
    if (!speaker_state_.sounding && frame.speaker.empty()) EndAt(frame.time);
    // From here on no step, mode change or dump is passed on, and the next OnFrame or OnEnd
    // collects the lead-out.
    ending_at_ = frame.time;
    return platform::Verdict::GoOn();
  }
  if (pause_after_next_) {
    pause_after_next_ = false;
    paused_ = true;
    for (auto& sink : sinks_) sink->OnPause(true);
  }
  // A break (Ctrl+C, SIGTERM) ends a paused run as it ends a playing one.
  while (paused_ && !pending_ && !stop_ && !finishing_ && !platform::BreakPending()) {
    bool waited = false;
    // The call stands left of the || so that each sink is served on every round, even when an
    // earlier one has already waited.
    for (auto& sink : sinks_) waited = sink->WhilePaused() || waited;
    if (!waited) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (stop_) return platform::Verdict::Stop();
  if (finishing_) return platform::Verdict::GoOn();
  if (!pending_) return platform::Verdict::GoOn();
  const driver::Target target = *std::exchange(pending_, std::nullopt);
  // paused_ is left as it is: run-up frames don't get this far, so a paused run delivers the
  // target frame and then waits here again.
  target_ = target;
  target_reached_ = false;
  if (IsAhead(target)) return platform::Verdict::GoOn();
  platform::g_pc.speaker.changes.clear();
  throw Rewind{};
}

platform::Verdict Session::OnEnd(const platform::RunEnd& end) {
  platform::RunEnd heard = end;
  heard.time = end.time - offset_;
  std::vector<platform::SpeakerChange> changes;
  for (platform::SpeakerChange change : end.speaker) {
    change.time -= offset_;
    changes.push_back(change);
  }
  heard.speaker = changes;
  // A run that ends in its run-up (the farewell after an unseen finish)
  // ends where the sinks' timeline stands.
  if (finishing_ || target_) {
    heard.time = last_played_time_;
    heard.speaker = {};
  }
  if (ending_at_) {
    // --until ended the run at ending_at_; where the demo itself ended
    // before the next frame, what it did since is the lead-out.
    if (!lead_out_taken_) lead_out_.assign(end.speaker.begin(), end.speaker.end());
    heard.time = last_played_time_;
    heard.speaker = {};
  }
  if (!lead_out_.empty()) {
    for (platform::SpeakerChange& change : lead_out_) change.time -= offset_;
    for (auto& sink : sinks_) sink->OnLeadOut(lead_out_);
  }
  // Each sink's failure is said with its report, at the end of the run.
  platform::Verdict verdict;
  failed_lines_.assign(sinks_.size(), {});
  for (std::size_t i = 0; i < sinks_.size(); ++i) {
    platform::Verdict one = sinks_[i]->OnEnd(heard);
    // The message is copied before Join, which may take the verdict's contents.
    if (one.kind == platform::Verdict::Kind::OutputFailed) failed_lines_[i] = one.message;
    verdict.Join(std::move(one));
  }
  return verdict;
}

// The step or instant on show is not ahead, so seeking to it replays the run from power-on.
bool Session::IsAhead(const driver::Target& target) const {
  if (target.kind == driver::Target::Kind::Instant) return target.instant > shown_time_;
  if (target.pass != pass_) return target.pass > pass_;
  return target.step > step_;
}

void Session::Request(driver::Target target) { pending_ = target; }

void Session::SetPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  pause_after_next_ = false;
  for (auto& sink : sinks_) sink->OnPause(paused);
}

void Session::Step(int frames) {
  if (frames == 0) return;
  if (frames > 0) {
    // A forward step on a playing run just pauses it, whatever the count.
    if (!paused_) {
      SetPaused(true);
      return;
    }
    // Play on for one frame, then pause again.
    paused_ = false;
    pause_after_next_ = true;
    if (frames > 1) SeekTo(shown_time_ + (frames - 1) * platform::kFramePeriodTicks);
    return;
  }
  if (!paused_) SetPaused(true);
  SeekTo(shown_time_ + frames * platform::kFramePeriodTicks);
}

void Session::SeekTo(Ticks instant) {
  // The upper bound is one frame before the end, but at least 0, because std::clamp needs bounds
  // in order even for a very short run.
  instant = std::clamp<Ticks>(instant, 0, std::max<Ticks>(Length() - platform::kFramePeriodTicks, 0));
  Request({driver::Target::Kind::Instant, instant, 1, 0});
}

void Session::SeekBy(double seconds) { SeekTo(shown_time_ + SecondsToTicks(seconds)); }

void Session::SeekMark(int direction) {
  const PlayState state = State();
  const Mark* chosen = nullptr;
  if (direction > 0) {
    for (const Mark& mark : state.marks) {
      if (mark.pass > pass_ || (mark.pass == pass_ && mark.step > step_)) {
        chosen = &mark;
        break;
      }
    }
    if (chosen == nullptr) {
      // Past the last mark: on to the next pass where there is one.
      if (!config_.loop || (settings_.passes && pass_ >= *settings_.passes)) return;
      Request({driver::Target::Kind::Mark, 0, pass_ + 1, 0});
      return;
    }
  } else {
    for (const Mark& mark : state.marks) {
      // With marks at 0, 10 and 20 seconds, a frame at 25 goes back to 20, but one at 20.5 goes to
      // 10, since 20 + 1 is not below 20.5.
      if (mark.time + kMarkGrace >= shown_time_) break;
      chosen = &mark;
    }
    if (chosen == nullptr) {
      SeekTo(0);
      return;
    }
  }
  Request({driver::Target::Kind::Mark, 0, chosen->pass, chosen->step});
}

// Step 0 of the current pass is never ahead, so this rewinds.
void Session::SeekPassStart() { Request({driver::Target::Kind::Mark, 0, pass_, 0}); }

void Session::FinishUnseen() {
  finishing_ = true;
  paused_ = false;
  settings_.passes = pass_;
}

void Session::Stop() { stop_ = true; }

Ticks Session::MarkTime(std::uint32_t pass, std::size_t step) const {
  // From the latest step this session has seen begin at or before it, on by
  // the pass table's lengths.
  const auto steps = driver::PassSteps().size();
  Ticks time = 0;
  std::uint32_t at_pass = 1;
  std::size_t at_step = 0;
  for (std::uint32_t p = std::min<std::uint32_t>(pass, static_cast<std::uint32_t>(begun_.size())); p >= 1; --p) {
    bool found = false;
    // The test lowers s before the body uses it, so the search starts at the asked step itself in
    // its own pass and at the last step in earlier ones.
    for (std::size_t s = (p == pass ? step + 1 : steps); s-- > 0;) {
      if (begun_[p - 1][s]) {
        time = *begun_[p - 1][s];
        at_pass = p;
        at_step = s;
        found = true;
        break;
      }
    }
    if (found) break;
  }
  while (at_pass < pass || (at_pass == pass && at_step < step)) {
    // If step 1 of three was seen at 10 seconds, step 0 of the next pass is put at 10 plus the
    // lengths of steps 1 and 2.
    time += SecondsToTicks(driver::StepSeconds(at_step, config_.preset));
    if (++at_step == steps) {
      at_step = 0;
      ++at_pass;
    }
  }
  return time;
}

std::uint32_t Session::PassCount() const {
  if (!config_.loop) return 1;
  return config_.driver.passes.value_or(1);
}

Ticks Session::Length() const {
  if (config_.until && config_.until->kind == driver::Target::Kind::Instant) return config_.until->instant;
  if (config_.until) return MarkTime(config_.until->pass, config_.until->step);
  const std::uint32_t passes = config_.loop && !config_.driver.passes ? pass_ : PassCount();
  // The start of the pass after the last is the end of the run: three passes give MarkTime(4, 0).
  // An endless run is measured to the end of the pass on show.
  return MarkTime(passes + 1, 0);
}

PlayState Session::State() const {
  PlayState state;
  state.now = shown_time_;
  state.length = Length();
  state.pass = pass_;
  state.scene = driver::MarkOfStep(step_);
  state.paused = paused_;
  state.endless = config_.loop && !config_.driver.passes;
  const std::uint32_t passes = state.endless ? pass_ : PassCount();
  const auto steps = driver::PassSteps();
  for (std::uint32_t pass = 1; pass <= passes; ++pass) {
    for (std::size_t step = 0; step < steps.size(); ++step) {
      if (steps[step].mark.empty()) continue;
      const Ticks time = MarkTime(pass, step);
      // Later passes lose marks at or past the end, as with --until; those of the first pass are
      // all listed.
      if (time >= state.length && pass > 1) continue;
      state.marks.push_back({steps[step].mark, pass, step, time});
    }
  }
  return state;
}

int Session::End(driver::RunOutcome ending, const std::string& hint) {
  platform::Verdict finished;
  bool ending_failed = false;  // the end itself, not a sink's file
  try {
    // Comes before the sinks are closed and before anything is printed, and its exceptions are
    // caught so that both still happen.
    finished = platform::EndRun(ending.reason);
  } catch (const std::exception& failure) {
    finished = platform::Verdict::OutputFailed(std::string("quorl: ") + failure.what());
    ending_failed = true;
  }
  for (auto& sink : sinks_) sink->Close();
  if (!ending.line.empty()) {
    bool to_stderr = !ending.on_console;
    if (!to_stderr) {
      try {
        platform::g_pc.console.WriteLine(platform::g_pc.display, ending.line);
      } catch (const platform::RuntimeFault&) {
        to_stderr = true;
      } catch (const platform::BreakRequested&) {
        to_stderr = false;  // a break cut the report short
      }
    }
    if (to_stderr) ErrorLine(ending.line);
  }
  if (!hint.empty()) ErrorLine(hint);
  // Sink by sink, why its file failed, then what the file holds.
  const auto lines = [](const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = std::min(text.find('\n', at), text.size());
      if (end > at) ErrorLine(text.substr(at, end - at));
      at = end + 1;
    }
  };
  // If OnEnd was not reached, this supplies an empty entry for each sink.
  failed_lines_.resize(sinks_.size());
  for (std::size_t i = 0; i < sinks_.size(); ++i) {
    lines(failed_lines_[i]);
    for (const std::string& line : sinks_[i]->TakeReport().lines) ErrorLine(line);
  }
  if (finished.kind == platform::Verdict::Kind::OutputFailed) {
    // Sink failures were printed above from failed_lines_; a failure of the end itself is in none
    // of them.
    if (ending_failed) lines(finished.message);
    // A run that ended for another reason keeps its own exit code.
    if (ending.reason == platform::EndReason::Completed) ending.exit_code = driver::kExitOutputFailure;
  }
  return ending.exit_code;
}

}  // namespace session
