// The pictures as they are shared: a screenshot of 1600 x 1200 square
// pixels, each screen pixel a whole 5 x 6 block, and the dumps' PNGs with
// the screen's own indices and a pHYs chunk giving its pixels' 5:6 shape.
// FFmpeg's PNG decoder reads them back where the tool is installed.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "common/screenshot.h"
#include "driver/driver.h"
#include "host/dumps.h"
#include "platform/pc.h"
#include "support/media.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
};

std::uint32_t U32(const std::uint8_t* p) { return std::uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

std::vector<Chunk> Chunks(const std::vector<unsigned char>& png) {
  std::vector<Chunk> chunks;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t size = U32(&png[at]);
    if (at + 12 + size > png.size()) break;
    chunks.push_back({std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8)),
                      std::vector<std::uint8_t>(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                                png.begin() + static_cast<std::ptrdiff_t>(at + 8 + size))});
    at += 12 + size;
  }
  return chunks;
}

const Chunk* Find(const std::vector<Chunk>& chunks, const std::string& type) {
  for (const Chunk& c : chunks) {
    if (c.type == type) return &c;
  }
  return nullptr;
}

// What FFmpeg decodes, as 8-bit R, G, B.
std::vector<std::uint8_t> Decoded(const fs::path& png) {
  return testing_support::CommandOutput("ffmpeg -v error -i '" + png.string() + "' -f rawvideo -pix_fmt rgb24 -");
}

std::vector<std::uint8_t> RandomScreen(std::vector<std::uint8_t>& dac) {
  std::mt19937 random(11);
  std::vector<std::uint8_t> pixels(64'000);
  for (auto& p : pixels) p = static_cast<std::uint8_t>(random());
  dac.resize(768);
  for (auto& c : dac) c = static_cast<std::uint8_t>(random() & 0x3F);
  return pixels;
}

// Each screen pixel p becomes rows 6y..6y+5 and columns 5x..5x+4 of the picture.
std::vector<std::uint8_t> Enlarged(const std::vector<std::uint8_t>& pixels, const std::vector<std::uint8_t>& dac,
                                   int across, int down) {
  const auto widen = [](std::uint8_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); };
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < 200 * down; ++y) {
    for (int x = 0; x < 320 * across; ++x) {
      const std::size_t i = pixels[static_cast<std::size_t>(y / down * 320 + x / across)];
      for (std::size_t c = 0; c < 3; ++c) rgb.push_back(widen(dac[3 * i + c]));
    }
  }
  return rgb;
}

TEST(ScreenshotTest, GivenAScreenWhenSavedThenASquarePixelPictureOfWholeFiveBySixBlocks) {
  const testing_support::ScratchDirectory dir;
  std::vector<std::uint8_t> dac;
  const std::vector<std::uint8_t> pixels = RandomScreen(dac);
  EXPECT_EQ(frontends::SaveScreenshot(dir.path(), pixels.data(), dac.data()), "quorl: saved quorl-0001.png");
  const fs::path png = dir.path() / "quorl-0001.png";
  const std::vector<Chunk> chunks = Chunks(testing_support::ReadBytes(png));
  const Chunk* header = Find(chunks, "IHDR");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(U32(header->data.data()), 1600u);
  EXPECT_EQ(U32(header->data.data() + 4), 1200u);
  // Square pixels need no word on their shape.
  EXPECT_EQ(Find(chunks, "pHYs"), nullptr);
  if (!testing_support::MediaToolsPresent()) GTEST_SKIP() << "no ffmpeg to decode the picture";
  EXPECT_TRUE(Decoded(png) == Enlarged(pixels, dac, 5, 6));
}

TEST(ScreenshotTest, GivenADumpWhenWrittenThenItsPngKeepsTheScreensIndicesAndTheirFiveBySixShape) {
  const testing_support::ScratchDirectory dir;
  std::vector<std::uint8_t> dac;
  const std::vector<std::uint8_t> pixels = RandomScreen(dac);
  driver::PowerOn({});
  std::copy(pixels.begin(), pixels.end(), platform::g_pc.display.plane.begin());
  std::copy(dac.begin(), dac.end(), platform::g_pc.dac.registers.begin());
  ASSERT_TRUE(host::WriteDump(dir.path().string(), 1, "title"));
  driver::PowerOn({});
  const fs::path png = dir.path() / "1-title.png";
  const std::vector<Chunk> chunks = Chunks(testing_support::ReadBytes(png));
  const Chunk* header = Find(chunks, "IHDR");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(U32(header->data.data()), 320u);
  EXPECT_EQ(U32(header->data.data() + 4), 200u);
  EXPECT_EQ(header->data[9], 3) << "indexed colour";
  // Six pixels a unit across for five down, no unit: 5 wide for 6 tall.
  const Chunk* shape = Find(chunks, "pHYs");
  ASSERT_NE(shape, nullptr);
  ASSERT_EQ(shape->data.size(), 9u);
  EXPECT_EQ(U32(shape->data.data()), 6u);
  EXPECT_EQ(U32(shape->data.data() + 4), 5u);
  EXPECT_EQ(shape->data[8], 0);
  if (!testing_support::MediaToolsPresent()) GTEST_SKIP() << "no ffmpeg to decode the picture";
  EXPECT_TRUE(Decoded(png) == Enlarged(pixels, dac, 1, 1));
}

}  // namespace
