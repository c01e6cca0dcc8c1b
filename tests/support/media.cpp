#include "support/media.h"

#include <cstdio>
#include <cstdlib>

namespace testing_support {

namespace {

std::vector<std::uint8_t> CommandOutput(const std::string& command) {
  std::vector<std::uint8_t> bytes;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return bytes;
  std::uint8_t buffer[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  ::pclose(pipe);
  return bytes;
}

std::string Quoted(const std::filesystem::path& path) {
  std::string quoted(1, '\'');
  quoted.append(path.string()).push_back('\'');
  return quoted;
}

}  // namespace

bool MediaToolsPresent() {
  return std::system("ffprobe -version >/dev/null 2>&1") == 0 && std::system("ffmpeg -version >/dev/null 2>&1") == 0;
}

std::string ProbeStream(const std::filesystem::path& file, const std::string& stream, const std::string& entry) {
  const std::string count = entry == "nb_read_packets" ? " -count_packets" : "";
  const auto bytes = CommandOutput("ffprobe -v error" + count + " -select_streams " + stream + " -show_entries stream=" +
                                   entry + " -of default=nw=1:nk=1 " + Quoted(file));
  std::string text(bytes.begin(), bytes.end());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::vector<std::int16_t> DecodeAudio(const std::filesystem::path& file) {
  const auto bytes = CommandOutput("ffmpeg -v error -i " + Quoted(file) + " -map 0:a:0 -f s16le -ac 1 -ar 48000 -");
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return samples;
}

std::vector<std::uint8_t> DecodeFrameRgb(const std::filesystem::path& file, int n) {
  return CommandOutput("ffmpeg -v error -i " + Quoted(file) + " -vf 'select=eq(n\\," + std::to_string(n) +
                       ")' -frames:v 1 -pix_fmt rgb24 -f rawvideo -");
}

std::vector<std::uint8_t> ExpectedRgb(const std::vector<std::uint8_t>& indices, const std::vector<std::uint8_t>& dac,
                                      int scale) {
  const auto widen = [](std::uint8_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); };
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(320 * 200 * 3 * scale * scale));
  for (int y = 0; y < 200 * scale; ++y) {
    for (int x = 0; x < 320 * scale; ++x) {
      const std::size_t i = indices[static_cast<std::size_t>(y / scale * 320 + x / scale)];
      for (int c = 0; c < 3; ++c) rgb.push_back(widen(dac[3 * i + static_cast<std::size_t>(c)]));
    }
  }
  return rgb;
}

}  // namespace testing_support
