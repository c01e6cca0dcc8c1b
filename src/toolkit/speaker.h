#pragma once
// Speaker tones through timer channel 2 (ports 43h, 42h; input clock
// 1,193,181 Hz, 16-bit reload) and the speaker gate (bits 0 and 1 of 61h).

#include <cstdint>

namespace toolkit {

void PlayTone(std::uint16_t frequency_hz);
void SilenceSpeaker();
// 98 tones over 163 retraces; returns with the speaker off.
void PlayTitleJingle();

}  // namespace toolkit
