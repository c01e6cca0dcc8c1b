// The dump directory, proved before the run without creating anything: it
// is a directory that takes a file, or is missing from one that does, and
// has nothing but regular files at the dumps' names.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "driver/pass.h"
#include "host/dumps.h"
#include "host/output_file.h"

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

Status CheckDumpDirectory(const std::string& directory) {
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0) {
    // Missing: it is made at the first dump. Making it and taking it away
    // again shows whether it can be, whatever permissions say (a virtual
    // file system), and leaves nothing if the run is refused later.
    if (errno != ENOENT || ::mkdir(directory.c_str(), 0755) != 0) {
      const int error_number = errno;
      return Failure{"cannot create dump directory " + directory + ": " + std::strerror(error_number), error_number};
    }
    ::rmdir(directory.c_str());
    return {};
  }
  if (!S_ISDIR(info.st_mode)) return Failure{"dump path " + directory + " is not a directory", ENOTDIR};
  // A directory can refuse files whatever its permissions say (a read-only
  // or virtual file system): a probe file shows it before the run.
  OutputFile probe;
  if (Status created = probe.Create(directory + "/quorl-probe", NameClaim::NoClaim); !created) {
    return Failure{"cannot write to dump directory " + directory + ": " + created.error().line,
                   created.error().error_number};
  }
  probe.Discard();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    if (!IsDumpName(name)) continue;
    if (Status refused = CheckOutputName(entry.path().string()); !refused) {
      return Failure{"cannot write dumps to " + directory + ": " + refused.error().line, refused.error().error_number};
    }
  }
  return {};
}

}  // namespace host
