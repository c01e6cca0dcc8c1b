#pragma once
// The DOS services the demo calls through its runtime.
//
// INT 21h: the command tail (argument 1 is its leading run of characters
// above 20h), find-first (functions 1Ah/4Eh), open (3Dh), read (3Fh), close
// (3Eh), the time of day (2Ch: hour, minute, second, hundredths).
//
// The DOS current directory is a host directory. DOS names are not case
// sensitive: a name matches every entry that equals it ignoring ASCII case.
// When several entries match, the one whose bytes sort first wins, whatever
// the spelling asked for, so the search and the open always pick one file
// and never depend on the order in which the host lists the directory.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/retrace.h"

namespace platform {

struct TimeOfDay {
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint8_t hundredths = 0;
};

// Hundredths of a second since midnight, and back.
std::int64_t HundredthsOfDay(const TimeOfDay& t);
TimeOfDay TimeFromHundredths(std::int64_t hundredths);

struct Dos {
  Dos() = default;
  // The open file's descriptor is this object's own: it moves, never copies.
  Dos(Dos&& other) noexcept;
  Dos& operator=(Dos&& other) noexcept;
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  std::string command_tail;       // as DOS keeps it: the text after the program name
  std::string current_directory;  // host path, "." by default
  std::optional<TimeOfDay> fixed_clock;  // --clock: what the first reading sees
  std::optional<Ticks> first_reading_at;
  int open_fd = -1;

  // The argument-1 rule: skip characters of code 32 or less, take the run
  // that follows.
  std::string ParamStr1() const;

  // The host path of the directory entry that the DOS name names, if any;
  // dos_error tells a directory that cannot be listed (4, 5, ...) from an
  // absent name (0).
  std::optional<std::string> Resolve(std::string_view dos_name, int* dos_error = nullptr) const;
  // 0 when an entry matches (any attribute), else DOS error 18 (no such
  // file) or the error that kept the directory from being listed.
  int FindFirst(std::string_view dos_name) const;
  // Opens for reading; returns 0 or a DOS error code.
  int Open(std::string_view dos_name);
  // Reads up to `count` bytes; returns the DOS error code or 0, and the
  // number of bytes read in `got`.
  int Read(std::uint8_t* into, std::uint32_t count, std::uint32_t& got);
  int Close();

  TimeOfDay ReadTimeOfDay(Ticks now);

  ~Dos();
};

}  // namespace platform
