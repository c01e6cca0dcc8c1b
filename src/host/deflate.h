#pragma once
// The zlib stream inside a PNG's IDAT. Natively zlib makes it
// (zlib_deflate.cpp); in the Node entry the runtime's own zlib does
// (frontends/web/node_deflate.cpp), as the WebAssembly toolchain here has
// no zlib of its own to link.

#include <cstdint>
#include <span>
#include <vector>

#include "host/result.h"

namespace host {

// A zlib stream (RFC 1950) of `bytes` at compression level 6; fails only
// when the compressor does (out of memory).
Result<std::vector<std::uint8_t>> Deflate(std::span<const std::uint8_t> bytes);

}  // namespace host
