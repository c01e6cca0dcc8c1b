#pragma once
// Repeated pictures in an H.264 stream without the encoder: most frames of the
// demo show what the previous one did, and an encoder spends milliseconds on
// each such frame to learn that every macroblock is unchanged. A repeat frame
// is a P slice whose macroblocks are all skipped, a dozen bytes long, which
// decodes to an exact copy of the frame before it.
//
// A repeat is a reference frame, so it takes a frame number; the encoder does
// not know about it, so the frame numbers of the encoder's own slices are
// written again to follow on. That works for the streams the recorder asks
// for: one reference frame, picture order taken from the frame number, no
// weighted prediction; CAVLC or CABAC.
// Both work on Annex B byte streams (start codes before each NAL unit).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace frontends {

class H264Repeats {
 public:
  // Reads the encoder's sequence and picture parameter sets. False (and no
  // repeats to be made) when the stream uses anything a repeat cannot follow.
  bool Start(std::span<const std::uint8_t> parameter_sets);

  // The encoder's access unit with its slices numbered on from the frames
  // written so far; nullopt when a slice cannot be read.
  std::optional<std::vector<std::uint8_t>> Renumber(std::span<const std::uint8_t> access_unit);

  // The next repeat frame, one access unit.
  std::vector<std::uint8_t> Repeat();

 private:
  std::uint32_t NextFrameNum() const { return (frame_num_ + 1) & (max_frame_num_ - 1); }

  std::uint32_t log2_max_frame_num_ = 0;
  std::uint32_t max_frame_num_ = 0;
  std::uint32_t macroblocks_ = 0;
  std::uint32_t pps_id_ = 0;
  bool redundant_pic_cnt_present_ = false;
  bool cabac_ = false;
  int slice_qp_ = 26;
  bool deblocking_control_present_ = false;
  // The frame number of the last reference frame written.
  std::uint32_t frame_num_ = 0;
};

}  // namespace frontends
