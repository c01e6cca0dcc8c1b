/*
 * Every draw steps one shared seed, so a result depends on how many draws came before it, whatever
 * their n.
 */
#include "toolkit/random.h"

#include "platform/pc.h"

namespace toolkit {

std::uint32_t RandomSeed = 0;

std::uint16_t RandomBelow(std::uint16_t n) {
  platform::Charge(platform::Cost::RandomDraw);
  RandomSeed = RandomSeed * 0x08088405u + 1u;
  // From seed 0 the first draw gives 0; the second makes the seed 08088406h, whose high word 2056
  // gives 146 for n = 191.
  const auto high = static_cast<std::uint16_t>(RandomSeed >> 16);
  if (n == 0) return 0;
  return static_cast<std::uint16_t>(high % n);
}

void SeedFromClock() {
  platform::Pc& p = platform::g_pc;
  const platform::TimeOfDay t = p.dos.ReadTimeOfDay(p.clock.now);
  const std::uint32_t low = static_cast<std::uint32_t>(t.hour) << 8 | t.minute;
  const std::uint32_t high = static_cast<std::uint32_t>(t.second) << 8 | t.hundredths;
  RandomSeed = high << 16 | low;
}

void ResetRandom() { RandomSeed = 0; }

}  // namespace toolkit
