// The dump directory, proved before the run: it exists or is made, takes a
// file, and has nothing but regular files at the dumps' names.

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include <filesystem>

#include "host/dumps.h"
#include "host/output_file.h"
#include "driver/pass.h"

namespace host {

namespace {

constexpr const char* kDumpSuffixes[] = {".vga", ".dac", ".png"};

// P-NAME.vga, .dac or .png of any pass.
bool IsDumpName(const std::string& name) {
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string::npos) return false;
  for (std::size_t i = 0; i < dash; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  for (const std::string& point : driver::DumpPointNames()) {
    for (const char* suffix : kDumpSuffixes) {
      if (name.compare(dash + 1, std::string::npos, point + suffix) == 0) return true;
    }
  }
  return false;
}

}  // namespace

std::string PrepareOutputDirectory(const std::string& directory) {
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0) {
    if (errno != ENOENT || ::mkdir(directory.c_str(), 0755) != 0) {
      return "quorl: cannot create dump directory " + directory + ": " + std::strerror(errno);
    }
  } else if (!S_ISDIR(info.st_mode)) {
    return "quorl: dump path " + directory + " is not a directory";
  }
  // A directory can refuse files whatever its permissions say (a read-only
  // or virtual file system): a probe file shows it before the run.
  OutputFile probe;
  if (std::string error = probe.Create(directory + "/quorl-probe", false); !error.empty()) {
    return "quorl: cannot write to dump directory " + directory + ": " + error;
  }
  probe.Discard();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    if (!IsDumpName(name)) continue;
    if (std::string refused = CheckOutputName(entry.path().string()); !refused.empty()) {
      return "quorl: cannot write dumps to " + directory + ": " + refused;
    }
  }
  return {};
}

}  // namespace host
