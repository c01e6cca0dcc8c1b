#pragma once
// Zip Motion Blocks Video (ZMBV) at 8 bits per pixel: palette indices with
// the palette beside them, one deflate stream from keyframe to keyframe.
//
// A keyframe holds a 7-byte header (flags 1, version 0.1, zlib, format 4 =
// 8 bpp, 16 x 16 blocks) and, deflated, the palette (256 x R, G, B) and every
// pixel. Any other frame holds a flags byte (2: the palette changed) and,
// deflated: the palette XOR the one before when it changed, two bytes per
// block (bit 0 of the first: the block differs; the motion vector, always
// 0 here, in the upper bits), padded to a multiple of four, then for each
// block that differs its pixels XOR the frame before. Each frame ends with a
// sync flush, so a decoder needs no more than the frame's own bytes.
//
// The demo mostly holds a picture or cycles its palette: such a frame costs
// a few dozen bytes and no pass over the pixels.

#include <zlib.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace frontends {

class ZmbvEncoder {
 public:
  static constexpr int kBlockSize = 16;
  using Palette = std::array<std::uint8_t, 768>;

  // A picture of width x height indices, a keyframe at least every
  // `keyframe_interval` frames.
  ZmbvEncoder(int width, int height, int keyframe_interval);
  ~ZmbvEncoder();
  ZmbvEncoder(const ZmbvEncoder&) = delete;
  ZmbvEncoder& operator=(const ZmbvEncoder&) = delete;

  // False when zlib could not be set up.
  bool ok() const { return ok_; }

  // The next frame, width x height indices row by row; `picture` is null
  // when the pixels are those of the frame before. The bytes are valid
  // until the next call; empty if deflating failed.
  std::span<const std::uint8_t> Encode(const std::uint8_t* picture, const Palette& palette);
  // Whether the frame last encoded is a keyframe.
  bool key() const { return key_; }

 private:
  void StartKeyframe();
  void AppendChanges(const std::uint8_t* picture);
  std::span<const std::uint8_t> Deflate(std::size_t header_bytes);

  int width_ = 0;
  int height_ = 0;
  int keyframe_interval_ = 1;
  int since_keyframe_ = 0;
  bool ok_ = false;
  bool key_ = false;
  z_stream stream_{};
  Palette palette_{};
  std::vector<std::uint8_t> previous_;  // the picture the decoder holds
  std::vector<std::uint8_t> work_;      // what is deflated: its first work_bytes_
  std::size_t work_bytes_ = 0;
  std::vector<std::uint8_t> packet_;
};

}  // namespace frontends
