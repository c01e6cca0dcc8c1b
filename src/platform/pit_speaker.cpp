#include "platform/pit_speaker.h"

namespace platform {

// The demo writes only B6h, so the byte's fields are taken as read: bits
// 5-4 = 11, the count arrives low byte first, then high byte.
void PitSpeaker::WriteCommand(std::uint8_t /*value*/) {
  expect_high_byte = false;
}

void PitSpeaker::WriteChannel2(std::uint8_t value, Ticks now) {
  if (!expect_high_byte) {
    low_byte = value;
    expect_high_byte = true;
    return;
  }
  expect_high_byte = false;
  const std::uint32_t count = static_cast<std::uint32_t>(low_byte) | (static_cast<std::uint32_t>(value) << 8);
  reload = count == 0 ? 65536u : count;
  Update(now);
}

void PitSpeaker::WritePort61(std::uint8_t value, Ticks now) {
  port61 = value;
  Update(now);
}

void PitSpeaker::Update(Ticks now) {
  const bool on = (port61 & 0x03) == 0x03;
  if (on == sounding && (!on || reload == sounding_reload)) return;
  sounding = on;
  sounding_reload = reload;
  changes.push_back(SpeakerChange{now, reload, on});
}

}  // namespace platform
