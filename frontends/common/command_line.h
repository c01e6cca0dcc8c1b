#pragma once
// The program's whole command line: the demo's options, the front ends'
// and --help, in one table.

#include <string>
#include <vector>

#include "common/settings.h"
#include "driver/options.h"

namespace frontends {

struct CommandLine {
  driver::Options demo;
  FrontendSettings frontend;
  bool help = false;
  bool version = false;
  std::string error;  // empty on success: one line naming what is wrong
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Every option's row, in the order --help lists them, writing into `into`.
driver::OptionTable CommandLineTable(CommandLine& into);

// The text of --help.
std::string CommandLineHelp();

}  // namespace frontends
