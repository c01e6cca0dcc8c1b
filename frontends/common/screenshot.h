#pragma once
// F12's picture: the frame as it looks on a 4:3 screen, 1600 x 1200 square
// pixels, each screen pixel a block of 5 x 6, indexed with the DAC's
// colours, under the first free numbered name in a directory.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace frontends {

inline constexpr int kScreenshotWidth = 1600;
inline constexpr int kScreenshotHeight = 1200;

// The frame enlarged to the screenshot's size, nearest neighbour.
std::vector<std::uint8_t> ScreenshotIndices(const std::uint8_t* pixels);

// quorl-0001.png, quorl-0002.png, ...: the first that does not exist yet.
std::filesystem::path NextScreenshotPath(const std::filesystem::path& directory);

// Writes the picture under the next free name and returns the one-line
// message for stderr (what was saved, or why not).
std::string SaveScreenshot(const std::filesystem::path& directory, const std::uint8_t* pixels,
                           const std::uint8_t* dac);

}  // namespace frontends
