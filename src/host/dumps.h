#pragma once
// Dumps of the emulated state at the driver's dump points: P-NAME.vga (the
// 64,000 bytes of display memory), P-NAME.dac (768 bytes of 6-bit red,
// green, blue) and P-NAME.png (indexed colour). Each file appears whole or
// not at all.

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// Makes sure that files can be created in directory (creating it if it is
// missing); returns an empty string or the error line.
std::string PrepareOutputDirectory(const std::string& directory);

// Writes the three files of one dump point; an empty string or the error line.
std::string WriteDump(const std::string& directory, std::uint32_t pass, std::string_view name);

}  // namespace host
