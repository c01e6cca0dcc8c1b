#include "host/dumps.h"

#include <vector>

#include "host/output_file.h"
#include "host/png.h"
#include "platform/pc.h"

namespace host {

std::string WriteDump(const std::string& directory, std::uint32_t pass, std::string_view name) {
  const platform::Pc& p = platform::g_pc;
  const std::string stem = directory + "/" + std::to_string(pass) + "-" + std::string(name);
  const std::uint8_t* plane = p.display.plane.data();
  const std::uint8_t* dac = p.dac.registers.data();
  // The picture first: a dump point whose picture cannot be made leaves
  // none of its three files.
  Result<std::vector<std::uint8_t>> png = EncodeIndexedPng(plane, platform::kScreenWidth, platform::kScreenHeight, dac);
  if (!png) return "quorl: cannot write " + stem + ".png: " + png.error().line;
  const std::vector<std::uint8_t> vga(plane, plane + platform::kPlaneBytes);
  const std::vector<std::uint8_t> palette(dac, dac + platform::kDacBytes);
  for (const auto& [suffix, bytes] :
       {std::pair<const char*, const std::vector<std::uint8_t>*>{".vga", &vga}, {".dac", &palette}, {".png", &*png}}) {
    const std::string error = WriteWholeFile(stem + suffix, *bytes);
    if (!error.empty()) return "quorl: " + error;
  }
  return {};
}

}  // namespace host
