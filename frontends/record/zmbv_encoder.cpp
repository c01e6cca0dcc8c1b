#include "record/zmbv_encoder.h"

#include <algorithm>
#include <cstring>

namespace frontends {

namespace {

constexpr std::uint8_t kKeyframeFlag = 1;
constexpr std::uint8_t kPaletteChangedFlag = 2;
// Version 0.1, zlib, 8 bits per pixel, the block's width and height.
constexpr std::array<std::uint8_t, 6> kKeyframeHeader{0, 1, 1, 4, ZmbvEncoder::kBlockSize, ZmbvEncoder::kBlockSize};
// Deflate's fastest level: a pass comes out a quarter larger than at the
// default level (7.5 MB against 6.0 MB) in two thirds of the time.
constexpr int kDeflateLevel = 1;

int Blocks(int pixels) { return (pixels + ZmbvEncoder::kBlockSize - 1) / ZmbvEncoder::kBlockSize; }

}  // namespace

ZmbvEncoder::ZmbvEncoder(int width, int height, int keyframe_interval)
    : width_(width),
      height_(height),
      keyframe_interval_(std::max(keyframe_interval, 1)),
      previous_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
  ok_ = deflateInit(&stream_, kDeflateLevel) == Z_OK;
  // Room for the largest frame: the palette's change, the block table and every pixel.
  work_.resize(palette_.size() + static_cast<std::size_t>(2 * Blocks(width) * Blocks(height) + 3) + previous_.size());
}

ZmbvEncoder::~ZmbvEncoder() {
  if (ok_) deflateEnd(&stream_);
}

std::span<const std::uint8_t> ZmbvEncoder::Encode(const std::uint8_t* picture, const Palette& palette) {
  key_ = since_keyframe_ == 0;
  since_keyframe_ = (since_keyframe_ + 1) % keyframe_interval_;
  work_bytes_ = 0;
  if (key_) {
    if (picture != nullptr) std::memcpy(previous_.data(), picture, previous_.size());
    palette_ = palette;
    StartKeyframe();
    packet_.assign(1, kKeyframeFlag);
    packet_.insert(packet_.end(), kKeyframeHeader.begin(), kKeyframeHeader.end());
    return Deflate(packet_.size());
  }
  std::uint8_t flags = 0;
  if (palette != palette_) {
    flags |= kPaletteChangedFlag;
    for (std::size_t i = 0; i < palette.size(); ++i) work_[i] = palette[i] ^ palette_[i];
    work_bytes_ = palette.size();
    palette_ = palette;
  }
  AppendChanges(picture);
  packet_.assign(1, flags);
  return Deflate(packet_.size());
}

void ZmbvEncoder::StartKeyframe() {
  // The stream starts again, so that a decoder can begin here.
  deflateReset(&stream_);
  std::copy(palette_.begin(), palette_.end(), work_.begin());
  std::copy(previous_.begin(), previous_.end(), work_.begin() + static_cast<std::ptrdiff_t>(palette_.size()));
  work_bytes_ = palette_.size() + previous_.size();
}

void ZmbvEncoder::AppendChanges(const std::uint8_t* picture) {
  const auto table_bytes = static_cast<std::size_t>(2 * Blocks(width_) * Blocks(height_) + 3) & ~std::size_t{3};
  std::uint8_t* const table = work_.data() + work_bytes_;
  std::fill_n(table, table_bytes, 0);
  work_bytes_ += table_bytes;
  if (picture == nullptr) return;
  std::size_t block = 0;
  for (int top = 0; top < height_; top += kBlockSize) {
    const int rows = std::min(kBlockSize, height_ - top);
    for (int left = 0; left < width_; left += kBlockSize, ++block) {
      const auto columns = static_cast<std::size_t>(std::min(kBlockSize, width_ - left));
      const std::size_t at = static_cast<std::size_t>(top) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(left);
      // The block's XOR goes out only where it is not all zero.
      std::uint8_t* const out = work_.data() + work_bytes_;
      std::uint8_t differs = 0;
      for (int row = 0; row < rows; ++row) {
        const std::uint8_t* now = picture + at + static_cast<std::size_t>(row * width_);
        const std::uint8_t* before = previous_.data() + at + static_cast<std::size_t>(row * width_);
        std::uint8_t* xored = out + static_cast<std::size_t>(row) * columns;
        for (std::size_t x = 0; x < columns; ++x) {
          xored[x] = now[x] ^ before[x];
          differs |= xored[x];
        }
      }
      if (differs == 0) continue;
      table[2 * block] = 1;
      work_bytes_ += static_cast<std::size_t>(rows) * columns;
      for (int row = 0; row < rows; ++row) {
        const std::size_t offset = at + static_cast<std::size_t>(row * width_);
        std::memcpy(previous_.data() + offset, picture + offset, columns);
      }
    }
  }
}

std::span<const std::uint8_t> ZmbvEncoder::Deflate(std::size_t header_bytes) {
  if (!ok_) return {};
  stream_.next_in = work_.data();
  stream_.avail_in = static_cast<uInt>(work_bytes_);
  // Room for the whole frame at once in nearly every case; a sync flush
  // adds a few bytes beyond deflate's own bound.
  const std::size_t room = deflateBound(&stream_, static_cast<uLong>(work_bytes_)) + 16;
  do {
    const std::size_t at = packet_.size();
    packet_.resize(at + room);
    stream_.next_out = packet_.data() + at;
    stream_.avail_out = static_cast<uInt>(room);
    const int e = deflate(&stream_, Z_SYNC_FLUSH);
    if (e != Z_OK && e != Z_BUF_ERROR) return {};
    packet_.resize(at + room - stream_.avail_out);
  } while (stream_.avail_out == 0);
  if (packet_.size() == header_bytes) return {};
  return packet_;
}

}  // namespace frontends
