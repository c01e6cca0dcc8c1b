#include "host/dumps.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/output_file.h"
#include "host/png.h"
#include "platform/pc.h"

namespace host {

Status WriteDump(const std::string& directory, std::uint32_t pass, std::string_view name) {
  if (::mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) {
    const int error_number = errno;
    return Failure{"cannot create dump directory " + directory + ": " + std::strerror(error_number), error_number};
  }
  const platform::Pc& p = platform::g_pc;
  const std::string stem = directory + "/" + std::to_string(pass) + "-" + std::string(name);
  const std::uint8_t* plane = p.display.plane.data();
  const std::uint8_t* dac = p.dac.registers.data();
  // The picture first: a dump point whose picture cannot be made leaves
  // none of its three files. It keeps the screen's own indices and says
  // that its pixels are 5 wide for 6 tall, so a viewer shows it at 4:3.
  Result<std::vector<std::uint8_t>> png =
      EncodeIndexedPng(plane, platform::kScreenWidth, platform::kScreenHeight, dac, kScreenPixel);
  if (!png) return Failure{"cannot write " + stem + ".png: " + png.error().line, png.error().error_number};
  const std::vector<std::uint8_t> vga(plane, plane + platform::kPlaneBytes);
  const std::vector<std::uint8_t> palette(dac, dac + platform::kDacBytes);
  for (const auto& [suffix, bytes] :
       {std::pair<const char*, const std::vector<std::uint8_t>*>{".vga", &vga}, {".dac", &palette}, {".png", &*png}}) {
    if (Status written = WriteWholeFile(stem + suffix, *bytes); !written) return written;
  }
  return {};
}

}  // namespace host
