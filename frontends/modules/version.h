#pragma once
// --version: the program's version and what this build can do.

#include <string>

namespace frontends {

// "quorl X.Y.Z", the package's version.
std::string VersionLine();

// The version line, then whether the window and sound and the video
// recording work here: built in, and their module found.
std::string VersionText();

}  // namespace frontends
