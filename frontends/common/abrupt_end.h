#pragma once
// Ending the run from a place that cannot be returned from: a display
// connection that breaks inside the X library, which lets no caller go on.
// The program registers how it ends a run (the sinks hear the end, the
// recordings are completed, the front ends close, the last lines are
// printed) and the front end hands over from where it stands.

#include <functional>
#include <string>

namespace frontends {

// `finish` takes the last line to print and gives the exit code; nullptr
// withdraws it.
void SetAbruptEnd(std::function<int(const std::string& line)> finish);

// Ends the run as a break through the registered end, then leaves the
// process with its exit code without unwinding. With nothing registered, or
// when called again from inside that end, only the line is printed and the
// code is the break's, 255.
[[noreturn]] void EndAbruptly(const std::string& line);

}  // namespace frontends
