/*
 * Enlarges a frame of palette indices by whole blocks, encodes it once as a PNG and stores it
 * under a free numbered name. The name search and the creation of the file are separate steps, so
 * the save loops when the name is taken in between.
 */
#include "common/screenshot.h"

#include <cerrno>
#include <algorithm>
#include <cstdio>

#include "driver/option_table.h"
#include "host/output_file.h"
#include "host/png.h"
#include "platform/display_memory.h"

namespace frontends {

std::filesystem::path NextScreenshotPath(const std::filesystem::path& directory) {
  for (int number = 1; number <= 9999; ++number) {
    char name[32] = {};
    std::snprintf(name, sizeof name, "quorl-%04d.png", number);
    const std::filesystem::path path = directory / name;
    std::error_code error;
    // The link itself is examined, not its target, so a dangling symbolic link also counts as a
    // taken name.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return path;
  }
  return {};
}

std::vector<std::uint8_t> ScreenshotIndices(const std::uint8_t* pixels) {
  constexpr int kAcross = kScreenshotWidth / platform::kScreenWidth;
  constexpr int kDown = kScreenshotHeight / platform::kScreenHeight;
  static_assert(kAcross * platform::kScreenWidth == kScreenshotWidth && kDown * platform::kScreenHeight == kScreenshotHeight,
                "whole pixels");
  std::vector<std::uint8_t> out(static_cast<std::size_t>(kScreenshotWidth) * kScreenshotHeight);
  for (int y = 0; y < platform::kScreenHeight; ++y) {
    // Start of the first of six output rows for screen row y. Pixel (3, 2) fills columns 15 to 19
    // of output rows 12 to 17.
    std::uint8_t* row = out.data() + static_cast<std::size_t>(y) * kDown * kScreenshotWidth;
    for (int x = 0; x < platform::kScreenWidth; ++x) {
      std::fill_n(row + x * kAcross, kAcross, pixels[y * platform::kScreenWidth + x]);
    }
    // The finished first row is copied to the five below it, so the pixels are widened only once
    // per screen row.
    for (int k = 1; k < kDown; ++k) std::copy_n(row, kScreenshotWidth, row + k * kScreenshotWidth);
  }
  return out;
}

std::string SaveScreenshot(const std::filesystem::path& directory, const std::uint8_t* pixels,
                           const std::uint8_t* dac) {
  const std::vector<std::uint8_t> enlarged = ScreenshotIndices(pixels);
  const auto png = host::EncodeIndexedPng(enlarged.data(), kScreenshotWidth, kScreenshotHeight, dac);
  if (!png) return host::Failure{"cannot save a screenshot: " + png.error().line}.Printed();
  // Another run can take the free name first: then the next one.
  for (;;) {
    const std::filesystem::path path = NextScreenshotPath(directory);
    // An empty path means every number is in use, which also bounds the retries.
    if (path.empty()) return "quorl: cannot save a screenshot: quorl-0001.png to quorl-9999.png all exist";
    host::OutputFile file;
    host::Status saved = file.Create(path.string(), host::NameClaim::NoClaim);
    if (saved) saved = file.Write(*png);
    if (saved) saved = file.CommitNew();
    if (saved) return "quorl: saved " + path.filename().string();
    // The name was taken after the search. The next turn searches again from 1; other errors end
    // the save with a message.
    if (saved.error().error_number == EEXIST) continue;
    return host::Failure{"cannot save a screenshot: " + driver::Printable(saved.error().line)}.Printed();
  }
}

}  // namespace frontends
