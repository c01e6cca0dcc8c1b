#include "common/abrupt_end.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/break_flag.h"
#include "platform/runtime.h"

namespace frontends {

namespace {

std::function<int(const std::string&)> g_finish;
std::mutex g_mutex;
std::optional<std::thread::id> g_ender;

}  // namespace

void SetAbruptEnd(std::function<int(const std::string& line)> finish) {
  const std::scoped_lock lock(g_mutex);
  g_finish = std::move(finish);
}

void EndAbruptly(const std::string& line) {
  platform::RequestBreak();
  std::unique_lock lock(g_mutex);
  const bool first = !g_ender.has_value();
  if (!first && *g_ender != std::this_thread::get_id()) {
    // Another thread is ending the run and leaves the process when done.
    lock.unlock();
    for (;;) ::pause();
  }
  g_ender = std::this_thread::get_id();
  const auto finish = g_finish;
  lock.unlock();
  int exit_code = platform::kExitBreak;
  if (finish && first) {
    exit_code = finish(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  std::fflush(nullptr);
  // The stack below holds the X library mid-call and the demo mid-frame:
  // no destructor, no exit handler may run on top of it.
  ::_exit(exit_code);
}

}  // namespace frontends
