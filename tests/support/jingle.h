#pragma once
// The title jingle's tones: step i sounds 1000 + 100 i Hz, which the timer
// gets as the reload 1,193,181 / (1000 + 100 i), truncated.

#include <array>
#include <cstdint>

namespace testing_support {

inline constexpr std::array<std::uint32_t, 20> kJingleReloads = {
    1084, 994, 917, 852, 795, 745, 701, 662, 627, 596,  // 1,100 .. 2,000 Hz
    568,  542, 518, 497, 477, 458, 441, 426, 411, 397,  // 2,100 .. 3,000 Hz
};

// The reload of step 1..20.
inline std::uint32_t JingleReload(int step) { return kJingleReloads[static_cast<std::size_t>(step - 1)]; }

}  // namespace testing_support
