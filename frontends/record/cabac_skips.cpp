#include "record/cabac_skips.h"

#include <algorithm>
#include <array>

namespace frontends::h264 {

namespace {

// rangeTabLPS (Table 9-44): the range of the least probable symbol, by the
// probability state and bits 6 and 7 of the current range.
constexpr std::uint8_t kRangeLps[64][4] = {
    {128, 176, 208, 240}, {128, 167, 197, 227}, {128, 158, 187, 216}, {123, 150, 178, 205}, {116, 142, 169, 195},
    {111, 135, 160, 185}, {105, 128, 152, 175}, {100, 122, 144, 166}, {95, 116, 137, 158},  {90, 110, 130, 150},
    {85, 104, 123, 142},  {81, 99, 117, 135},   {77, 94, 111, 128},   {73, 89, 105, 122},   {69, 85, 100, 116},
    {66, 80, 95, 110},    {62, 76, 90, 104},    {59, 72, 86, 99},     {56, 69, 81, 94},     {53, 65, 77, 89},
    {51, 62, 73, 85},     {48, 59, 69, 80},     {46, 56, 66, 76},     {43, 53, 63, 72},     {41, 50, 59, 69},
    {39, 48, 56, 65},     {37, 45, 54, 62},     {35, 43, 51, 59},     {33, 41, 48, 56},     {32, 39, 46, 53},
    {30, 37, 43, 50},     {29, 35, 41, 48},     {27, 33, 39, 45},     {26, 31, 37, 43},     {24, 30, 35, 41},
    {23, 28, 33, 39},     {22, 27, 32, 37},     {21, 26, 30, 35},     {20, 24, 29, 33},     {19, 23, 27, 31},
    {18, 22, 26, 30},     {17, 21, 25, 28},     {16, 20, 23, 27},     {15, 19, 22, 25},     {14, 18, 21, 24},
    {14, 17, 20, 23},     {13, 16, 19, 22},     {12, 15, 18, 21},     {12, 14, 17, 20},     {11, 14, 16, 19},
    {11, 13, 15, 18},     {10, 12, 15, 17},     {10, 12, 14, 16},     {9, 11, 13, 15},      {9, 11, 12, 14},
    {8, 10, 12, 14},      {8, 9, 11, 13},       {7, 9, 11, 12},       {7, 9, 10, 12},       {7, 8, 10, 11},
    {6, 8, 9, 11},        {6, 7, 9, 10},        {6, 7, 8, 9},         {2, 2, 2, 2},
};

// transIdxLPS (Table 9-45): the state after a least probable symbol; after
// a most probable one it rises by one up to 62.
constexpr std::uint8_t kNextStateLps[64] = {
    0,  0,  1,  2,  2,  4,  4,  5,  6,  7,  8,  9,  9,  11, 11, 12, 13, 13, 15, 15, 16, 16,
    18, 18, 19, 19, 21, 21, 22, 22, 23, 24, 24, 25, 26, 26, 27, 27, 28, 29, 29, 30, 30, 30,
    31, 32, 32, 33, 33, 33, 34, 34, 35, 35, 35, 36, 36, 36, 37, 37, 37, 38, 38, 63,
};

// m and n of context 11, mb_skip_flag of a macroblock whose neighbours are
// skipped or absent, for cabac_init_idc 0 (Table 9-13).
constexpr int kSkipContextM = 23;
constexpr int kSkipContextN = 33;

class ArithmeticWriter {
 public:
  explicit ArithmeticWriter(BitWriter& out) : out_(out) {}

  void Decision(std::uint8_t& state, std::uint8_t& most_probable, std::uint32_t bin) {
    const std::uint32_t lps_range = kRangeLps[state][(range_ >> 6) & 3];
    range_ -= lps_range;
    if (bin != most_probable) {
      low_ += range_;
      range_ = lps_range;
      if (state == 0) most_probable = static_cast<std::uint8_t>(1 - most_probable);
      state = kNextStateLps[state];
    } else {
      state = static_cast<std::uint8_t>(std::min(state + 1, 62));
    }
    Renormalise();
  }

  // end_of_slice_flag; a 1 ends the slice and flushes the coder.
  void Terminate(std::uint32_t bin) {
    range_ -= 2;
    if (bin == 0) {
      Renormalise();
      return;
    }
    low_ += range_;
    range_ = 2;
    Renormalise();
    Put((low_ >> 9) & 1);
    // The last of these two bits is the slice's stop bit.
    out_.Bits(((low_ >> 7) & 3) | 1, 2);
  }

 private:
  void Renormalise() {
    while (range_ < 256) {
      if (low_ < 256) {
        Put(0);
      } else if (low_ >= 512) {
        low_ -= 512;
        Put(1);
      } else {
        low_ -= 256;
        ++outstanding_;
      }
      range_ <<= 1;
      low_ <<= 1;
    }
  }

  void Put(std::uint32_t bit) {
    if (first_bit_) {
      first_bit_ = false;
    } else {
      out_.Bit(bit);
    }
    for (; outstanding_ > 0; --outstanding_) out_.Bit(1 - bit);
  }

  BitWriter& out_;
  std::uint32_t low_ = 0;
  std::uint32_t range_ = 510;
  bool first_bit_ = true;
  std::uint32_t outstanding_ = 0;
};

}  // namespace

void WriteSkippedCabacSliceData(BitWriter& out, std::uint32_t macroblocks, int slice_qp) {
  while (!out.aligned()) out.Bit(1);
  // The context's initial state from the slice's quantiser (9.3.1.1).
  const int pre_state = std::clamp(((kSkipContextM * std::clamp(slice_qp, 0, 51)) >> 4) + kSkipContextN, 1, 126);
  std::uint8_t most_probable = pre_state <= 63 ? 0 : 1;
  auto state = static_cast<std::uint8_t>(pre_state <= 63 ? 63 - pre_state : pre_state - 64);
  ArithmeticWriter coder(out);
  for (std::uint32_t mb = 0; mb < macroblocks; ++mb) {
    coder.Decision(state, most_probable, 1);
    coder.Terminate(mb + 1 == macroblocks ? 1 : 0);
  }
}

}  // namespace frontends::h264
