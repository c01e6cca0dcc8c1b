#pragma once
// Reads back what the recorders wrote, through the ffprobe and ffmpeg tools.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Whether this build records video at all.
#ifdef QUORL_HAVE_FFMPEG
inline constexpr bool kVideoInBuild = true;
#else
inline constexpr bool kVideoInBuild = false;
#endif

bool MediaToolsPresent();

// What a shell command writes on its standard output; its wait status in
// `status` where one is given.
std::vector<std::uint8_t> CommandOutput(const std::string& command, int* status = nullptr);

// ffprobe's value of one entry of one stream ("v:0", "a:0"), e.g.
// "display_aspect_ratio"; frame counts (without decoding) with "nb_read_packets".
std::string ProbeStream(const std::filesystem::path& file, const std::string& stream, const std::string& entry);

// ffprobe's lines for these arguments (as "-show_chapters -of csv=p=0").
std::vector<std::string> ProbeLines(const std::filesystem::path& file, const std::string& arguments);

// The types of an MP4's top-level boxes, in order ("ftyp", "moov", ...).
std::vector<std::string> TopLevelBoxes(const std::filesystem::path& file);

// The audio decoded to 48 kHz mono 16-bit samples.
std::vector<std::int16_t> DecodeAudio(const std::filesystem::path& file);

// Frame n of the video, decoded to 8-bit R, G, B.
std::vector<std::uint8_t> DecodeFrameRgb(const std::filesystem::path& file, int n);

// The MD5 of each decoded frame of the video, in order, from a decoder that
// stops at the first error it finds in the stream: empty if there was one.
std::vector<std::string> FrameDigests(const std::filesystem::path& file);

// The CRC-32 of each decoded frame of a palette video, in order, over what
// a raw 8-bit palette frame holds: the indices row by row, then 256 entries
// of B, G, R, 255. Empty if the stream decodes with an error.
std::vector<std::string> PaletteFrameDigests(const std::filesystem::path& file);
// The same digest of the picture of display memory and a 6-bit DAC, each
// pixel a scale x scale block.
std::string ExpectedPaletteFrameDigest(const std::vector<std::uint8_t>& indices, const std::vector<std::uint8_t>& dac,
                                       int scale);

// The pts, in frames, of the video packets marked as keyframes.
std::vector<std::int64_t> KeyframePts(const std::filesystem::path& file);

// The numbers that an H.264 stream gives its pictures, as FFmpeg's header
// parser reads them: one entry per access unit, from its first slice.
struct PictureNumber {
  bool idr = false;
  bool reference = false;
  int frame_num = 0;
};
struct FrameNumbering {
  int max_frame_num = 0;
  std::vector<PictureNumber> pictures;
};
FrameNumbering ReadFrameNumbering(const std::filesystem::path& file);

// The picture of display memory and a 6-bit DAC, each pixel a scale x scale
// block, as 8-bit R, G, B.
std::vector<std::uint8_t> ExpectedRgb(const std::vector<std::uint8_t>& indices, const std::vector<std::uint8_t>& dac,
                                      int scale);

}  // namespace testing_support
