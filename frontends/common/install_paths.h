#pragma once
// Where the program finds its own files: the modules and BIOSTEXT.DAT. Both
// are looked for beside the running executable (the build tree keeps them
// there), then where an install puts them relative to it (bin/ beside
// lib/quorl/ and share/quorl/), so a relocated prefix works as well. The
// executable's directory comes from the kernel's link to it, never from the
// working directory or the environment.
//
// A place counts only when no other user can change what it holds: the
// file and every directory above it belong to root or to this user, and
// none is writable by everyone unless it is sticky (as /tmp is).

#include <optional>
#include <string>
#include <vector>

namespace frontends {

// The running executable's directory, with a trailing '/'; empty when the
// kernel does not say.
std::string ProgramDirectory();

// The directories tried for a module, then for the font, in order, each
// with a trailing '/'.
std::vector<std::string> ModuleDirectories();
std::vector<std::string> DataDirectories();

// "" when path may hold the program's own code or data, else why not.
std::string WhyNotTrusted(const std::string& path);

// The path of the module file `name`, or empty with one line in `error`
// naming every place tried or the reason a found one is refused.
std::string FindModule(const std::string& name, std::string& error);

struct DosDirectoryChoice {
  std::string directory;              // the DOS current directory
  std::vector<std::string> searched;  // where BIOSTEXT.DAT was looked for, as shown to the user
};

// The DOS current directory: --dos-dir when given; else the working
// directory when BIOSTEXT.DAT is there (or the directory cannot be listed,
// so that the demo reports its error), else the first data directory that
// holds it; else the working directory, where the demo then finds no font.
DosDirectoryChoice ChooseDosDirectory(const std::optional<std::string>& given);

// The line for standard error after the demo's "File not found".
std::string FontNotFoundHint(const DosDirectoryChoice& choice);

}  // namespace frontends
