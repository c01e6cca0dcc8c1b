#pragma once
// --wav=FILE: the speaker of the whole run as 48 kHz, 16-bit, mono PCM in a
// RIFF WAVE file, sample-exact to emulated time.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "common/frontend.h"

namespace frontends {

// Creates FILE.part at once, so that an unwritable place is refused before
// the demo starts; nullptr and error on failure.
std::unique_ptr<Frontend> MakeWavRecorder(const std::string& path, std::string& error);

// The 44-byte header of a PCM WAVE file holding `data_bytes` of samples.
std::array<std::uint8_t, 44> WavHeader(std::uint32_t data_bytes, int sample_rate_hz, int channels);

}  // namespace frontends
