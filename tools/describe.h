#pragma once
// The generated files that quorl_describe writes from the program's own
// option table: the manual page and the bash completion.

#include <string>

#include "driver/option_table.h"

namespace tools {

// The manual page quorl.6 in man(7) markup: the options from the table,
// the controls from the front ends' key table, the demo's arguments and
// the exit status from README.md (its text in `readme`). Empty, with the
// reason in `error`, when a section it takes is missing from the README.
std::string ManPage(const driver::OptionTable& table, const std::string& readme, std::string& error);

// A bash completion script for quorl: the options, the choices of those
// that take few values, directories and files for the others.
std::string BashCompletion(const driver::OptionTable& table);

}  // namespace tools
