#include "driver/dumps.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "driver/png.h"
#include "platform/pc.h"

namespace driver {

std::string PrepareOutputDirectory(const std::string& directory) {
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0) {
    if (errno != ENOENT || ::mkdir(directory.c_str(), 0755) != 0) {
      return "quorl: cannot create dump directory " + directory + ": " + std::strerror(errno);
    }
  } else if (!S_ISDIR(info.st_mode)) {
    return "quorl: dump path " + directory + " is not a directory";
  }
  if (::access(directory.c_str(), W_OK | X_OK) != 0) {
    return "quorl: cannot write to dump directory " + directory + ": " + std::strerror(errno);
  }
  return {};
}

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
    const std::string error = WriteFileAtomically(stem + suffix, bytes);
    if (!error.empty()) return "quorl: " + error;
  }
  return {};
}

}  // namespace driver
