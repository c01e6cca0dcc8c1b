#pragma once
// What makes the Node entry behave as the program does on its host: its
// --help, where it finds the font, the program's rules for an output's
// name, breaks from the signals, and turns of Node's event loop during the
// run so that a signal is heard. Only the Node entry's build holds this.

#include <memory>
#include <optional>
#include <string>

#include "common/frontend.h"
#include "common/install_paths.h"
#include "web/web_options.h"

namespace frontends {

// The text of --help.
std::string NodeHelp();

// The DOS current directory: --dos-dir when given; else the working
// directory when BIOSTEXT.DAT is there; else the entry's own directory when
// it holds it; else the working directory, where the demo finds no font.
DosDirectoryChoice ChooseNodeDosDirectory(const std::optional<std::string>& given);

// The program's rules for --wav and --dump before the run (a name ending in
// .wav, host::CheckRunOutputs): "" or the line that says what is wrong
// (exit 2).
std::string CheckNodeOutputs(const WebOptions& options, const std::string& dos_directory);

// INT, TERM, HUP and QUIT (and the other signals whose default would end
// the process where it stands) ask for a break, as in the program: the run
// ends with exit code 255 and its recordings are completed as cut short.
// A file-size limit is a full disk, not a signal.
void InstallNodeBreakSignals();

// A sink that gives Node's event loop a turn every few milliseconds of the
// run, so that the signals' handlers run, and turns a signal into a break.
std::unique_ptr<Frontend> MakeEventLoopTurns();

}  // namespace frontends
