/*
 * Programs the timer for a tone and opens the speaker gate; the jingle is built from runs of such
 * tones, paced by the vertical retrace.
 */
#include "toolkit/speaker.h"

#include "platform/pc.h"
#include "vga/dac_access.h"

namespace toolkit {

namespace {

// The wait comes first, so a tone sounds until the next step's retrace; i = 1 gives 1100 Hz.
void ToneStep(int i) {
  vga::WaitVerticalRetrace();
  PlayTone(static_cast<std::uint16_t>(1000 + 100 * i));
}

void Rise(int last) {
  for (int i = 1; i <= last; ++i) ToneStep(i);
}

void Fall(int first) {
  for (int i = first; i >= 1; --i) ToneStep(i);
}

void Waits(int count) {
  for (int i = 0; i < count; ++i) vga::WaitVerticalRetrace();
}

}  // namespace

void PlayTone(std::uint16_t frequency_hz) {
  // Only the low 16 bits of the quotient reach the timer; frequency 0 leaves
  // the speaker as it is.
  if (frequency_hz == 0) return;
  // 1100 Hz gives 1084 = 043Ch, sent as 3Ch, then 04h: the control byte B6h sets channel 2 to take
  // the low byte first.
  const auto divisor = static_cast<std::uint16_t>(platform::kPitClockHz / std::uint32_t{frequency_hz});
  platform::Out(0x43, 0xB6);
  platform::Out(0x42, static_cast<std::uint8_t>(divisor & 0xFF));
  platform::Out(0x42, static_cast<std::uint8_t>(divisor >> 8));
  // Port 61h is read back so that its other bits stay as they are.
  platform::Out(0x61, static_cast<std::uint8_t>(platform::In(0x61) | 0x03));
}

void SilenceSpeaker() { platform::Out(0x61, static_cast<std::uint8_t>(platform::In(0x61) & 0xFC)); }

void PlayTitleJingle() {
  Rise(15);
  Fall(15);
  Rise(20);
  SilenceSpeaker();
  Waits(50);
  Rise(18);
  SilenceSpeaker();
  Waits(15);
  Rise(15);
  Fall(15);
  SilenceSpeaker();
}

}  // namespace toolkit
