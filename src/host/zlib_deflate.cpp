/*
 * Packs the bytes into one zlib stream with a single call, into a buffer sized beforehand for the
 * worst case, and reports a zlib error as a Failure.
 */
#include <zlib.h>

#include "host/deflate.h"

namespace host {

Result<std::vector<std::uint8_t>> Deflate(std::span<const std::uint8_t> bytes) {
  uLongf packed_size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<std::uint8_t> packed(packed_size);
  const int status = compress2(packed.data(), &packed_size, bytes.data(), static_cast<uLong>(bytes.size()), 6);
  if (status != Z_OK) {
    return Failure{std::string("cannot compress the picture: ") +
                   (status == Z_MEM_ERROR ? "out of memory" : "the compressor failed")};
  }
  packed.resize(packed_size);
  return packed;
}

}  // namespace host
