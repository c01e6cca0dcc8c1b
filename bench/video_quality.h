#pragma once
// How close a lossy recording comes to the lossless one of the same run:
// the PSNR of every frame over its 8-bit R, G, B, the lossless picture
// enlarged by whole pixels to the lossy one's size.

#include <filesystem>
#include <optional>
#include <string>

namespace bench {

struct Fidelity {
  double floor_db = 0;  // the worst frame's PSNR
  long worst_frame = 0;
  long frames = 0;
};

// nullopt and `why_not` when either file cannot be read, or when their
// frames do not pair up one for one.
std::optional<Fidelity> CompareWithLossless(const std::filesystem::path& lossy, const std::filesystem::path& lossless,
                                            std::string& why_not);

}  // namespace bench
