#pragma once
// The slice data of a CABAC P slice in which every macroblock is skipped:
// per macroblock an mb_skip_flag of 1 and an end_of_slice_flag, coded by
// the arithmetic coder of H.264 clause 9.3.4 and ended by its flush, which
// writes the stop bit.

#include <cstdint>

#include "record/h264_bits.h"

namespace frontends::h264 {

// Appends cabac_alignment_one_bits and the coded flags of `macroblocks`
// skipped macroblocks, for a slice with cabac_init_idc 0 at `slice_qp`.
void WriteSkippedCabacSliceData(BitWriter& out, std::uint32_t macroblocks, int slice_qp);

}  // namespace frontends::h264
