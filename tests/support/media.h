#pragma once
// Reads back what the recorders wrote, through the ffprobe and ffmpeg tools.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

bool MediaToolsPresent();

// ffprobe's value of one entry of one stream ("v:0", "a:0"), e.g.
// "display_aspect_ratio"; frame counts (without decoding) with "nb_read_packets".
std::string ProbeStream(const std::filesystem::path& file, const std::string& stream, const std::string& entry);

// The audio decoded to 48 kHz mono 16-bit samples.
std::vector<std::int16_t> DecodeAudio(const std::filesystem::path& file);

// Frame n of the video, decoded to 8-bit R, G, B.
std::vector<std::uint8_t> DecodeFrameRgb(const std::filesystem::path& file, int n);

// The picture of display memory and a 6-bit DAC, each pixel a scale x scale
// block, as 8-bit R, G, B.
std::vector<std::uint8_t> ExpectedRgb(const std::vector<std::uint8_t>& indices, const std::vector<std::uint8_t>& dac,
                                      int scale);

}  // namespace testing_support
