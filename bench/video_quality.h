#pragma once
// How close a lossy recording comes to the lossless one of the same run,
// frame by frame, the lossless picture enlarged by whole pixels (each way
// by its own factor) to the lossy one's size: the PSNR over Y', Cb and Cr against the lossless picture in
// 4:2:0, weighted by their samples as FFmpeg's psnr filter reports it, and,
// for reference, the PSNR over R, G and B of the decoded picture turned back
// into colours against the palette's.

#include <filesystem>
#include <optional>
#include <string>

namespace bench {

struct Fidelity {
  double floor_db = 99;  // the worst frame's PSNR over Y', Cb and Cr
  long worst_frame = 0;
  double rgb_floor_db = 99;  // the worst frame's PSNR over R, G and B
  long frames = 0;
};

// nullopt and `why_not` when either file cannot be read, or when their
// frames do not pair up one for one.
std::optional<Fidelity> CompareWithLossless(const std::filesystem::path& lossy, const std::filesystem::path& lossless,
                                            std::string& why_not);

}  // namespace bench
