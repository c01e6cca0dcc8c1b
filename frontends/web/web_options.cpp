#include "web/web_options.h"

#include <array>

namespace frontends {

namespace {

struct Spelling {
  WebEntry entry = WebEntry::Page;
  std::string_view name;

  std::string Named() const { return (entry == WebEntry::Node ? "--" : "") + driver::Printable(name); }
};

std::string Bad(const Spelling& option, std::string_view value, std::string_view expected) {
  return "quorl: bad value for " + option.Named() + ": '" + driver::Printable(value) + "' (expected " +
         std::string(expected) + ")";
}

std::optional<std::uint8_t> TwoDigits(std::string_view text, int max) {
  if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return std::nullopt;
  const int value = (text[0] - '0') * 10 + (text[1] - '0');
  if (value > max) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

// The address is printed on the console: printable ASCII without blanks.
bool ValidEmail(std::string_view text) {
  if (text.empty() || text.size() > 200) return false;
  for (const char c : text) {
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

std::string SpeedNames() {
  std::string names;
  for (const auto& preset : platform::SpeedPresets()) names += (names.empty() ? "" : ", ") + preset.name;
  return names;
}

std::optional<driver::StartPoint> StartPointNamed(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, driver::StartPoint>, 4> kPoints = {{
      {"title", driver::StartPoint::Title},
      {"greetings", driver::StartPoint::Greetings},
      {"walk", driver::StartPoint::Walk},
      {"mandelbrot", driver::StartPoint::Mandelbrot},
  }};
  for (const auto& [name, point] : kPoints) {
    if (name == text) return point;
  }
  return std::nullopt;
}

std::string SetFlag(bool& flag, const Spelling& option, std::optional<std::string_view> value) {
  if (!value || value->empty() || *value == "1") {
    flag = true;
  } else if (*value == "0") {
    flag = false;
  } else {
    return Bad(option, *value, "1 or 0, or no value");
  }
  return {};
}

}  // namespace

std::optional<platform::TimeOfDay> ParseTimeOfDay(std::string_view text) {
  if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') return std::nullopt;
  const auto hour = TwoDigits(text.substr(0, 2), 23);
  const auto minute = TwoDigits(text.substr(3, 2), 59);
  const auto second = TwoDigits(text.substr(6, 2), 59);
  const auto hundredths = TwoDigits(text.substr(9, 2), 99);
  if (!hour || !minute || !second || !hundredths) return std::nullopt;
  return platform::TimeOfDay{*hour, *minute, *second, *hundredths};
}

std::string WebOptions::CommandTail() const {
  if (help) return " -?";
  return loop ? " -L" : "";
}

std::string SetWebOption(WebOptions& options, WebEntry entry, std::string_view name,
                         std::optional<std::string_view> value) {
  const Spelling option{entry, name};
  const bool page = entry == WebEntry::Page;
  const bool node = entry == WebEntry::Node;
  if (page && (name == "loop" || name == "help" || name == "mute")) {
    return SetFlag(name == "loop" ? options.loop : name == "help" ? options.help : options.mute, option, value);
  }
  const bool known = name == "speed" || name == "clock" || (page && (name == "start-at" || name == "email")) ||
                     (node && (name == "dump" || name == "wav"));
  if (!known) {
    return "quorl: unknown option '" + option.Named() + "'" + (node ? " (known: --speed, --clock, --dump, --wav)" : "");
  }
  if (!value) return "quorl: option " + option.Named() + " needs a value (" + option.Named() + "=...)";
  const std::string_view text = *value;
  if (name == "speed") {
    if (!platform::CostsForPreset(text)) return Bad(option, text, SpeedNames());
    options.speed = std::string(text);
  } else if (name == "clock") {
    const auto time = ParseTimeOfDay(text);
    if (!time) return Bad(option, text, "HH:MM:SS.hh, 00:00:00.00 to 23:59:59.99");
    options.clock = time;
  } else if (name == "start-at") {
    const auto point = StartPointNamed(text);
    if (!point) return Bad(option, text, "title, greetings, walk or mandelbrot");
    options.start_at = *point;
  } else if (name == "email") {
    if (!ValidEmail(text)) return Bad(option, text, "printable characters without blanks");
    options.email = std::string(text);
  } else {
    if (text.empty()) return Bad(option, text, name == "dump" ? "a directory" : "a file name");
    (name == "dump" ? options.dump_directory : options.wav_path) = std::string(text);
  }
  return {};
}

}  // namespace frontends
