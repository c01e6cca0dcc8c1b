#include "record/speaker_track.h"

#include <algorithm>

namespace frontends {

namespace {

// The samples in one step of the grid.
constexpr std::int64_t kGridSamples = kSampleGridTicks * kSampleRateHz / platform::kTicksPerSecond;
static_assert(kGridSamples * platform::kTicksPerSecond == kSampleGridTicks * kSampleRateHz);

// A lead-in begins after a silence long enough for a whole run's synthesis
// to have come to rest, as a new one is (the gate's ramp, the synthesis'
// delay and a step of the grid take less than 10 ms more).
static_assert((kSynthRestSeconds + 0.01) * platform::kTicksPerSecond < session::kLeadInSilenceTicks);

platform::Ticks FloorDiv(platform::Ticks a, platform::Ticks b) { return a / b - (a % b < 0 ? 1 : 0); }

}  // namespace

void SpeakerTrack::OnLeadIn(const session::LeadIn& lead_in) {
  if (anchor_) return;
  shift_ = lead_in.shift;
  repeated_ = lead_in.repeated;
  lead_in_.assign(lead_in.speaker.begin(), lead_in.speaker.end());
}

void SpeakerTrack::OnLeadOut(std::span<const platform::SpeakerChange> changes) {
  lead_out_.assign(changes.begin(), changes.end());
}

std::span<const platform::SpeakerChange> SpeakerTrack::Start(platform::Ticks nominal,
                                                              std::span<const platform::SpeakerChange> changes) {
  // The lead-in has told the state that the first frame repeats.
  changes = changes.subspan(std::min(repeated_, changes.size()));
  lead_in_.insert(lead_in_.end(), changes.begin(), changes.end());
  // A run from power-on has sample n at `nominal` + n / rate of its own
  // time; the timeline here is that time less `shift`. The track keeps that
  // run's samples from the first at or after `nominal` on.
  const platform::Ticks shift = shift_.value_or(0);
  const auto first_kept = static_cast<std::int64_t>(
      (static_cast<__int128>(shift) * kSampleRateHz + platform::kTicksPerSecond - 1) / platform::kTicksPerSecond);
  // The synthesis starts at rest on one of that run's samples that falls on
  // a whole tick, at or before the first kept and every change it hears.
  std::int64_t grid = first_kept / kGridSamples;
  if (!lead_in_.empty()) grid = std::min(grid, FloorDiv(lead_in_.front().time - nominal + shift, kSampleGridTicks));
  anchor_ = nominal + grid * kSampleGridTicks - shift;
  skipped_ = first_kept - grid * kGridSamples;
  synth_.Anchor(*anchor_);
  to_drop_ = kSynthDelaySamples + skipped_;
  return lead_in_;
}

platform::Ticks SpeakerTrack::origin() const {
  if (!anchor_) return 0;
  return *anchor_ + skipped_ * platform::kTicksPerSecond / kSampleRateHz;
}

void SpeakerTrack::Keep(std::vector<std::int16_t>& out) {
  const auto drop = std::min(to_drop_, static_cast<std::int64_t>(rendered_.size()));
  to_drop_ -= drop;
  out.insert(out.end(), rendered_.begin() + drop, rendered_.end());
  kept_ += static_cast<std::int64_t>(rendered_.size()) - drop;
  rendered_.clear();
}

void SpeakerTrack::OnFrame(platform::Ticks time, std::span<const platform::SpeakerChange> changes,
                           std::vector<std::int16_t>& out) {
  if (!anchor_) changes = Start(origin_kind_ == TrackOrigin::FirstFrame ? time : 0, changes);
  synth_.Render(changes, time, rendered_);
  if (!lead_in_.empty()) lead_in_ = {};
  Keep(out);
}

void SpeakerTrack::OnEnd(platform::Ticks time, std::span<const platform::SpeakerChange> changes,
                         std::vector<std::int16_t>& out) {
  // A run that never played a frame records nothing.
  if (!anchor_) {
    if (origin_kind_ == TrackOrigin::FirstFrame) return;
    changes = Start(0, changes);
  }
  synth_.Render(changes, time, rendered_);
  lead_in_ = {};
  // The delayed samples are drawn out with what came after the end: no
  // change, or the lead-out's.
  constexpr platform::Ticks kDelayTicks =
      (kSynthDelaySamples * platform::kTicksPerSecond + kSampleRateHz - 1) / kSampleRateHz;
  synth_.Render(lead_out_, time + kDelayTicks, rendered_);
  // Exactly the samples whose instants lie before the end.
  const platform::Ticks span = time - *anchor_;
  const auto total = static_cast<std::int64_t>(
                         (static_cast<__int128>(span) * kSampleRateHz + platform::kTicksPerSecond - 1) /
                         platform::kTicksPerSecond) -
                     skipped_;
  const auto wanted = static_cast<std::size_t>(std::max<std::int64_t>(total - kept_ + to_drop_, 0));
  if (rendered_.size() > wanted) rendered_.resize(wanted);
  Keep(out);
}

}  // namespace frontends
