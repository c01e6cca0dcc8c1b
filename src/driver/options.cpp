#include "driver/options.h"

#include <charconv>
#include <limits>
#include <string_view>

#include "platform/cost_table.h"
#include "platform/pc.h"

namespace driver {

namespace {

// DOS conventional memory bounds what a heap can be.
constexpr std::uint64_t kMaxHeapBytes = 640 * 1024;

template <typename T>
bool ParseNumber(std::string_view text, T min, T max, T& out) {
  if (text.empty() || text.front() == '+' || text.front() == '-') return false;
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (value < min || value > max) return false;
  out = value;
  return true;
}

bool TwoDigits(std::string_view text, int max, std::uint8_t& out) {
  if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return false;
  const int value = (text[0] - '0') * 10 + (text[1] - '0');
  if (value > max) return false;
  out = static_cast<std::uint8_t>(value);
  return true;
}

// HH:MM:SS.hh, each field two digits.
bool ParseClock(std::string_view text, platform::TimeOfDay& out) {
  if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') return false;
  return TwoDigits(text.substr(0, 2), 23, out.hour) && TwoDigits(text.substr(3, 2), 59, out.minute) &&
         TwoDigits(text.substr(6, 2), 59, out.second) && TwoDigits(text.substr(9, 2), 99, out.hundredths);
}

// The address is printed on the console: printable ASCII without blanks.
bool ValidEmail(std::string_view text) {
  if (text.empty() || text.size() > 200) return false;
  for (const char c : text) {
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

std::string Bad(std::string_view name, std::string_view value, std::string_view expected) {
  return "quorl: bad value for --" + Printable(name) + ": '" + Printable(value) + "' (expected " +
         std::string(expected) + ")";
}

std::string SpeedNames() {
  std::string names;
  for (const auto& preset : platform::SpeedPresets()) {
    if (!names.empty()) names += ", ";
    names += preset.name;
  }
  return names;
}

}  // namespace

std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7E) {
      shown += c;
    } else {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0x0F];
    }
  }
  return shown;
}

std::string Options::CommandTail() const {
  std::string tail;
  for (const auto& argument : dos_arguments) {
    tail += ' ';
    tail += argument;
  }
  return tail;
}

ParseResult ParseOptions(const std::vector<std::string>& arguments) {
  ParseResult result;
  Options& o = result.options;
  o.heap_bytes = platform::kDefaultHeapBytes;
  o.email = kDefaultEmail;
  o.speed = std::string(platform::DefaultPresetName());
  bool options_ended = false;

  for (const std::string& argument : arguments) {
    if (options_ended || argument.rfind("--", 0) != 0) {
      o.dos_arguments.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const bool has_value = equals != std::string::npos;
    const std::string value = has_value ? argument.substr(equals + 1) : std::string();

    auto need_value = [&]() {
      if (!has_value) result.error = "quorl: option --" + Printable(name) + " needs a value (--" + Printable(name) + "=...)";
      return has_value;
    };
    auto no_value = [&]() {
      if (has_value) result.error = "quorl: option --" + Printable(name) + " takes no value";
      return !has_value;
    };

    if (name == "help") {
      if (!no_value()) return result;
      o.help = true;
    } else if (name == "fullscreen") {
      if (!no_value()) return result;
      o.fullscreen = true;
    } else if (name == "mute") {
      if (!no_value()) return result;
      o.mute = true;
    } else if (name == "frontend") {
      if (!need_value()) return result;
      if (value == "window") o.frontend = FrontendKind::Window;
      else if (value == "terminal") o.frontend = FrontendKind::Terminal;
      else if (value == "headless") o.frontend = FrontendKind::Headless;
      else return result.error = Bad(name, value, "window, terminal or headless"), result;
    } else if (name == "speed") {
      if (!need_value()) return result;
      if (!platform::CostsForPreset(value)) return result.error = Bad(name, value, SpeedNames()), result;
      o.speed = value;
    } else if (name == "dos-dir") {
      if (!need_value()) return result;
      if (value.empty()) return result.error = Bad(name, value, "a directory"), result;
      o.dos_directory = value;
    } else if (name == "clock") {
      if (!need_value()) return result;
      platform::TimeOfDay t;
      if (!ParseClock(value, t)) return result.error = Bad(name, value, "HH:MM:SS.hh, 00:00:00.00 to 23:59:59.99"), result;
      o.clock = t;
    } else if (name == "heap") {
      if (!need_value()) return result;
      std::uint64_t bytes = 0;
      if (!ParseNumber<std::uint64_t>(value, 0, kMaxHeapBytes, bytes)) {
        return result.error = Bad(name, value, "bytes, 0 to 655360"), result;
      }
      o.heap_bytes = static_cast<std::uint32_t>(bytes);
    } else if (name == "passes") {
      if (!need_value()) return result;
      std::uint32_t passes = 0;
      if (!ParseNumber<std::uint32_t>(value, 1, std::numeric_limits<std::int32_t>::max(), passes)) {
        return result.error = Bad(name, value, "a whole number of passes, 1 or more"), result;
      }
      o.passes = passes;
    } else if (name == "dump") {
      if (!need_value()) return result;
      if (value.empty()) return result.error = Bad(name, value, "a directory"), result;
      o.dump_directory = value;
    } else if (name == "email") {
      if (!need_value()) return result;
      if (!ValidEmail(value)) return result.error = Bad(name, value, "printable characters without blanks"), result;
      o.email = value;
    } else if (name == "scale" || name == "record-scale") {
      if (!need_value()) return result;
      int scale = 0;
      if (!ParseNumber<int>(value, 1, kMaxScale, scale)) return result.error = Bad(name, value, "1 to 16"), result;
      (name == "scale" ? o.scale : o.record_scale) = scale;
    } else if (name == "wav" || name == "record") {
      if (!need_value()) return result;
      if (value.empty()) return result.error = Bad(name, value, "a file name"), result;
      (name == "wav" ? o.wav_path : o.record_path) = value;
    } else if (name == "start-at") {
      if (!need_value()) return result;
      if (value == "title") o.start_at = StartPoint::Title;
      else if (value == "greetings") o.start_at = StartPoint::Greetings;
      else if (value == "walk") o.start_at = StartPoint::Walk;
      else if (value == "mandelbrot") o.start_at = StartPoint::Mandelbrot;
      else return result.error = Bad(name, value, "title, greetings, walk or mandelbrot"), result;
    } else {
      result.error = "quorl: unknown option '--" + Printable(name) + "' (see --help)";
      return result;
    }
  }
  return result;
}

std::string OptionsHelp() {
  std::string text =
      "usage: quorl [OPTIONS] [-L | -? | /?]\n"
      "Plays the demo on an emulated DOS PC. -L loops the demo, -? or /? prints its help.\n"
      "\n"
      "  --frontend=window|terminal|headless  where to play (default: a window if a display\n"
      "                                       is available, else the terminal, else headless)\n"
      "  --speed=PRESET|max     emulated processor for unpaced work: ";
  text += SpeedNames();
  text += " (default ";
  text += platform::DefaultPresetName();
  text +=
      ")\n"
      "  --dos-dir=DIR          the DOS current directory, where BIOSTEXT.DAT is (default: .)\n"
      "  --clock=HH:MM:SS.hh    the DOS time of day that the first seeding reads\n"
      "  --heap=BYTES           size of the runtime's heap, 0 to 655360 (default 262144)\n"
      "  --passes=N             with -L, end after N passes as a single pass ends\n"
      "  --dump=DIR             write P-NAME.vga, .dac and .png at each dump point\n"
      "  --email=ADDRESS        the contact address of the farewell\n"
      "  --scale=N              window scale, 1 to 16 (default: the largest that fits)\n"
      "  --fullscreen           start the window fullscreen (Alt+Enter toggles)\n"
      "  --mute                 no sound\n"
      "  --wav=FILE             record the speaker to a 48 kHz 16-bit mono WAV file\n"
      "  --record=FILE          record video with sound, FILE.mp4 or FILE.mkv\n"
      "  --record-scale=N       recorded picture scale, 1 to 16 (default 4)\n"
      "  --start-at=title|greetings|walk|mandelbrot  run ahead silently, then play from there\n"
      "  --help                 this text\n";
  return text;
}

}  // namespace driver
