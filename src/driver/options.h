#pragma once
// The port's own command-line options. They are long options, --name or
// --name=value, taken out of the command line before the DOS command tail is
// formed; everything else becomes the command tail.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

namespace driver {

enum class FrontendKind { Window, Terminal, Headless };
enum class StartPoint { Title, Greetings, Walk, Mandelbrot };

struct Options {
  std::optional<FrontendKind> frontend;  // unset: chosen by what the host offers
  std::string speed = "p60";
  std::string dos_directory = ".";
  std::optional<platform::TimeOfDay> clock;
  std::uint32_t heap_bytes = 0;          // set to the default by ParseOptions
  std::optional<std::uint32_t> passes;
  std::optional<std::string> dump_directory;
  std::string email;
  int scale = 0;                         // 0: the largest whole factor that fits
  bool fullscreen = false;
  bool mute = false;
  std::optional<std::string> wav_path;
  std::optional<std::string> record_path;
  int record_scale = 4;
  StartPoint start_at = StartPoint::Title;
  bool help = false;
  // The arguments that are not port options, in order.
  std::vector<std::string> dos_arguments;

  // The DOS command tail: the arguments joined by blanks.
  std::string CommandTail() const;
};

struct ParseResult {
  Options options;
  std::string error;  // empty on success: one line naming what is wrong
};

ParseResult ParseOptions(const std::vector<std::string>& arguments);

// text with control characters and bytes above 7Eh shown as \xHH, so that
// an argument or path in an error message cannot break its line or reach
// the terminal as an escape sequence.
std::string Printable(std::string_view text);

// The text of --help.
std::string OptionsHelp();

// The largest whole factor of --scale and --record-scale.
inline constexpr int kMaxScale = 16;

// The farewell's contact address unless --email gives another.
inline constexpr const char* kDefaultEmail = "mervok@quorl.example";

}  // namespace driver
