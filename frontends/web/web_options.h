#pragma once
// The options of the page (its URL parameters) and of the Node entry (its
// long options). The demo's own options (speed, clock, start-at, email,
// dump) are the native program's rows, values and messages included.
//
// The page takes speed, clock, loop (the demo's -L), help (the demo's -?),
// start-at, mute and email; the Node entry takes speed, clock, dos-dir, dump,
// wav and help.
// A flag in a URL is on as `?loop` or `?loop=1` and off as `?loop=0`.
// Names match exactly, as the program's own options do (`Speed` is not
// `speed`). A URL parameter that is none of the page's is not an error: a
// shared link carries other sites' parameters, and the page ignores them.

#include <optional>
#include <string>
#include <string_view>

#include "driver/options.h"
#include "platform/cost_table.h"

namespace frontends {

enum class WebEntry { Page, Node };

struct WebOptions {
  driver::Options demo;
  bool loop = false;
  bool help = false;
  bool mute = false;
  std::optional<std::string> wav_path;

  platform::CostTable Costs() const { return platform::CostsForPreset(demo.speed).value(); }
  // The DOS command tail that argument 1 is read from.
  std::string CommandTail() const;
};

// Whether `name` is one of the entry's options.
bool IsWebOption(WebEntry entry, std::string_view name);

// Sets the option `name` (without its leading "--") to `value`, absent for
// a bare name. Returns an empty string or the one line that says what is
// wrong, naming the option as the entry spells it.
std::string SetWebOption(WebOptions& options, WebEntry entry, std::string_view name,
                         std::optional<std::string_view> value);

}  // namespace frontends
