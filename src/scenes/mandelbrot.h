#pragma once
// The Mandelbrot scene's pieces: the iteration of one point, its colour and
// the palette-rotation test of the scan.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "arith/real48.h"

namespace scenes {

inline constexpr std::int16_t kMaxIterations = 100;

// The iteration (1..100) at which the squared modulus of z first reaches
// 10.0, or 0 when it stays below for all 100.
std::uint8_t EscapeIteration(arith::Real48 cr, arith::Real48 ci);

// 64 + n rem 50, n = iteration - 101: colours 15..64.
std::uint8_t EscapeColour(std::int16_t n);

// The pixel's offset 320 * row + column read as a signed 16-bit number, with
// a truncating remainder: past offset 32,767 the test fires where the offset
// mod 160 is 96.
bool TriggersRotation(std::int16_t column, std::int16_t row);

// Computes the escape iterations of every point of the scan, row by row, on
// host threads ahead of the caller. Row(r) blocks until row r is done; the
// values are those EscapeIteration gives. Where no thread can be started
// (or `max_threads` is 0), Row(r) computes the rows on the calling thread.
class EscapeRows {
 public:
  EscapeRows(std::span<const arith::Real48> cr_values, std::span<const arith::Real48> ci_values,
             unsigned max_threads = 16);
  ~EscapeRows();
  EscapeRows(const EscapeRows&) = delete;
  EscapeRows& operator=(const EscapeRows&) = delete;

  std::span<const std::uint8_t> Row(std::size_t row);

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

}  // namespace scenes
