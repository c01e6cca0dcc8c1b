#include "record/matroska_extent.h"

#include <algorithm>

namespace frontends {

namespace {

constexpr std::uint32_t kSegmentId = 0x18538067;
constexpr std::uint32_t kTracksId = 0x1654AE6B;
constexpr std::uint32_t kClusterId = 0x1F43B675;
constexpr std::uint8_t kTimecodeId = 0xE7;
constexpr std::uint8_t kCrc32Id = 0xBF;  // a 4-byte CRC-32 may come first in a cluster
constexpr std::size_t kCrc32Bytes = 6;

// An EBML variable-length number at `at`: its length from the leading zero
// bits of its first byte (1 to 8), 0 while more bytes are needed, -1 when
// it is malformed.
int VintLength(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  if (at >= bytes.size()) return 0;
  const std::uint8_t first = bytes[at];
  if (first == 0) return -1;
  int length = 1;
  while ((first & (0x80 >> (length - 1))) == 0) ++length;
  return at + static_cast<std::size_t>(length) <= bytes.size() ? length : 0;
}

// The value of a size, with the length marker taken off; -1 for "unknown".
std::int64_t SizeValue(const std::vector<std::uint8_t>& bytes, std::size_t at, int length) {
  std::uint64_t value = bytes[at] & (0xFFu >> length);
  bool all_ones = value == (0xFFu >> length);
  for (int i = 1; i < length; ++i) {
    value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    all_ones = all_ones && bytes[at + static_cast<std::size_t>(i)] == 0xFF;
  }
  return all_ones ? -1 : static_cast<std::int64_t>(value);
}

}  // namespace

// Parses the element header collected in pending_; false while it is not
// all there.
bool MatroskaExtent::ReadElementHeader() {
  const int id_length = VintLength(pending_, 0);
  if (id_length <= 0 || id_length > 4) {
    lost_ = id_length < 0 || id_length > 4;
    return false;
  }
  const int size_length = VintLength(pending_, static_cast<std::size_t>(id_length));
  if (size_length <= 0) {
    lost_ = size_length < 0;
    return false;
  }
  std::uint32_t id = 0;
  for (int i = 0; i < id_length; ++i) id = id << 8 | pending_[static_cast<std::size_t>(i)];
  const std::int64_t size = SizeValue(pending_, static_cast<std::size_t>(id_length), size_length);
  const std::int64_t header_end = offset_;
  pending_.clear();
  if (depth_ == 0 && id == kSegmentId) {
    depth_ = 1;  // its children follow
    return true;
  }
  if (size < 0) {
    lost_ = true;  // an element of unknown size inside the segment
    return true;
  }
  element_id_ = id;
  element_end_ = header_end + size;
  in_element_ = true;
  if (id == kClusterId) cluster_ms_ = -1;
  return true;
}

void MatroskaExtent::Add(std::span<const std::uint8_t> bytes) {
  if (!unwritten_) Scan(bytes);
}

void MatroskaExtent::AddUnwritten(std::span<const std::uint8_t> bytes) {
  if (unwritten_) return;
  unwritten_ = true;
  Scan(bytes);
  lost_ = true;
}

void MatroskaExtent::Scan(std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  while (at < bytes.size() && !lost_) {
    if (in_element_) {
      const auto take = static_cast<std::size_t>(
          std::min<std::int64_t>(element_end_ - offset_, static_cast<std::int64_t>(bytes.size() - at)));
      // A cluster opens with its timecode (after its CRC-32): the time at
      // which it begins.
      if (element_id_ == kClusterId && cluster_ms_ < 0) {
        for (std::size_t i = 0; i < take && pending_.size() < 16; ++i) pending_.push_back(bytes[at + i]);
        if (!pending_.empty() && pending_[0] == kCrc32Id && pending_.size() >= kCrc32Bytes) {
          pending_.erase(pending_.begin(), pending_.begin() + kCrc32Bytes);
        }
        const int size_length = VintLength(pending_, 1);
        if (!pending_.empty() && pending_[0] == kCrc32Id) {
          // its bytes are still coming
        } else if (!pending_.empty() && pending_[0] != kTimecodeId) {
          cluster_ms_ = whole_until_ms_;
          pending_.clear();
        } else if (size_length > 0 && pending_.size() >= 1 + static_cast<std::size_t>(size_length)) {
          const auto value_length = static_cast<std::size_t>(SizeValue(pending_, 1, size_length));
          const std::size_t value_at = 1 + static_cast<std::size_t>(size_length);
          if (value_length <= 8 && pending_.size() >= value_at + value_length) {
            std::int64_t ms = 0;
            for (std::size_t i = 0; i < value_length; ++i) ms = ms << 8 | pending_[value_at + i];
            cluster_ms_ = ms;
            whole_until_ms_ = ms;  // what is kept ends where this cluster begins
            pending_.clear();
            if (unwritten_) {
              lost_ = true;
              return;
            }
          }
        }
      }
      at += take;
      offset_ += static_cast<std::int64_t>(take);
      if (offset_ == element_end_) {
        in_element_ = false;
        pending_.clear();
        if (depth_ == 1 && !unwritten_) {
          whole_end_ = element_end_;
          if (element_id_ == kTracksId) tracks_whole_ = true;
          if (element_id_ == kClusterId) ++clusters_;
        }
      }
      continue;
    }
    pending_.push_back(bytes[at]);
    ++at;
    ++offset_;
    ReadElementHeader();
  }
}

}  // namespace frontends
