#pragma once
// The random integers of every scene: a 32-bit linear congruential generator,
// seed := seed * 08088405h + 1 (mod 2^32), whose draw is the seed's high 16
// bits modulo n. The seed is 0 at program start.

#include <cstdint>

namespace toolkit {

extern std::uint32_t RandomSeed;

// 0..n-1, or 0 for n = 0; the seed advances in both cases.
std::uint16_t RandomBelow(std::uint16_t n);
// The DOS time of day: low word hour * 256 + minute, high word
// second * 256 + hundredths.
void SeedFromClock();
void ResetRandom();

}  // namespace toolkit
