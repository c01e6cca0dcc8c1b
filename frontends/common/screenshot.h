#pragma once
// F12's picture: the frame as shown, 320 x 200 indexed with the DAC's colours,
// under the first free numbered name in a directory.

#include <cstdint>
#include <filesystem>
#include <string>

namespace frontends {

// quorl-0001.png, quorl-0002.png, ...: the first that does not exist yet.
std::filesystem::path NextScreenshotPath(const std::filesystem::path& directory);

// Writes the picture under the next free name and returns the one-line
// message for stderr (what was saved, or why not).
std::string SaveScreenshot(const std::filesystem::path& directory, const std::uint8_t* pixels,
                           const std::uint8_t* dac);

}  // namespace frontends
