#include "record/video_repeats.h"

#include <cstddef>

#include "record/cabac_skips.h"
#include "record/h264_bits.h"

namespace frontends {

namespace {

using h264::BitReader;
using h264::BitWriter;
using h264::NalUnit;

constexpr std::uint8_t kSliceNal = 1;
constexpr std::uint8_t kIdrSliceNal = 5;
constexpr std::uint8_t kSpsNal = 7;
constexpr std::uint8_t kPpsNal = 8;
// The slice header up to the frame number fits in these many bytes.
constexpr std::size_t kHeaderBytes = 16;
// slice_type 5: a P slice, and every slice of the picture is one.
constexpr std::uint32_t kAllPSlices = 5;
// Profiles whose sequence parameter set carries the chroma format and depths.
constexpr std::uint8_t kHighProfiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};

}  // namespace

bool H264Repeats::Start(std::span<const std::uint8_t> parameter_sets) {
  bool have_sps = false, have_pps = false;
  for (const NalUnit& unit : h264::SplitNalUnits(parameter_sets)) {
    const std::vector<std::uint8_t> raw = h264::Unescape(unit.bytes.subspan(1));
    BitReader in(raw);
    if (unit.type() == kSpsNal && !have_sps) {
      const std::uint32_t profile = in.Bits(8);
      in.Bits(16);  // constraint flags, level
      in.Unsigned();  // seq_parameter_set_id
      for (const std::uint8_t high : kHighProfiles) {
        if (profile != high) continue;
        if (in.Unsigned() == 3) return false;  // 4:4:4, maybe with separate colour planes
        in.Unsigned();  // bit depths
        in.Unsigned();
        in.Bits(1);
        if (in.Bits(1) != 0) return false;  // scaling matrices
      }
      log2_max_frame_num_ = in.Unsigned() + 4;
      // Picture order from the frame number alone: a repeat adds no field of its own.
      if (in.Unsigned() != 2) return false;
      // One reference frame: the encoder's next picture predicts from the
      // latest frame, which a repeat leaves unchanged.
      if (in.Unsigned() != 1) return false;
      in.Bits(1);  // gaps_in_frame_num_value_allowed_flag
      const std::uint32_t width_mbs = in.Unsigned() + 1;
      const std::uint32_t height_mbs = in.Unsigned() + 1;
      if (in.Bits(1) != 1) return false;  // frame_mbs_only_flag: no fields
      if (in.failed() || log2_max_frame_num_ > 16) return false;
      max_frame_num_ = 1u << log2_max_frame_num_;
      macroblocks_ = width_mbs * height_mbs;
      have_sps = true;
    } else if (unit.type() == kPpsNal && !have_pps) {
      pps_id_ = in.Unsigned();
      in.Unsigned();  // seq_parameter_set_id
      cabac_ = in.Bits(1) != 0;
      in.Bits(1);  // bottom_field_pic_order_in_frame_present_flag
      if (in.Unsigned() != 0) return false;  // slice groups
      in.Unsigned();  // num_ref_idx_l0_default_active_minus1
      in.Unsigned();
      if (in.Bits(1) != 0) return false;  // weighted prediction
      in.Bits(2);
      slice_qp_ = 26 + in.Signed();  // pic_init_qp_minus26: a repeat's slice_qp_delta is 0
      in.Signed();  // pic_init_qs_minus26, chroma_qp_index_offset
      in.Signed();
      deblocking_control_present_ = in.Bits(1) != 0;
      in.Bits(1);  // constrained_intra_pred_flag
      redundant_pic_cnt_present_ = in.Bits(1) != 0;
      if (in.failed()) return false;
      have_pps = true;
    }
  }
  return have_sps && have_pps;
}

std::optional<std::vector<std::uint8_t>> H264Repeats::Renumber(std::span<const std::uint8_t> access_unit) {
  std::vector<std::uint8_t> out;
  out.reserve(access_unit.size() + 64);
  bool numbered = false;
  std::uint32_t frame_num = 0;
  for (const NalUnit& unit : h264::SplitNalUnits(access_unit)) {
    if (unit.type() != kSliceNal && unit.type() != kIdrSliceNal) {
      out.insert(out.end(), {0, 0, 0, 1});
      out.insert(out.end(), unit.bytes.begin(), unit.bytes.end());
      continue;
    }
    // Every slice of one picture has the same number; an IDR picture starts
    // again from 0, and a reference frame takes the next number.
    if (!numbered) {
      numbered = true;
      if (unit.type() == kIdrSliceNal) {
        frame_num = 0;
        frame_num_ = 0;
      } else {
        frame_num = NextFrameNum();
        if (unit.ref_idc() != 0) frame_num_ = frame_num;
      }
    }
    // Only the first bytes are unescaped and written again, up to a nonzero
    // byte past the frame number: the rest of the slice, escaped after such
    // a byte, stays as it is.
    std::vector<std::uint8_t> raw;
    std::size_t taken = 0;
    for (int zeros = 0; taken < unit.bytes.size() && (raw.size() < kHeaderBytes || raw.back() == 0); ++taken) {
      const std::uint8_t byte = unit.bytes[taken];
      if (zeros >= 2 && byte == 3) {
        zeros = 0;
        continue;
      }
      zeros = byte == 0 ? zeros + 1 : 0;
      raw.push_back(byte);
    }
    BitReader in(std::span<const std::uint8_t>(raw).subspan(1));
    in.Unsigned();  // first_mb_in_slice
    in.Unsigned();  // slice_type
    in.Unsigned();  // pic_parameter_set_id
    const std::size_t at = 8 + in.position();
    if (in.failed() || at + log2_max_frame_num_ > (raw.size() - 1) * 8) return std::nullopt;
    h264::PutBits(raw, at, static_cast<int>(log2_max_frame_num_), frame_num);
    h264::AppendNal(raw, out);
    out.insert(out.end(), unit.bytes.begin() + static_cast<std::ptrdiff_t>(taken), unit.bytes.end());
  }
  return out;
}

std::vector<std::uint8_t> H264Repeats::Repeat() {
  frame_num_ = NextFrameNum();
  BitWriter slice;
  slice.Bits(0, 1);  // forbidden_zero_bit
  slice.Bits(2, 2);  // nal_ref_idc: a reference frame
  slice.Bits(kSliceNal, 5);
  slice.Unsigned(0);  // first_mb_in_slice
  slice.Unsigned(kAllPSlices);
  slice.Unsigned(pps_id_);
  slice.Bits(frame_num_, static_cast<int>(log2_max_frame_num_));
  if (redundant_pic_cnt_present_) slice.Unsigned(0);
  slice.Bits(1, 1);  // num_ref_idx_active_override_flag: one reference
  slice.Unsigned(0);
  slice.Bits(0, 1);  // ref_pic_list_modification_flag_l0
  slice.Bits(0, 1);  // adaptive_ref_pic_marking_mode_flag: sliding window
  if (cabac_) slice.Unsigned(0);  // cabac_init_idc
  slice.Unsigned(0);  // slice_qp_delta
  if (deblocking_control_present_) slice.Unsigned(1);  // nothing to filter
  // Every macroblock skipped: each copies the one at its place in the
  // reference, its motion predicted as zero from skipped neighbours.
  std::vector<std::uint8_t> out;
  if (cabac_) {
    h264::WriteSkippedCabacSliceData(slice, macroblocks_, slice_qp_);
    h264::AppendNal(slice.FinishAfterStopBit(), out);
  } else {
    slice.Unsigned(macroblocks_);  // mb_skip_run
    h264::AppendNal(slice.Finish(), out);
  }
  return out;
}

}  // namespace frontends
