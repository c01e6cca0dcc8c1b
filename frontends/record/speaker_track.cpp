#include "record/speaker_track.h"

#include <algorithm>

namespace frontends {

std::span<const platform::SpeakerChange> SpeakerTrack::Start(platform::Ticks origin,
                                                              std::span<const platform::SpeakerChange> changes) {
  origin_ = origin;
  synth_.Anchor(origin);
  // Changes from before the origin only set the state that sample 0 hears.
  std::optional<platform::SpeakerChange> carried;
  while (!changes.empty() && changes.front().time < origin) {
    carried = changes.front();
    changes = changes.subspan(1);
  }
  if (carried) {
    carried->time = origin;
    std::vector<std::int16_t> none;
    synth_.Render(std::span<const platform::SpeakerChange>(&*carried, 1), origin, none);
  }
  return changes;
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
  if (!origin_) changes = Start(origin_kind_ == TrackOrigin::FirstFrame ? time : 0, changes);
  synth_.Render(changes, time, rendered_);
  Keep(out);
}

void SpeakerTrack::OnEnd(platform::Ticks time, std::span<const platform::SpeakerChange> changes,
                         std::vector<std::int16_t>& out) {
  // A run that never played a frame records nothing.
  if (!origin_) {
    if (origin_kind_ == TrackOrigin::FirstFrame) return;
    changes = Start(0, changes);
  }
  synth_.Render(changes, time, rendered_);
  // No change can follow the end, so the delayed samples can be drawn out.
  constexpr platform::Ticks kDelayTicks =
      (kSynthDelaySamples * platform::kTicksPerSecond + kSampleRateHz - 1) / kSampleRateHz;
  synth_.Render({}, time + kDelayTicks, rendered_);
  // Exactly the samples whose instants lie before the end.
  const platform::Ticks span = time - *origin_;
  const auto total = static_cast<std::int64_t>(
      (static_cast<__int128>(span) * kSampleRateHz + platform::kTicksPerSecond - 1) / platform::kTicksPerSecond);
  const auto wanted = static_cast<std::size_t>(std::max<std::int64_t>(total - kept_ + to_drop_, 0));
  if (rendered_.size() > wanted) rendered_.resize(wanted);
  Keep(out);
}

}  // namespace frontends
