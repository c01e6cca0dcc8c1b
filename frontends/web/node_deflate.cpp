// The Node entry's zlib streams come from Node's own zlib module: the
// WebAssembly toolchain here brings no zlib to link. Node's compressor
// matches zlib's format, not its bytes, so a PNG from here decodes to the
// same picture as the native program's without being the same file.

#include <emscripten.h>

#include "host/deflate.h"

namespace {

// The stream's length, or -1 when it is longer than `capacity`, -2 when
// the compressor failed.
EM_JS(int, NodeDeflate, (const std::uint8_t* bytes, int size, std::uint8_t* out, int capacity), {
  try {
    const packed = require('zlib').deflateSync(HEAPU8.subarray(bytes, bytes + size), {level: 6});
    if (packed.length > capacity) return -1;
    HEAPU8.set(packed, out);
    return packed.length;
  } catch (e) {
    return -2;
  }
});

}  // namespace

namespace host {

Result<std::vector<std::uint8_t>> Deflate(std::span<const std::uint8_t> bytes) {
  // zlib's own bound for a stream of stored blocks, and some to spare.
  std::vector<std::uint8_t> packed(bytes.size() + bytes.size() / 1000 + 64);
  const int size = NodeDeflate(bytes.data(), static_cast<int>(bytes.size()), packed.data(),
                               static_cast<int>(packed.size()));
  if (size < 0) return Failure{"cannot compress the picture: the compressor failed"};
  packed.resize(static_cast<std::size_t>(size));
  return packed;
}

}  // namespace host
