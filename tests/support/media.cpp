/*
 * Runs ffprobe and ffmpeg through the shell and turns their output into values that tests can
 * compare, and computes from display memory and a DAC what a recording ought to hold. Most readers
 * build a command, pass it to CommandOutput and parse the bytes, often by way of Lines;
 * TopLevelBoxes reads the file itself. No state is kept between calls, so each call starts its
 * tools anew. The Expected functions produce the same layouts as the decoding functions, which
 * lets results be compared directly.
 */
#include "support/media.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <cstdlib>

#include <zlib.h>

namespace testing_support {

namespace {


// Starts with one empty line so that back() is valid from the first byte. The empty line after a
// final newline is dropped, so "a\r\nb\n" gives "a" and "b" and empty input gives no lines; blank
// lines in between stay.
std::vector<std::string> Lines(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> lines(1);
  for (const std::uint8_t byte : bytes) {
    if (byte == '\n') {
      lines.emplace_back();
    } else if (byte != '\r') {
      lines.back().push_back(static_cast<char>(byte));
    }
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

std::string Quoted(const std::filesystem::path& path) {
  std::string quoted(1, '\'');
  quoted.append(path.string()).push_back('\'');
  return quoted;
}

}  // namespace

// When the pipe cannot be opened, status is left untouched, so a caller that checks it must preset
// it to a failure value.
std::vector<std::uint8_t> CommandOutput(const std::string& command, int* status) {
  std::vector<std::uint8_t> bytes;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return bytes;
  std::uint8_t buffer[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  const int ended = ::pclose(pipe);
  if (status != nullptr) *status = ended;
  return bytes;
}

bool MediaToolsPresent() {
  return std::system("ffprobe -version >/dev/null 2>&1") == 0 && std::system("ffmpeg -version >/dev/null 2>&1") == 0;
}

std::string ProbeStream(const std::filesystem::path& file, const std::string& stream, const std::string& entry) {
  // ffprobe fills in nb_read_packets only when told to count, which makes it read through the
  // stream.
  const std::string count = entry == "nb_read_packets" ? " -count_packets" : "";
  const auto bytes = CommandOutput("ffprobe -v error" + count + " -select_streams " + stream + " -show_entries stream=" +
                                   entry + " -of default=nw=1:nk=1 " + Quoted(file));
  std::string text(bytes.begin(), bytes.end());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::vector<std::string> ProbeLines(const std::filesystem::path& file, const std::string& arguments) {
  return Lines(CommandOutput("ffprobe -v error " + arguments + " " + Quoted(file)));
}

std::vector<std::string> TopLevelBoxes(const std::filesystem::path& file) {
  std::vector<std::string> boxes;
  FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) return boxes;
  // A box's size includes its header, so adding it to the offset lands on the next box: one of 32
  // bytes at 0 puts the next at 32.
  for (long at = 0;;) {
    std::uint8_t head[16] = {};
    if (std::fseek(in, at, SEEK_SET) != 0 || std::fread(head, 1, 8, in) != 8) break;
    std::uint64_t size = (std::uint64_t{head[0]} << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
    boxes.emplace_back(reinterpret_cast<const char*>(head + 4), 4);
    // A size of 1 says that the real size follows the type as 64 bits, big-endian; the file
    // position is already there.
    if (size == 1) {
      if (std::fread(head + 8, 1, 8, in) != 8) break;
      size = 0;
      for (int i = 8; i < 16; ++i) size = size << 8 | head[i];
    }
    // A size below the header's 8 bytes cannot lead to a next box. Zero, which marks a box running
    // to the end of the file, stops here too, after its type has been recorded.
    if (size < 8) break;
    at += static_cast<long>(size);
  }
  std::fclose(in);
  return boxes;
}

std::vector<std::int16_t> DecodeAudio(const std::filesystem::path& file) {
  const auto bytes = CommandOutput("ffmpeg -v error -i " + Quoted(file) + " -map 0:a:0 -f s16le -ac 1 -ar 48000 -");
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Low byte first: 0x34, 0x12 becomes 0x1234, and 0xFF, 0xFF becomes -1.
    samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return samples;
}

// Frames count from 0. The backslash keeps ffmpeg's filter parser from taking the comma inside
// eq() as the start of another filter.
std::vector<std::uint8_t> DecodeFrameRgb(const std::filesystem::path& file, int n) {
  return CommandOutput("ffmpeg -v error -i " + Quoted(file) + " -vf 'select=eq(n\\," + std::to_string(n) +
                       ")' -frames:v 1 -pix_fmt rgb24 -f rawvideo -");
}

namespace {

// The digests of a framemd5 or framehash listing, from a decoder that stops
// at the first error in the stream: "stream, dts, pts, duration, size,
// digest" after the comment lines.
std::vector<std::string> Digests(const std::filesystem::path& file, const std::string& format) {
  // Preset to a failure, so that a pipe that never opened also yields an empty list.
  int status = -1;
  const auto bytes = CommandOutput("ffmpeg -v error -xerror -err_detect explode -i " + Quoted(file) +
                                       " -map 0:v:0 -fps_mode passthrough " + format + " - 2>/dev/null",
                                   &status);
  std::vector<std::string> digests;
  // Frames listed before an error would look like a shorter but valid video, so the whole listing
  // is discarded.
  if (status != 0) return digests;
  for (const std::string& line : Lines(bytes)) {
    if (line.empty() || line[0] == '#') continue;
    const auto comma = line.rfind(',');
    // The digest is the last column; 2 skips the comma and the blank after it.
    if (comma != std::string::npos) digests.push_back(line.substr(comma + 2));
  }
  return digests;
}

}  // namespace

std::vector<std::string> FrameDigests(const std::filesystem::path& file) { return Digests(file, "-f framemd5"); }

std::vector<std::string> PaletteFrameDigests(const std::filesystem::path& file) {
  return Digests(file, "-f framehash -hash crc32");
}

std::string ExpectedPaletteFrameDigest(const std::vector<std::uint8_t>& indices, const std::vector<std::uint8_t>& dac,
                                       int scale) {
  // Repeats the top two of the 6 bits at the bottom, so that the full range is reached: 63 becomes
  // 255, 32 becomes 130 and 0 stays 0.
  const auto widen = [](std::uint8_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); };
  std::vector<std::uint8_t> frame;
  frame.reserve(static_cast<std::size_t>(320 * 200 * scale * scale + 1024));
  for (int y = 0; y < 200 * scale; ++y) {
    // The integer divisions repeat pixels: at scale 2, x of 2 and 3 both read column 1.
    for (int x = 0; x < 320 * scale; ++x) frame.push_back(indices[static_cast<std::size_t>(y / scale * 320 + x / scale)]);
  }
  for (std::size_t i = 0; i < 256; ++i) {
    // The DAC holds R, G, B from 3 * i on, so its components are taken backwards to give B, G, R.
    for (const std::size_t c : {2u, 1u, 0u}) frame.push_back(widen(dac[3 * i + c]));
    frame.push_back(255);
  }
  char text[9] = {};
  // Padded to eight lower-case hex digits, because digests are compared as text.
  std::snprintf(text, sizeof text, "%08lx", crc32(0, frame.data(), static_cast<uInt>(frame.size())));
  return text;
}

std::vector<std::int64_t> KeyframePts(const std::filesystem::path& file) {
  const auto bytes = CommandOutput("ffprobe -v error -select_streams v:0 -show_entries packet=pts,flags -of csv=p=0 " +
                                   Quoted(file));
  // pts in the stream's time base, to frames at the stream's rate.
  const auto rational = [&](const std::string& entry) {
    const std::string text = ProbeStream(file, "v:0", entry);
    const auto slash = text.find('/');
    return std::pair{std::stod(text.substr(0, slash)), std::stod(text.substr(slash + 1))};
  };
  const auto [base_num, base_den] = rational("time_base");
  const auto [rate_num, rate_den] = rational("r_frame_rate");
  std::vector<std::int64_t> keys;
  for (const std::string& line : Lines(bytes)) {
    const auto comma = line.find(',');
    // Lines have the form "pts,flags"; the K of a keyframe is looked for only from the comma on.
    if (comma == std::string::npos || line.find('K', comma) == std::string::npos) continue;
    const double pts = std::stod(line.substr(0, comma));
    // Rounding absorbs a time base too coarse for the rate: at 1/1000 and 70 frames per second,
    // frame 1 has pts 14, and 14 * 70 / 1000 = 0.98 gives 1.
    keys.push_back(std::llround(pts * base_num * rate_num / (base_den * rate_den)));
  }
  return keys;
}

FrameNumbering ReadFrameNumbering(const std::filesystem::path& file) {
  // ffmpeg logs the trace on standard error, hence the redirection; the stream is copied, not
  // decoded.
  const auto bytes = CommandOutput("ffmpeg -hide_banner -loglevel trace -i " + Quoted(file) +
                                   " -map 0:v:0 -c:v copy -bsf:v trace_headers -f null - 2>&1");
  FrameNumbering numbering;
  int ref_idc = 0, unit_type = 0;
  // True until the first packet line, so nothing is recorded before it. Each packet line clears
  // the flag and the first frame_num sets it again, so further slices of the same picture add no
  // entry.
  bool numbered = true;
  // "[trace_headers @ 0x...] 17   frame_num   0000 = 0": position, name, bits, value.
  for (const std::string& line : Lines(bytes)) {
    if (line.rfind("[trace_headers", 0) != 0) continue;
    if (line.find("] Packet:") != std::string::npos) {
      numbered = false;
      continue;
    }
    std::vector<std::string> words;
    for (std::size_t at = line.find(']') + 1; at < line.size();) {
      const std::size_t start = line.find_first_not_of(' ', at);
      if (start == std::string::npos) break;
      const std::size_t end = std::min(line.find(' ', start), line.size());
      words.push_back(line.substr(start, end - start));
      at = end;
    }
    // Only lines with exactly position, name, bits, "=" and value pass, so the last word can be
    // read as the number.
    if (words.size() != 5 || words[3] != "=") continue;
    const int value = std::stoi(words[4]);
    if (words[1] == "nal_ref_idc") ref_idc = value;
    if (words[1] == "nal_unit_type") unit_type = value;
    // The stream stores the exponent less 4: a value of 0 means 16 frame numbers, 4 means 256.
    if (words[1] == "log2_max_frame_num_minus4") numbering.max_frame_num = 1 << (value + 4);
    if (words[1] == "frame_num" && !numbered) {
      numbered = true;
      // Both NAL header fields precede frame_num in a slice, so they hold that slice's values
      // here. Unit type 5 is an IDR slice, and a nonzero ref_idc marks a reference picture.
      numbering.pictures.push_back(PictureNumber{unit_type == 5, ref_idc != 0, value});
    }
  }
  return numbering;
}

std::vector<std::uint8_t> ExpectedRgb(const std::vector<std::uint8_t>& indices, const std::vector<std::uint8_t>& dac,
                                      int scale) {
  const auto widen = [](std::uint8_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); };
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(320 * 200 * 3 * scale * scale));
  for (int y = 0; y < 200 * scale; ++y) {
    for (int x = 0; x < 320 * scale; ++x) {
      const std::size_t i = indices[static_cast<std::size_t>(y / scale * 320 + x / scale)];
      // Goes row by row in R, G, B order, the layout of the rgb24 frames that DecodeFrameRgb
      // returns.
      for (int c = 0; c < 3; ++c) rgb.push_back(widen(dac[3 * i + static_cast<std::size_t>(c)]));
    }
  }
  return rgb;
}

}  // namespace testing_support
