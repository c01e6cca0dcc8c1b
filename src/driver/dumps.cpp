/*
 * Saves the emulated screen at a dump point as three files with a common stem, such as 2-name.vga
 * for pass 2: the raw plane, the raw DAC registers and an indexed PNG made from both.
 */
#include "driver/dumps.h"

#include <vector>

#include "driver/output_file.h"
#include "driver/png.h"
#include "platform/pc.h"

namespace driver {

std::string WriteDump(const std::string& directory, std::uint32_t pass, std::string_view name) {
  const platform::Pc& p = platform::g_pc;
  const std::string stem = directory + "/" + std::to_string(pass) + "-" + std::string(name);
  const std::uint8_t* plane = p.display.plane.data();
  const std::uint8_t* dac = p.dac.registers.data();
  const std::vector<std::uint8_t> vga(plane, plane + platform::kPlaneBytes);
  const std::vector<std::uint8_t> palette(dac, dac + platform::kDacBytes);
  for (const auto& [suffix, bytes] :
       {std::pair<const char*, std::vector<std::uint8_t>>{".vga", vga},
        {".dac", palette},
        {".png", EncodeIndexedPng(plane, platform::kScreenWidth, platform::kScreenHeight, dac)}}) {
    // The first failure ends the dump; files already written stay. An empty string means success.
    const std::string error = WriteWholeFile(stem + suffix, bytes);
    if (!error.empty()) return "quorl: " + error;
  }
  return {};
}

}  // namespace driver
