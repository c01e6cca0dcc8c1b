/*
 * Splits a byte stream into NAL units, removes or adds their escape bytes, and reads, writes or
 * patches single bits. Reading goes from split to unescape to bit reader; writing goes from bit
 * writer to the append step, which escapes. The split units are views into the stream, so it must
 * outlive them.
 */
#include "record/h264_bits.h"

#include <cstring>

namespace frontends::h264 {

std::vector<NalUnit> SplitNalUnits(std::span<const std::uint8_t> stream) {
  std::vector<NalUnit> units;
  const std::uint8_t* const begin = stream.data();
  const std::uint8_t* const end = begin + stream.size();
  const std::uint8_t* start = nullptr;
  // Trimming zeros also removes the first byte of a following four-byte start code, 00 00 00 01. A
  // unit with nothing left is dropped, so a unit's header byte can be read without a check.
  auto finish = [&](const std::uint8_t* last) {
    while (last > start && last[-1] == 0) --last;
    if (last > start) units.push_back(NalUnit{std::span(start, last)});
  };
  // A start code is 00 00 01; the search runs over the 01s.
  for (const std::uint8_t* at = begin + 2; at < end;) {
    at = static_cast<const std::uint8_t*>(std::memchr(at, 1, static_cast<std::size_t>(end - at)));
    if (at == nullptr) break;
    if (at[-1] == 0 && at[-2] == 0) {
      if (start != nullptr) finish(at - 2);
      start = at + 1;
    }
    at += 1;
  }
  if (start != nullptr) finish(end);
  return units;
}

std::vector<std::uint8_t> Unescape(std::span<const std::uint8_t> escaped) {
  std::vector<std::uint8_t> raw;
  raw.reserve(escaped.size());
  int zeros = 0;
  for (const std::uint8_t byte : escaped) {
    if (zeros >= 2 && byte == 3) {
      zeros = 0;
      continue;
    }
    zeros = byte == 0 ? zeros + 1 : 0;
    raw.push_back(byte);
  }
  return raw;
}

void AppendNal(std::span<const std::uint8_t> raw, std::vector<std::uint8_t>& out) {
  out.insert(out.end(), {0, 0, 0, 1});
  int zeros = 0;
  for (const std::uint8_t byte : raw) {
    // A byte of 0 to 3 after two zeros gets a 3 before it, and the count restarts: 00 00 00 00
    // becomes 00 00 03 00 00.
    if (zeros >= 2 && byte <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    zeros = byte == 0 ? zeros + 1 : 0;
    out.push_back(byte);
  }
}

std::uint32_t BitReader::Bits(int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 1 | Bit();
  return value;
}

// The bits 00101 have two leading zeros, then 01 after the one: 4 - 1 + 1 = 4. The limit of 31
// zeros keeps the result in 32 bits and ends the loop when the input runs out.
std::uint32_t BitReader::Unsigned() {
  int zeros = 0;
  while (Bit() == 0) {
    if (++zeros > 31) {
      failed_ = true;
      return 0;
    }
  }
  return static_cast<std::uint32_t>((std::uint64_t{1} << zeros) - 1 + Bits(zeros));
}

std::int32_t BitReader::Signed() {
  const std::uint32_t code = Unsigned();
  const auto magnitude = static_cast<std::int32_t>((code + 1) / 2);
  return code % 2 == 1 ? magnitude : -magnitude;
}

std::uint32_t BitReader::Bit() {
  // Past the end, reads give 0 and the failure stays set, so callers can read several fields and
  // test failed() once.
  if (position_ >= bytes_.size() * 8) {
    failed_ = true;
    return 0;
  }
  const std::uint32_t bit = bytes_[position_ / 8] >> (7 - position_ % 8) & 1;
  ++position_;
  return bit;
}

void BitWriter::Bit(std::uint32_t bit) {
  if (used_ == 0) bytes_.push_back(0);
  bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | bit << (7 - used_));
  used_ = (used_ + 1) % 8;
}

void BitWriter::Bits(std::uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) Bit(value >> i & 1);
}

// The value plus one is written behind one zero fewer than it has bits: 4 gives 5, or 101, so
// 00101.
void BitWriter::Unsigned(std::uint32_t value) {
  const std::uint64_t code = std::uint64_t{value} + 1;
  int length = 0;
  while (code >> (length + 1) != 0) ++length;
  Bits(0, length);
  Bits(static_cast<std::uint32_t>(code), length + 1);
}

std::vector<std::uint8_t> BitWriter::Finish() {
  Bit(1);
  return FinishAfterStopBit();
}

std::vector<std::uint8_t> BitWriter::FinishAfterStopBit() {
  while (used_ != 0) Bit(0);
  // The bytes are moved out, which leaves the writer empty.
  return std::move(bytes_);
}

// The vector is not grown, so the whole range must lie inside it. Old bits may be 1, so zeros are
// written too.
void PutBits(std::vector<std::uint8_t>& bytes, std::size_t position, int count, std::uint32_t value) {
  for (int i = 0; i < count; ++i, ++position) {
    const auto mask = static_cast<std::uint8_t>(0x80 >> (position % 8));
    if (value >> (count - 1 - i) & 1) {
      bytes[position / 8] = static_cast<std::uint8_t>(bytes[position / 8] | mask);
    } else {
      bytes[position / 8] = static_cast<std::uint8_t>(bytes[position / 8] & ~mask);
    }
  }
}

}  // namespace frontends::h264
