#pragma once
// SHA-256 (FIPS 180-4), for comparing files with stored digests in
// sha256sum's format.

#include <cstdint>
#include <span>
#include <string>

namespace testing_support {

// The digest as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace testing_support
