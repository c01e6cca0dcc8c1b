#include "record/zmbv_encoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

using frontends::ZmbvEncoder;

constexpr int kWidth = 320;
constexpr int kHeight = 200;
// 20 x 13 blocks, two bytes each.
constexpr std::size_t kTableBytes = 520;

// Inflates the frames of one stream in turn, as a decoder does.
class Inflater {
 public:
  Inflater() { inflateInit(&stream_); }
  ~Inflater() { inflateEnd(&stream_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // What the frame's deflated part holds, after its header of `header_bytes`.
  std::vector<std::uint8_t> Frame(std::span<const std::uint8_t> packet, std::size_t header_bytes) {
    if (header_bytes > 1) inflateReset(&stream_);
    std::vector<std::uint8_t> out(1 << 20);
    stream_.next_in = const_cast<std::uint8_t*>(packet.data() + header_bytes);
    stream_.avail_in = static_cast<uInt>(packet.size() - header_bytes);
    stream_.next_out = out.data();
    stream_.avail_out = static_cast<uInt>(out.size());
    const int e = inflate(&stream_, Z_SYNC_FLUSH);
    EXPECT_TRUE(e == Z_OK) << e;
    // Erase, not resize: it only ever shrinks, which GCC 12 cannot see of resize here.
    out.erase(out.end() - static_cast<std::ptrdiff_t>(stream_.avail_out), out.end());
    return out;
  }

 private:
  z_stream stream_{};
};

std::vector<std::uint8_t> RandomPicture(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> picture(kWidth * kHeight);
  for (auto& p : picture) p = static_cast<std::uint8_t>(random());
  return picture;
}

TEST(ZmbvEncoderTest, GivenAPictureThenHoldsAPaletteChangeAndOneNewBlockThenEachFrameHoldsOnlyItsChange) {
  ZmbvEncoder encoder(kWidth, kHeight, 4);
  ASSERT_TRUE(encoder.ok());
  Inflater inflater;
  std::vector<std::uint8_t> picture = RandomPicture(1);
  ZmbvEncoder::Palette palette{};
  palette[3] = 200;

  // A keyframe: flags, version 0.1, zlib, 8 bits per pixel, 16 x 16 blocks;
  // then the palette and the pixels.
  auto packet = encoder.Encode(picture.data(), palette);
  ASSERT_TRUE(encoder.key());
  ASSERT_GE(packet.size(), 7u);
  EXPECT_EQ(std::vector<std::uint8_t>(packet.begin(), packet.begin() + 7), (std::vector<std::uint8_t>{1, 0, 1, 1, 4, 16, 16}));
  std::vector<std::uint8_t> expected(palette.begin(), palette.end());
  expected.insert(expected.end(), picture.begin(), picture.end());
  EXPECT_TRUE(inflater.Frame(packet, 7) == expected);

  // A held picture: an empty block table in a few bytes.
  packet = encoder.Encode(nullptr, palette);
  EXPECT_FALSE(encoder.key());
  EXPECT_LT(packet.size(), 24u);
  EXPECT_EQ(packet[0], 0);
  EXPECT_TRUE(inflater.Frame(packet, 1) == std::vector<std::uint8_t>(kTableBytes, 0));

  // A palette change: its XOR, then the table.
  ZmbvEncoder::Palette changed = palette;
  changed[3] = 100;
  packet = encoder.Encode(nullptr, changed);
  EXPECT_LT(packet.size(), 40u);
  EXPECT_EQ(packet[0], 2);
  expected.assign(768 + kTableBytes, 0);
  expected[3] = 200 ^ 100;
  EXPECT_TRUE(inflater.Frame(packet, 1) == expected);

  // One pixel of block (2, 1) changes: that block is marked, and its
  // 16 x 16 pixels XOR the frame before follow the table.
  picture[17 * kWidth + 40] ^= 0x5A;
  packet = encoder.Encode(picture.data(), changed);
  EXPECT_EQ(packet[0], 0);
  expected.assign(kTableBytes + 256, 0);
  expected[2 * (20 + 2)] = 1;
  expected[kTableBytes + 1 * 16 + 8] = 0x5A;
  EXPECT_TRUE(inflater.Frame(packet, 1) == expected);

  // The fifth frame is a keyframe again, of the picture last given.
  packet = encoder.Encode(nullptr, changed);
  ASSERT_TRUE(encoder.key());
  expected.assign(changed.begin(), changed.end());
  expected.insert(expected.end(), picture.begin(), picture.end());
  EXPECT_TRUE(inflater.Frame(packet, 7) == expected);
}

TEST(ZmbvEncoderTest, GivenASizeThatIsNoMultipleOfTheBlockWhenEncodedThenTheEdgeBlocksAreTheirOwnSize) {
  // 20 x 18: blocks of 16 x 16, 4 x 16, 16 x 2 and 4 x 2 pixels.
  ZmbvEncoder encoder(20, 18, 100);
  Inflater inflater;
  std::vector<std::uint8_t> picture(20 * 18, 0);
  const ZmbvEncoder::Palette palette{};
  inflater.Frame(encoder.Encode(picture.data(), palette), 7);
  picture[17 * 20 + 19] = 9;
  const auto frame = inflater.Frame(encoder.Encode(picture.data(), palette), 1);
  // A table of 4 blocks in 8 bytes, then the corner block's 4 x 2 pixels.
  std::vector<std::uint8_t> expected{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 9};
  EXPECT_TRUE(frame == expected);
}

}  // namespace
