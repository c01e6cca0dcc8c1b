#pragma once
// The options of the page (its URL parameters) and of the Node entry (its
// long options), with the value rules of the native program's options.
//
// The page takes speed, clock, loop (the demo's -L), help (the demo's -?),
// start-at, mute and email; the Node entry takes speed, clock, dump and wav.
// A flag in a URL is on as `?loop` or `?loop=1` and off as `?loop=0`.

#include <optional>
#include <string>
#include <string_view>

#include "driver/options.h"
#include "platform/cost_table.h"
#include "platform/dos.h"

namespace frontends {

enum class WebEntry { Page, Node };

struct WebOptions {
  std::string speed{platform::DefaultPresetName()};
  std::optional<platform::TimeOfDay> clock;
  bool loop = false;
  bool help = false;
  driver::StartPoint start_at = driver::StartPoint::Title;
  bool mute = false;
  std::string email = driver::kDefaultEmail;
  std::optional<std::string> dump_directory;
  std::optional<std::string> wav_path;

  platform::CostTable Costs() const { return platform::CostsForPreset(speed).value(); }
  // The DOS command tail that argument 1 is read from.
  std::string CommandTail() const;
};

// Sets the option `name` (without its leading "--") to `value`, absent for
// a bare name. Returns an empty string or the one line that says what is
// wrong, naming the option as the entry spells it.
std::string SetWebOption(WebOptions& options, WebEntry entry, std::string_view name,
                         std::optional<std::string_view> value);

// HH:MM:SS.hh, each field two digits, 00:00:00.00 to 23:59:59.99.
std::optional<platform::TimeOfDay> ParseTimeOfDay(std::string_view text);

}  // namespace frontends
