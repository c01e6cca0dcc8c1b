/*
 * Joins the front ends' options, the demo's options, --help and --version into one table, which
 * drives both the parsing and the help text, so the two cannot list different options. The rows
 * write into the CommandLine they were built with, which must therefore outlive the table.
 */
#include "common/command_line.h"

#include "common/controls.h"

namespace frontends {

driver::OptionTable CommandLineTable(CommandLine& into) {
  driver::OptionTable table = FrontendOptionTable(into.frontend);
  driver::OptionTable demo = driver::DemoOptionTable(into.demo);
  table.insert(table.end(), demo.begin(), demo.end());
  table.push_back({"help", "", "this text", {}, [&into](const std::string&) {
                     into.help = true;
                     return std::string();
                   }});
  table.push_back({"version", "", "the version, and whether this build has the window, sound and video", {},
                   [&into](const std::string&) {
                     into.version = true;
                     return std::string();
                   }});
  return table;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  const driver::OptionTable table = CommandLineTable(line);
  line.error = driver::TakeOptions(arguments, table, line.demo.dos_arguments);
  return line;
}

std::string CommandLineHelp() {
  // The table needs an object to bind its rows to, even when only its text is wanted.
  CommandLine unused;
  return "usage: quorl [OPTIONS] [-L | -? | /?]\n"
         "Plays the demo on an emulated DOS PC. -L loops it, -? or /? prints its help.\n"
         "\n" +
         driver::FormatOptionHelp(CommandLineTable(unused)) + KeysForHelp();
}

}  // namespace frontends
