#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>

#include "scenes/mandelbrot.h"

namespace scenes {

using arith::Real48;

namespace {

// 2.0 x value: the significand of 2.0 is exactly 1, so the product is the
// value with its exponent one higher, unless it is 0 or would overflow.
Real48 Twice(Real48 value) {
  static const Real48 kTwo = Real48::FromInt(2);
  if (value.IsZero() || value.exponent() == 255) return arith::Multiply(kTwo, value);
  return Real48::FromPacked(value.packed() + (std::uint64_t{1} << 39));
}

}  // namespace

std::uint8_t EscapeIteration(Real48 cr, Real48 ci) {
  static const Real48 kEscapeBound = Real48::FromInt(10);
  static const Real48 kFour = Real48::FromInt(4);
  Real48 zr;
  Real48 zi;
  // Each operation rounds, so this order fixes the results bit for bit. The
  // squares of the escape test are the squares the next iteration starts
  // with: the same operands give the same bits.
  Real48 a;  // zi^2
  Real48 b;  // zr^2
  for (int iteration = 1; iteration <= kMaxIterations; ++iteration) {
    const Real48 new_zr = arith::Add(arith::Subtract(b, a), cr);
    const Real48 new_zi = arith::Add(arith::Multiply(Twice(zr), zi), ci);
    zr = new_zr;
    zi = new_zi;
    a = arith::Square(zi);
    b = arith::Square(zr);
    // Two squares below 4.0 round to a sum of at most 8.0, so the sum need
    // not be formed; squares are never negative, so their packed bits order
    // as their values.
    if (a.packed() < kFour.packed() && b.packed() < kFour.packed()) continue;
    if (arith::Compare(arith::Add(b, a), kEscapeBound) >= 0) return static_cast<std::uint8_t>(iteration);
  }
  return 0;
}

struct EscapeRows::Shared {
  std::span<const Real48> cr_values;
  std::span<const Real48> ci_values;
  std::vector<std::uint8_t> iterations;
  std::vector<std::atomic<bool>> ready;
  // A runtime fault in a worker reaches the demo thread when it replays that row.
  std::vector<std::exception_ptr> faults;
  std::atomic<std::size_t> next_row{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;

  Shared(std::span<const Real48> cr, std::span<const Real48> ci)
      : cr_values(cr), ci_values(ci), iterations(cr.size() * ci.size()), ready(ci.size()), faults(ci.size()) {}

  // Rows are handed out in scan order, so the rows the replay needs first
  // are done first. Returns false when every row is taken.
  bool ComputeNextRow() {
    const std::size_t row = next_row.fetch_add(1);
    if (row >= ci_values.size()) return false;
    std::uint8_t* out = &iterations[row * cr_values.size()];
    try {
      for (std::size_t k = 0; k < cr_values.size(); ++k) out[k] = EscapeIteration(cr_values[k], ci_values[row]);
    } catch (...) {
      faults[row] = std::current_exception();
    }
    ready[row].store(true, std::memory_order_release);
    ready[row].notify_all();
    return true;
  }

  void Work() {
    while (!stop.load(std::memory_order_relaxed) && ComputeNextRow()) {
    }
  }
};

EscapeRows::EscapeRows(std::span<const Real48> cr_values, std::span<const Real48> ci_values, unsigned max_threads)
    : shared_(std::make_unique<Shared>(cr_values, ci_values)) {
  const unsigned threads = std::min(std::max(std::thread::hardware_concurrency(), 1u), max_threads);
  for (unsigned t = 0; t < threads; ++t) {
    try {
      shared_->workers.emplace_back([shared = shared_.get()] { shared->Work(); });
    } catch (const std::system_error&) {
      // A host that cannot start a thread: the rows left are computed on the
      // demo thread as they are asked for.
      break;
    }
  }
}

// The workers stop after their current row and are joined.
EscapeRows::~EscapeRows() {
  shared_->stop.store(true, std::memory_order_relaxed);
  for (std::thread& worker : shared_->workers) worker.join();
}

std::span<const std::uint8_t> EscapeRows::Row(std::size_t row) {
  if (shared_->workers.empty()) {
    while (!shared_->ready[row].load(std::memory_order_acquire) && shared_->ComputeNextRow()) {
    }
  }
  shared_->ready[row].wait(false, std::memory_order_acquire);
  if (shared_->faults[row]) std::rethrow_exception(shared_->faults[row]);
  return {&shared_->iterations[row * shared_->cr_values.size()], shared_->cr_values.size()};
}

}  // namespace scenes
