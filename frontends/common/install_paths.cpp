/*
 * Builds the search lists for modules and the font from the executable's own directory, then picks
 * the first usable place in each. Both searches pass what they find through the same ownership and
 * permission walk, but they react differently: a refused module ends its search, while a refused
 * font directory is noted and passed over. The places tried are kept as text, so that the error
 * line or the font hint can name them.
 */
#include "common/install_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/dos.h"

// Where an install puts the modules and the data, relative to the program's
// own directory (set by the build from its install directories).
#ifndef QUORL_MODULE_DIR_FROM_PROGRAM
#define QUORL_MODULE_DIR_FROM_PROGRAM "../lib/quorl"
#endif
#ifndef QUORL_DATA_DIR_FROM_PROGRAM
#define QUORL_DATA_DIR_FROM_PROGRAM "../share/quorl"
#endif

namespace frontends {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFontName = "BIOSTEXT.DAT";

std::vector<std::string> BesideAndInstalled(const char* installed) {
  const std::string program = ProgramDirectory();
  if (program.empty()) return {};
  // From /opt/q/bin/ and ../lib/quorl this gives /opt/q/lib/quorl; the slash added next lets
  // callers append a file name directly.
  std::string relocated = (fs::path(program) / installed).lexically_normal().string();
  if (relocated.back() != '/') relocated += '/';
  // An install directory equal to the program's own is listed once, so messages don't name it
  // twice.
  if (relocated == program) return {program};
  return {program, relocated};
}

// "a", "a or b", "a, b or c".
std::string Listed(const std::vector<std::string>& places, const char* last_word) {
  std::string list;
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (i > 0) list += i + 1 == places.size() ? std::string(" ") + last_word + " " : ", ";
    list += places[i];
  }
  return list;
}

}  // namespace

std::string ProgramDirectory() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink cuts a long path without saying so and adds no terminator. A length that fills the
  // buffer may therefore be a cut path, and counts as unknown.
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/') + 1);
}

std::vector<std::string> ModuleDirectories() { return BesideAndInstalled(QUORL_MODULE_DIR_FROM_PROGRAM); }
std::vector<std::string> DataDirectories() { return BesideAndInstalled(QUORL_DATA_DIR_FROM_PROGRAM); }

std::string WhyNotTrusted(const std::string& path) {
  std::error_code error;
  // Links are resolved first, so the walk examines the directories that really hold the file. A
  // missing path fails here too, with the system's message.
  const fs::path real = fs::canonical(path, error);
  if (error) return path + ": " + error.message();
  const uid_t user = ::geteuid();
  for (fs::path at = real;; at = at.parent_path()) {
    struct stat info {};
    if (::stat(at.c_str(), &info) != 0) return at.string() + " cannot be examined";
    if (info.st_uid != 0 && info.st_uid != user) return at.string() + " belongs to another user";
    // The sticky exception is for directories alone: a world-writable regular file is refused
    // whatever its sticky bit.
    const bool sticky_directory = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
    if ((info.st_mode & S_IWOTH) != 0 && !sticky_directory) return at.string() + " is writable by everyone";
    // Tested after the checks, so the root directory is examined as well before the walk succeeds.
    if (at == at.root_path()) return {};
  }
}

std::string FindModule(const std::string& name, std::string& error) {
  std::vector<std::string> tried;
  for (const std::string& directory : ModuleDirectories()) {
    const std::string path = directory + name;
    std::error_code missing;
    if (!fs::exists(path, missing)) {
      tried.push_back(path);
      continue;
    }
    // The search stops at a refused file instead of trying the next directory, so the user sees
    // the reason and no other copy is loaded in its place.
    if (std::string why = WhyNotTrusted(path); !why.empty()) {
      error = "refusing " + path + ": " + why;
      return {};
    }
    return path;
  }
  // Nothing was tried only when the directory list was empty, which happens when the executable's
  // location is unknown.
  if (tried.empty()) {
    error = "cannot find the program's own directory";
  } else if (tried.size() == 1) {
    error = "no " + tried.front();
  } else {
    error = "found neither " + Listed(tried, "nor");
  }
  return {};
}

DosDirectoryChoice ChooseDosDirectory(const std::optional<std::string>& given) {
  // A given directory is taken as it stands, without looking for the font in it.
  if (given) return {*given, {*given}};
  DosDirectoryChoice choice{".", {}};
  std::error_code error;
  const fs::path working = fs::current_path(error);
  choice.searched.push_back(error ? std::string("the working directory")
                                  : "the working directory (" + working.string() + ")");
  platform::Dos dos;
  dos.current_directory = ".";
  int dos_error = 0;
  // Either a find or a lookup error keeps the working directory; only a plain absence goes on to
  // the data directories.
  if (dos.Resolve(kFontName, &dos_error) || dos_error != 0) return choice;
  for (const std::string& directory : DataDirectories()) {
    dos.current_directory = directory;
    const auto font = dos.Resolve(kFontName);
    const std::string why = font ? WhyNotTrusted(*font) : std::string();
    // A directory without the font is listed plainly, one with a refused font along with its
    // reason.
    choice.searched.push_back(why.empty() ? directory : directory + " (skipped: " + why + ")");
    if (font && why.empty()) return {directory, choice.searched};
  }
  return choice;
}

std::string FontNotFoundHint(const DosDirectoryChoice& choice) {
  const std::string where = choice.searched.size() == 1 ? " is not in " + choice.searched.front()
                                                         : " is in none of " + Listed(choice.searched, "or");
  // Said piece by piece: GCC 12 warns falsely on a long literal + string chain.
  std::string line = "quorl: ";
  line += kFontName;
  line += ", the demo's font,";
  line += where;
  line += "; run quorl where it is, or name its directory with --dos-dir=DIR";
  return line;
}

}  // namespace frontends
