// Dependent chains of Real48 arithmetic beside the same chains on double:
// each step needs the previous result, so the time per step is the
// operation's latency. The operands come in pairs (r, -r) for sums and
// (r, 1/r) for products, so the chain stays near 1 and never faults.

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <random>
#include <string>

#include "arith/real48.h"
#include "figures.h"

namespace {

using arith::Real48;

constexpr std::size_t kChainLength = 1024;

struct Operands {
  std::array<double, kChainLength> sums{};
  std::array<double, kChainLength> products{};
};

const Operands& TheOperands() {
  static const Operands operands = [] {
    Operands o;
    std::mt19937_64 engine(48);
    std::uniform_real_distribution<double> spread(0.5, 1.5);
    for (std::size_t i = 0; i < kChainLength; i += 2) {
      const double r = spread(engine);
      o.sums[i] = r;
      o.sums[i + 1] = -r;
      o.products[i] = r;
      o.products[i + 1] = 1.0 / r;
    }
    return o;
  }();
  return operands;
}

template <typename T>
std::array<T, kChainLength> Convert(const std::array<double, kChainLength>& values) {
  std::array<T, kChainLength> converted{};
  for (std::size_t i = 0; i < kChainLength; ++i) {
    if constexpr (std::is_same_v<T, Real48>) {
      converted[i] = Real48::FromDouble(values[i]);
    } else {
      converted[i] = values[i];
    }
  }
  return converted;
}

template <typename T>
T One() {
  if constexpr (std::is_same_v<T, Real48>) {
    return Real48::FromInt(1);
  } else {
    return 1.0;
  }
}

template <typename T, typename Step>
void RunChain(benchmark::State& state, const std::array<double, kChainLength>& source, Step step) {
  const std::array<T, kChainLength> operands = Convert<T>(source);
  T x = One<T>();
  for (auto _ : state) {
    for (const T& operand : operands) x = step(x, operand);
    benchmark::DoNotOptimize(x);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kChainLength));
}

template <typename T>
void BM_Add(benchmark::State& state) {
  RunChain<T>(state, TheOperands().sums, [](T a, T b) { return a + b; });
}

template <typename T>
void BM_Subtract(benchmark::State& state) {
  RunChain<T>(state, TheOperands().sums, [](T a, T b) { return a - b; });
}

template <typename T>
void BM_Multiply(benchmark::State& state) {
  RunChain<T>(state, TheOperands().products, [](T a, T b) { return a * b; });
}

template <typename T>
void BM_Divide(benchmark::State& state) {
  RunChain<T>(state, TheOperands().products, [](T a, T b) { return a / b; });
}

BENCHMARK(BM_Add<double>)->Name("Add/double");
BENCHMARK(BM_Add<Real48>)->Name("Add/Real48");
BENCHMARK(BM_Subtract<double>)->Name("Subtract/double");
BENCHMARK(BM_Subtract<Real48>)->Name("Subtract/Real48");
BENCHMARK(BM_Multiply<double>)->Name("Multiply/double");
BENCHMARK(BM_Multiply<Real48>)->Name("Multiply/Real48");
BENCHMARK(BM_Divide<double>)->Name("Divide/double");
BENCHMARK(BM_Divide<Real48>)->Name("Divide/Real48");

// Real48 arithmetic may take at most four times as long as double's.
const bool kRatios = [] {
  for (const char* op : {"Add", "Subtract", "Multiply", "Divide"}) {
    const std::string base(op);
    bench::RegisterRatio(base + ": Real48 / double", base + "/Real48", base + "/double", 4.0);
  }
  return true;
}();

}  // namespace
