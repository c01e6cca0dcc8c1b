#pragma once
// Ending the run from a place that cannot be returned from: a display
// connection that breaks inside the X library, which lets no caller go on,
// or a display that stops answering while a break waits for it.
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
// code is the break's, 255. Any thread may call it; a second thread that
// calls it while the first is ending the run waits for the process to end.
[[noreturn]] void EndAbruptly(const std::string& line);

}  // namespace frontends
