/*
 * Builds a whole PNG in memory from palette indices or RGB bytes. Both public encoders hand their
 * pixels to Encode, which lays down the signature, the header, the optional shape and palette,
 * then one IDAT with every row and the closing IEND. PutChunk frames each part with its length and
 * CRC. When Deflate fails, its failure is returned and the half-built bytes are dropped.
 */
#include "host/png.h"

#include <array>

#include "host/deflate.h"
#include "platform/dac.h"

namespace host {

namespace {

// CRC-32 of ISO 3309, reflected, polynomial 0xEDB88320, as PNG's chunks use.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size) {
  // Built once, on the first call. Entry n is what eight single-bit steps make of the byte n, so
  // the loop below takes a whole byte per step: 128 shifts down to 1 in seven steps, and the
  // eighth gives 0xEDB88320.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// Most significant byte first, as PNG stores integers: 320 becomes 00 00 01 40.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void PutChunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data) {
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  // Taken after the length is written, because a chunk's CRC covers its type and data but not its
  // length. An empty chunk such as IEND still gets the CRC of its four letters.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutU32(out, Crc32(out.data() + start, out.size() - start));
}

// 8 bits deep; colour type 3 (indexed, with a palette) or 2 (RGB).
Result<std::vector<std::uint8_t>> Encode(const std::uint8_t* pixels, int width, int height, int bytes_per_pixel,
                                 const std::vector<std::uint8_t>* palette, std::optional<PixelShape> shape) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutU32(header, static_cast<std::uint32_t>(width));
  PutU32(header, static_cast<std::uint32_t>(height));
  const std::uint8_t colour_type = palette != nullptr ? 3 : 2;
  header.insert(header.end(), {8, colour_type, 0, 0, 0});
  PutChunk(out, "IHDR", header);
  if (shape) {
    // Unit 0: the ratio only, no size on paper.
    std::vector<std::uint8_t> physical;
    PutU32(physical, shape->across);
    PutU32(physical, shape->down);
    physical.push_back(0);
    PutChunk(out, "pHYs", physical);
  }
  if (palette != nullptr) PutChunk(out, "PLTE", *palette);

  const auto row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytes_per_pixel);
  std::vector<std::uint8_t> raw;
  // Each row carries one filter byte before its pixels: 320 x 200 indices make (320 + 1) * 200 =
  // 64,200 bytes.
  raw.reserve((row_bytes + 1) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * row_bytes;
    raw.insert(raw.end(), row, row + row_bytes);
  }
  Result<std::vector<std::uint8_t>> packed = Deflate(raw);
  if (!packed) return packed.error();
  PutChunk(out, "IDAT", *packed);
  PutChunk(out, "IEND", {});
  return out;
}

}  // namespace

Result<std::vector<std::uint8_t>> EncodeIndexedPng(const std::uint8_t* indices, int width, int height,
                                           const std::uint8_t* dac, std::optional<PixelShape> shape) {
  std::vector<std::uint8_t> palette(platform::kDacBytes);
  // `dac` must hold kDacBytes bytes. Only the low six bits of each count, so 0xFF is widened as
  // 63.
  for (int i = 0; i < platform::kDacBytes; ++i) {
    palette[static_cast<std::size_t>(i)] = platform::Expand6To8(dac[i] & 0x3F);
  }
  return Encode(indices, width, height, 1, &palette, shape);
}

Result<std::vector<std::uint8_t>> EncodeRgbPng(const std::uint8_t* rgb, int width, int height) {
  return Encode(rgb, width, height, 3, nullptr, std::nullopt);
}

}  // namespace host
