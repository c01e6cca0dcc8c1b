#pragma once
// Instants on a run's timeline, as --seek, --until and a page's ?t= give
// them: a time from the start of the run (M:SS, M:SS.s, M:SS.ss, or seconds
// alone), or the name of a mark of the first pass.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/retrace.h"

namespace driver {

struct Target {
  enum class Kind : std::uint8_t { Instant, Mark };
  Kind kind = Kind::Instant;
  platform::Ticks instant = 0;  // Instant: emulated ticks from power-on
  std::uint32_t pass = 1;       // Mark: the pass and the step its mark starts
  std::size_t step = 0;
};

std::optional<Target> ParseTarget(std::string_view text);

// M:SS.ss, the way ParseTarget reads it back (hundredths rounded down).
std::string FormatInstant(platform::Ticks instant);

}  // namespace driver
