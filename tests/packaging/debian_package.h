#pragma once
// The Debian package as the packaging tests make and look at it: built
// with the build's own CPack settings into a scratch directory, and the
// tools run on it (dpkg-deb, lintian, man, bash).

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace packaging_test {

const std::filesystem::path& BuildDirectory();

// Runs command[0] (looked up on PATH) with the rest as its arguments.
testing_support::ProgramResult RunTool(const std::vector<std::string>& command,
                                       const std::filesystem::path& cwd = BuildDirectory(),
                                       const std::vector<std::string>& environment = {});

std::string FirstLine(const std::string& text);

// Makes the package into `directory` and returns its path. One package at
// a time: cpack first brings the build tree up to date.
std::filesystem::path MakePackage(const std::filesystem::path& directory);

// The program of an installed or unpacked package, under `root` ("/" or a
// scratch root): it runs from another directory, plays as the build does,
// and its manual page, completion and desktop entry work as installed.
void ExpectPackagedProgramWorks(const std::filesystem::path& root, const std::string& version);

}  // namespace packaging_test
