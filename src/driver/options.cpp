/*
 * Builds the rows that carry option values into one Options object. Each handler refers to that
 * object and either stores a value or returns an error line and leaves the field as it was. The
 * names of speeds, marks and dump points come from the platform and the pass, so the help follows
 * those lists. CommandTail works on what remains once the options are taken out.
 */
#include "driver/options.h"

#include <limits>

#include "driver/pass.h"
#include "platform/cost_table.h"
#include "platform/pc.h"

namespace driver {

namespace {

// Exactly two ASCII digits are needed, so "7" and "+7" fail. With max 59, "59" gives 5 * 10 + 9
// and passes, while "60" fails. out is written only on success.
bool TwoDigits(std::string_view text, int max, std::uint8_t& out) {
  if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return false;
  const int value = (text[0] - '0') * 10 + (text[1] - '0');
  if (value > max) return false;
  out = static_cast<std::uint8_t>(value);
  return true;
}

// The address is printed on the console: printable ASCII without blanks.
constexpr std::size_t kMaxEmailLength = 200;

bool ValidEmail(std::string_view text) {
  if (text.empty() || text.size() > kMaxEmailLength) return false;
  for (const char c : text) {
    // Both tests are needed for bytes from 80h up: where char is signed they are negative and fail
    // the first, where it is unsigned they fail the second.
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

std::vector<std::string> SpeedNames() {
  std::vector<std::string> names;
  for (const auto& preset : platform::SpeedPresets()) names.push_back(preset.name);
  return names;
}

std::string Joined(const std::vector<std::string>& names, std::string_view separator) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : std::string(separator)) + name;
  return joined;
}

// An option whose value must not be empty: a directory or a file name.
std::function<std::string(const std::string&)> NonEmpty(const char* name, const char* expected,
                                                        std::function<void(const std::string&)> keep) {
  // name and expected are kept as bare pointers and must live as long as the table; the callers
  // pass string literals. An empty value, as in --dump=, returns before keep runs.
  return [name, expected, keep = std::move(keep)](const std::string& value) {
    if (value.empty()) return BadValue(name, value, expected);
    keep(value);
    return std::string();
  };
}

}  // namespace

Options::Options() : speed(platform::DefaultPresetName()), heap_bytes(platform::kDefaultHeapBytes) {}

bool ParseClock(std::string_view text, platform::TimeOfDay& out) {
  // The length and separators put the fields at 0, 3, 6 and 9. Fields are stored as they pass:
  // "12:60:00.00" sets out.hour to 12 and then fails at the minute, so out counts only when the
  // result is true.
  if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') return false;
  return TwoDigits(text.substr(0, 2), 23, out.hour) && TwoDigits(text.substr(3, 2), 59, out.minute) &&
         TwoDigits(text.substr(6, 2), 59, out.second) && TwoDigits(text.substr(9, 2), 99, out.hundredths);
}

std::string Options::CommandTail() const {
  std::string tail;
  for (const auto& argument : dos_arguments) {
    // The first argument gets a blank too, as a DOS command tail starts right after the program's
    // name: "-L" and "x" give " -L x". No arguments give an empty tail.
    tail += ' ';
    tail += argument;
  }
  return tail;
}

OptionTable DemoOptionTable(Options& o) {
  const std::vector<std::string> speeds = SpeedNames();
  const std::vector<std::string> marks = MarkNames();
  OptionTable table;
  table.push_back({"speed", Joined(speeds, "|"),
                   "the emulated processor for unpaced work (default " + std::string(platform::DefaultPresetName()) +
                       "; max: unpaced work takes no emulated time)",
                   speeds, [&o](const std::string& value) {
                     o.speed = value;
                     return std::string();
                   }});
  table.push_back({"dos-dir", "DIR",
                   "the DOS current directory, where BIOSTEXT.DAT is looked for (default: ., or the installed data "
                   "directory when BIOSTEXT.DAT is not in .)",
                   {}, NonEmpty("dos-dir", "a directory", [&o](const std::string& v) {
                     o.dos_directory = v;
                     // The value alone cannot show this: --dos-dir=. stores the same "." as the
                     // default.
                     o.dos_directory_given = true;
                   })});
  table.push_back({"clock", "HH:MM:SS.hh", "the DOS time of day that the first seeding reads", {},
                   [&o](const std::string& value) {
                     // A local takes the fields, since ParseClock may fill some before it fails;
                     // o.clock changes only for a whole valid time.
                     platform::TimeOfDay t;
                     if (!ParseClock(value, t)) {
                       return BadValue("clock", value, "HH:MM:SS.hh, 00:00:00.00 to 23:59:59.99");
                     }
                     o.clock = t;
                     return std::string();
                   }});
  table.push_back({"heap", "BYTES",
                   "the runtime's heap, 0 to " + std::to_string(kMaxHeapBytes) + " (default " +
                       std::to_string(platform::kDefaultHeapBytes) + ")",
                   {}, [&o](const std::string& value) {
                     std::uint32_t bytes = 0;
                     if (!ParseWhole<std::uint32_t>(value, 0, kMaxHeapBytes, bytes)) {
                       return BadValue("heap", value, "bytes, 0 to " + std::to_string(kMaxHeapBytes));
                     }
                     o.heap_bytes = bytes;
                     return std::string();
                   }});
  table.push_back({"passes", "N", "with -L, end after N passes as a single pass ends", {},
                   [&o](const std::string& value) {
                     std::uint32_t passes = 0;
                     // 0 is refused, and the upper limit is that of a signed 32-bit number
                     // although the field is unsigned. The error text spells out the same limit,
                     // so change both together.
                     if (!ParseWhole<std::uint32_t>(value, 1, std::numeric_limits<std::int32_t>::max(), passes)) {
                       return BadValue("passes", value, "a whole number of passes, 1 to 2147483647");
                     }
                     o.passes = passes;
                     return std::string();
                   }});
  table.push_back({"dump", "DIR", "write P-NAME.vga, .dac and .png at each dump point (" +
                                      Joined(DumpPointNames(), ", ") + "; P is the pass)",
                   {}, NonEmpty("dump", "a directory", [&o](const std::string& v) { o.dump_directory = v; })});
  table.push_back({"email", "ADDRESS", "the contact address of the farewell", {}, [&o](const std::string& value) {
                     if (!ValidEmail(value)) {
                       return BadValue("email", value,
                                       "1 to " + std::to_string(kMaxEmailLength) +
                                           " printable characters without blanks");
                     }
                     o.email = value;
                     return std::string();
                   }});
  // Makes the handler for both --seek and --until. The captured reference binds to the field of o,
  // not to the parameter, so it stays valid after this returns; marks is copied because the
  // handler outlives the local list.
  const auto instant = [marks](const char* name, std::optional<Target>& into) {
    return [&into, name, marks](const std::string& value) {
      const auto target = ParseTarget(value);
      if (!target) return BadValue(name, value, "M:SS.ss, seconds, or a mark: " + Joined(marks, ", "));
      into = target;
      return std::string();
    };
  };
  table.push_back({"seek", "TIME|MARK", "start at an instant (M:SS.ss, seconds) or a mark (" + Joined(marks, ", ") +
                                            "); what comes before runs unseen and unheard",
                   {}, instant("seek", o.seek)});
  table.push_back({"until", "TIME|MARK", "end there, as a completed run ends", {}, instant("until", o.until)});
  table.push_back({"start-at", Joined(marks, "|"), "the same as --seek with a mark", marks,
                   [&o](const std::string& value) {
                     // This is the field --seek writes, so whichever of the two is applied last
                     // decides the start.
                     o.seek = ParseTarget(value);
                     return std::string();
                   }});
  return table;
}

}  // namespace driver
