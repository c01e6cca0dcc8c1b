/*
 * Builds the blocks of a GIF in memory and returns them as byte vectors; writing them out in order
 * is left to the caller. A frame's pixels are compressed first, then placed behind its graphic
 * control, image descriptor and colour table. Compression turns pixel strings into LZW codes of
 * growing width, which a bit packer gathers into length-prefixed sub-blocks. No state outlives a
 * call, so each frame starts with a fresh string table.
 */
#include "record/gif_encoder.h"

#include <algorithm>
#include <initializer_list>

namespace frontends {

namespace {

// Low byte first, as GIF stores its words: 320 becomes 40 01 in hexadecimal.
void PutWord(std::vector<std::uint8_t>& out, int value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

constexpr int kMinCodeBits = 8;
constexpr int kClearCode = 1 << kMinCodeBits;
constexpr int kEndCode = kClearCode + 1;
constexpr int kMaxCodes = 4096;

// Codes packed least significant bit first into sub-blocks.
class CodeWriter {
 public:
  explicit CodeWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void Put(int code, int bits) {
    // Fewer than 8 bits are left from the last call, so a code of up to 12 bits fills at most 19
    // of the buffer's 32.
    buffer_ |= static_cast<std::uint32_t>(code) << filled_;
    filled_ += bits;
    while (filled_ >= 8) {
      Byte(static_cast<std::uint8_t>(buffer_ & 0xFF));
      buffer_ >>= 8;
      filled_ -= 8;
    }
  }
  void Finish() {
    if (filled_ > 0) Byte(static_cast<std::uint8_t>(buffer_ & 0xFF));
    // A full block of 255 bytes is already out; flushing an empty one would write a second
    // terminator.
    if (!block_.empty()) Flush();
    out_.push_back(0);
  }

 private:
  void Byte(std::uint8_t byte) {
    block_.push_back(byte);
    if (block_.size() == 255) Flush();
  }
  void Flush() {
    out_.push_back(static_cast<std::uint8_t>(block_.size()));
    out_.insert(out_.end(), block_.begin(), block_.end());
    block_.clear();
  }

  std::vector<std::uint8_t>& out_;
  std::vector<std::uint8_t> block_;
  std::uint32_t buffer_ = 0;
  int filled_ = 0;
};

}  // namespace

std::vector<std::uint8_t> GifHeader(int width, int height) {
  std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  PutWord(out, width);
  PutWord(out, height);
  // No global table; 8 bits of colour resolution; no background, square
  // pixels; then the application extension that loops forever.
  for (const int byte : std::initializer_list<int>{0x70, 0, 0, 0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0}) {
    out.push_back(static_cast<std::uint8_t>(byte));
  }
  return out;
}

std::vector<std::uint8_t> GifImageData(std::span<const std::uint8_t> indices) {
  std::vector<std::uint8_t> out;
  out.push_back(kMinCodeBits);
  CodeWriter writer(out);
  // The string table as (prefix code, next byte) -> code, in an open-
  // addressed hash of 8,192 slots.
  constexpr std::size_t kSlots = 8192;
  // -1 marks a free slot, as no key is negative. Codes 258 to 4,095 fill at most 3,838 slots, so a
  // probe always ends at a match or a gap.
  std::vector<std::int32_t> keys(kSlots, -1);
  std::vector<std::int16_t> codes(kSlots, 0);
  int next_code = kEndCode + 1;
  int bits = kMinCodeBits + 1;
  const auto reset = [&] {
    std::fill(keys.begin(), keys.end(), -1);
    next_code = kEndCode + 1;
    bits = kMinCodeBits + 1;
  };
  writer.Put(kClearCode, bits);
  if (indices.empty()) {
    writer.Put(kEndCode, bits);
    writer.Finish();
    return out;
  }
  int prefix = indices[0];
  for (std::size_t i = 1; i < indices.size(); ++i) {
    const std::uint8_t byte = indices[i];
    const auto key = static_cast<std::int32_t>((prefix << 8) | byte);
    std::size_t slot = (static_cast<std::size_t>(key) * 2654435761u >> 7) & (kSlots - 1);
    while (keys[slot] != -1 && keys[slot] != key) slot = (slot + 1) & (kSlots - 1);
    if (keys[slot] == key) {
      prefix = codes[slot];
      continue;
    }
    writer.Put(prefix, bits);
    // The string just written plus this byte takes the next code. Storing 512, the first that 9
    // bits can't hold, makes the following codes 10 bits wide. Once 4,096 is reached nothing more
    // is stored, and the clear code goes out at the old width before the reset.
    if (next_code < kMaxCodes) {
      keys[slot] = key;
      codes[slot] = static_cast<std::int16_t>(next_code);
      // The decoder widens its codes once the table reaches the next power of two.
      if (next_code == (1 << bits) && bits < 12) ++bits;
      ++next_code;
    } else {
      writer.Put(kClearCode, bits);
      reset();
    }
    // The byte that ended the match is not written yet: it opens the next string, also after a
    // clear.
    prefix = byte;
  }
  writer.Put(prefix, bits);
  writer.Put(kEndCode, bits);
  writer.Finish();
  return out;
}

std::vector<std::uint8_t> GifFrame(std::span<const std::uint8_t> indices, const GifRectangle& at,
                                   const GifColours& colours, int delay_cs, std::optional<std::uint8_t> transparent) {
  const std::vector<std::uint8_t> data = GifImageData(indices);
  std::vector<std::uint8_t> out;
  out.reserve(18 + colours.size() + data.size());
  // Graphic control: left in place (disposal 1), the delay, the transparent index.
  for (const int byte : {0x21, 0xF9, 4, 0x04 | (transparent ? 1 : 0)}) out.push_back(static_cast<std::uint8_t>(byte));
  // The delay must stay at offsets 4 and 5 of the frame: the recorder overwrites it there once it
  // knows how long the frame is held.
  PutWord(out, std::clamp(delay_cs, 0, 0xFFFF));
  out.push_back(transparent.value_or(0));
  out.push_back(0);
  out.push_back(0x2C);
  PutWord(out, at.left);
  PutWord(out, at.top);
  PutWord(out, at.width);
  PutWord(out, at.height);
  out.push_back(0x87);  // a local table of 2^(7+1) entries, not interlaced
  out.insert(out.end(), colours.begin(), colours.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

}  // namespace frontends
