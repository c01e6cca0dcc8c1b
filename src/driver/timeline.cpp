/*
 * Converts between text and points on the timeline, counting in whole hundredths of a second on
 * the way. ParseTarget tries the mark names first and reads a time only when none matches;
 * FormatInstant goes from ticks to text.
 */
#include "driver/timeline.h"

#include <cstdio>

#include "driver/pass.h"

namespace driver {

namespace {

// Digits only, at most `most` of them, into `value`.
bool ReadDigits(std::string_view text, std::size_t most, std::uint64_t& value) {
  // The length limit also keeps value from overflowing: callers allow at most 6 digits.
  if (text.empty() || text.size() > most) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

// "S", "S.s" or "S.ss": hundredths of a second.
bool ReadSeconds(std::string_view text, std::size_t most_digits, std::uint64_t& hundredths) {
  const std::size_t dot = text.find('.');
  std::uint64_t whole = 0;
  if (!ReadDigits(text.substr(0, dot), most_digits, whole)) return false;
  hundredths = whole * 100;
  if (dot == std::string_view::npos) return true;
  const std::string_view fraction = text.substr(dot + 1);
  std::uint64_t digits = 0;
  if (!ReadDigits(fraction, 2, digits)) return false;
  // A single digit means tenths: ".5" adds 50, ".05" adds 5. A dot with nothing after it has
  // already failed.
  hundredths += fraction.size() == 1 ? digits * 10 : digits;
  return true;
}

}  // namespace

std::optional<Target> ParseTarget(std::string_view text) {
  if (const std::size_t step = StepOfMark(text); step < PassSteps().size()) {
    return Target{Target::Kind::Mark, 0, 1, step};
  }
  std::uint64_t hundredths = 0;
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    // Seconds alone: up to a day's worth of digits.
    if (!ReadSeconds(text, 6, hundredths)) return std::nullopt;
  } else {
    std::uint64_t minutes = 0;
    const std::string_view seconds = text.substr(colon + 1);
    if (!ReadDigits(text.substr(0, colon), 5, minutes)) return std::nullopt;
    // After a colon the seconds need two digits, 00 to 59: "1:5" is too short and "1:60" fails on
    // its first digit.
    if (seconds.size() < 2 || seconds[0] < '0' || seconds[0] > '5') return std::nullopt;
    if (seconds.size() > 2 && seconds[2] != '.') return std::nullopt;
    if (!ReadSeconds(seconds, 2, hundredths)) return std::nullopt;
    // "1:23.4" gives 2340 + 1 * 6000 = 8340 hundredths, which FormatInstant prints as 1:23.40.
    hundredths += minutes * 6000;
  }
  const auto instant = static_cast<platform::Ticks>(hundredths) * (platform::kTicksPerMs * 10);
  return Target{Target::Kind::Instant, instant, 1, 0};
}

std::string FormatInstant(platform::Ticks instant) {
  // An instant before the start prints as 0:00.00.
  const long long hundredths = instant < 0 ? 0 : instant / (platform::kTicksPerMs * 10);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
  return text;
}

}  // namespace driver
