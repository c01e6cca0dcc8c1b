#pragma once
// What the program says beside the demo's own lines: command-line mistakes
// refused before a run, notes before it starts, and after the demo's own
// font failures a line that says where it looked and how to point elsewhere.

#include <optional>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "platform/runtime.h"

namespace frontends {

// Argument 1 as the demo's driver sees it.
std::string DemoArgument(const CommandLine& line);
bool AsksForDemoHelp(const CommandLine& line);

// A mistake that would otherwise pass unnoticed: "" or the line (exit 2).
std::string CheckCommandLine(const CommandLine& line);

// Lines for stderr before the run: an argument 1 that looks like a
// mistyped demo option, a recording at a speed that skips scenes.
std::vector<std::string> StartNotes(const CommandLine& line);

// After the demo said "File not found" (fault empty) or stopped with a
// runtime error at the font (fault set): the font's name, where it was
// looked for and how to point elsewhere. "" when there is nothing to add.
std::string FontHint(const std::string& dos_directory, std::optional<platform::FaultSite> fault, int error);

}  // namespace frontends
