#pragma once
// Timer channel 2 and the speaker gate.
//
// Port 43h: the timer's command byte; B6h selects channel 2, low byte then
// high byte, mode 3 (square wave), binary counting. Port 42h: channel 2's
// reload value, low byte then high byte; 0 counts as 65,536. The input clock
// is 1,193,181 Hz, so the square wave runs at 1,193,181 / reload Hz.
// Port 61h (keyboard controller port B): bit 0 gates timer 2, bit 1 enables
// the speaker data; the speaker sounds only while both are set. The other
// bits keep whatever is written to them.

#include <cstdint>
#include <vector>

#include "platform/retrace.h"

namespace platform {

inline constexpr std::uint32_t kPitClockHz = 1'193'181;

// The speaker's state from `time` on: the wave's reload value and whether it
// sounds at all.
struct SpeakerChange {
  Ticks time = 0;
  std::uint32_t reload = 65536;
  bool sounding = false;
};

struct PitSpeaker {
  std::uint8_t port61 = 0x30;  // the bits a BIOS leaves set at boot
  std::uint32_t reload = 65536;
  bool expect_high_byte = false;
  std::uint8_t low_byte = 0;
  bool sounding = false;
  std::uint32_t sounding_reload = 65536;
  // Changes since the last frame was handed on.
  std::vector<SpeakerChange> changes;

  void WriteCommand(std::uint8_t value);
  void WriteChannel2(std::uint8_t value, Ticks now);
  void WritePort61(std::uint8_t value, Ticks now);
  std::uint8_t ReadPort61() const { return port61; }

 private:
  void Update(Ticks now);
};

}  // namespace platform
