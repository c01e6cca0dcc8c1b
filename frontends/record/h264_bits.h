#pragma once
// The byte and bit layers of an H.264 stream as the repeat frames need them:
// NAL units in an Annex B stream, the escaping of their payloads, and bits
// read and written most significant first with Exp-Golomb codes.

#include <cstdint>
#include <span>
#include <vector>

namespace frontends::h264 {

struct NalUnit {
  std::span<const std::uint8_t> bytes;  // header byte and escaped payload
  std::uint8_t type() const { return bytes[0] & 0x1F; }
  std::uint8_t ref_idc() const { return static_cast<std::uint8_t>(bytes[0] >> 5 & 3); }
};

// The NAL units of an Annex B stream, each without its start code and
// without the zero bytes that may pad it before the next.
std::vector<NalUnit> SplitNalUnits(std::span<const std::uint8_t> stream);

// The payload with its emulation prevention bytes (the 3 of 00 00 03) removed.
std::vector<std::uint8_t> Unescape(std::span<const std::uint8_t> escaped);

// Appends a start code and the NAL unit, escaped so that no start code
// appears inside it.
void AppendNal(std::span<const std::uint8_t> raw, std::vector<std::uint8_t>& out);

class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint32_t Bits(int count);
  // ue(v), the Exp-Golomb code: leading zeros, a one, as many bits again.
  std::uint32_t Unsigned();
  // se(v): 1, -1, 2, -2, ... for the codes 1, 2, 3, 4, ...
  std::int32_t Signed();

  std::size_t position() const { return position_; }
  bool failed() const { return failed_; }

 private:
  std::uint32_t Bit();

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  bool failed_ = false;
};

class BitWriter {
 public:
  void Bit(std::uint32_t bit);
  void Bits(std::uint32_t value, int count);
  void Unsigned(std::uint32_t value);
  bool aligned() const { return used_ == 0; }
  // rbsp_trailing_bits: a stop bit, then zeros to the byte boundary.
  std::vector<std::uint8_t> Finish();
  // Zeros to the byte boundary, after a stop bit already written.
  std::vector<std::uint8_t> FinishAfterStopBit();

 private:
  std::vector<std::uint8_t> bytes_;
  int used_ = 0;
};

// Overwrites `count` bits of `bytes` from bit `position` with `value`.
void PutBits(std::vector<std::uint8_t>& bytes, std::size_t position, int count, std::uint32_t value);

}  // namespace frontends::h264
