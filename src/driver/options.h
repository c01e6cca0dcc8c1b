#pragma once
// The port's options that the demo and the emulated PC need: speed, the DOS
// directory and clock, the heap, passes, dumps, the farewell's address and
// the start point. The front ends add their own rows (frontends/common).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/option_table.h"
#include "driver/timeline.h"
#include "platform/dos.h"

namespace driver {

// DOS conventional memory bounds what a heap can be.
inline constexpr std::uint32_t kMaxHeapBytes = 640 * 1024;

// The farewell's contact address unless --email gives another.
inline constexpr const char* kDefaultEmail = "mervok@quorl.example";

struct Options {
  std::string speed;                     // a preset name of platform::SpeedPresets()
  std::string dos_directory = ".";
  bool dos_directory_given = false;     // by --dos-dir, rather than the default
  std::optional<platform::TimeOfDay> clock;
  std::uint32_t heap_bytes = 0;
  std::optional<std::uint32_t> passes;
  std::optional<std::string> dump_directory;
  std::string email = kDefaultEmail;
  std::optional<Target> seek;            // where the run starts to play
  std::optional<Target> until;           // where it ends
  // The arguments that are not port options, in order.
  std::vector<std::string> dos_arguments;

  Options();
  // The DOS command tail: the arguments joined by blanks.
  std::string CommandTail() const;
};

// The rows of the demo's options, writing into `into`, which must outlive
// the table.
OptionTable DemoOptionTable(Options& into);

// HH:MM:SS.hh, each field two digits: 00:00:00.00 to 23:59:59.99.
bool ParseClock(std::string_view text, platform::TimeOfDay& out);

}  // namespace driver
