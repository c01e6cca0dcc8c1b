#include "common/abrupt_end.h"

#include <unistd.h>

#include <cstdio>

#include "platform/break_flag.h"
#include "platform/runtime.h"

namespace frontends {

namespace {

std::function<int(const std::string&)> g_finish;
bool g_ending = false;

}  // namespace

void SetAbruptEnd(std::function<int(const std::string& line)> finish) { g_finish = std::move(finish); }

void EndAbruptly(const std::string& line) {
  platform::RequestBreak();
  int exit_code = platform::kExitBreak;
  if (g_finish && !g_ending) {
    g_ending = true;
    exit_code = g_finish(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  std::fflush(nullptr);
  // The stack below holds the X library mid-call and the demo mid-frame:
  // no destructor, no exit handler may run on top of it.
  ::_exit(exit_code);
}

}  // namespace frontends
