#pragma once
// What the program says beside the demo's own lines: command-line mistakes
// refused before a run, notes before it starts, and after a runtime error
// at the font a line that says which file failed and how to point elsewhere.

#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/install_paths.h"
#include "driver/driver.h"
#include "platform/runtime.h"

namespace frontends {

// Argument 1 as the demo's driver sees it.
std::string DemoArgument(const CommandLine& line);

// A mistake that would otherwise pass unnoticed: "" or the line (exit 2).
std::string CheckCommandLine(const CommandLine& line);

// Lines for stderr before the run: an argument 1 that looks like a
// mistyped demo option, a recording at a speed that skips scenes.
std::vector<std::string> StartNotes(const CommandLine& line);

// When the default choice came to headless: one line that says so and how
// to watch the demo; "" when headless was asked for, when the run writes
// dumps or recordings (the user knows where it goes), when it shows the
// demo's help, or when the font is not in the DOS directory (the run says
// "File not found").
std::string HeadlessNotice(const CommandLine& line, const std::string& dos_directory);

// After a runtime error: when it came from the font, which file, why and
// how to point elsewhere; "" otherwise. (After "File not found" the line
// is FontNotFoundHint's, which names every place searched.)
std::string FontHint(const std::string& dos_directory, platform::FaultSite fault, int error);

// The hint after a run's end: where the font was looked for when the demo
// found none, or what its fault at the font means; empty otherwise.
std::string RunHint(const DosDirectoryChoice& dos_directory, bool font_missing, const driver::RunOutcome& ending);

}  // namespace frontends
