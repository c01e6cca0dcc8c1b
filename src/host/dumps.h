#pragma once
// Dumps of the emulated state at the driver's dump points: P-NAME.vga (the
// 64,000 bytes of display memory), P-NAME.dac (768 bytes of 6-bit red,
// green, blue) and P-NAME.png (indexed colour). Each file appears whole or
// not at all.

#include <cstdint>
#include <string>
#include <string_view>

#include "host/result.h"

namespace host {

// Refuses, before the run, a dump directory that could not take the dumps:
// a name that is no directory, a directory that takes no files, something
// other than a regular file at a dump's name. Creates nothing: a missing
// directory is made as the first dump is written.
Status CheckDumpDirectory(const std::string& directory);

// Writes the three files of one dump point, making the directory if it is
// missing.
Status WriteDump(const std::string& directory, std::uint32_t pass, std::string_view name);

}  // namespace host
