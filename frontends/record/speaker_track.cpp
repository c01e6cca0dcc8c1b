#include "record/speaker_track.h"

namespace frontends {

std::span<const platform::SpeakerChange> SpeakerTrack::Start(platform::Ticks origin,
                                                              std::span<const platform::SpeakerChange> changes) {
  origin_ = origin;
  synth_.Anchor(origin);
  // Changes from before the origin only set the state that sample 0 hears.
  std::optional<platform::SpeakerChange> carried = state_while_skipping_;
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

bool SpeakerTrack::OnFrame(platform::Ticks time, bool skipping, std::span<const platform::SpeakerChange> changes,
                           std::vector<std::int16_t>& out) {
  if (!origin_) {
    if (skipping) {
      skipped_any_ = true;
      if (!changes.empty()) state_while_skipping_ = changes.back();
      return false;
    }
    changes = Start(skipped_any_ || !origin_at_zero_ ? time : 0, changes);
  }
  synth_.Render(changes, time, out);
  return true;
}

void SpeakerTrack::OnEnd(platform::Ticks time, std::span<const platform::SpeakerChange> changes,
                         std::vector<std::int16_t>& out) {
  // A run that never played a frame records nothing.
  if (!origin_) {
    if (skipped_any_ || !origin_at_zero_) return;
    changes = Start(0, changes);
  }
  synth_.Render(changes, time, out);
}

}  // namespace frontends
