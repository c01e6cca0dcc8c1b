/*
 * Signal handlers only set flags here, and ordinary code takes them later with the Take functions.
 * CatchStops installs the handlers and ReleaseStops removes them.
 */
#include "terminal/job_control.h"

#include <signal.h>

#include <atomic>

namespace frontends {

namespace {

std::atomic<bool> g_stop_requested{false};
std::atomic<bool> g_continued{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from signal handlers");

void OnStop(int) { g_stop_requested.store(true); }
void OnContinue(int) { g_continued.store(true); }

void Handle(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // Restarted: a stop is no reason for a system call to fail.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

void CatchStops() {
  Handle(SIGCONT, OnContinue);
  Handle(SIGTSTP, OnStop);
}

// Defaults go back before the flag is read: a stop arriving earlier is in the flag, a later one
// acts by itself, so neither is lost.
void ReleaseStops() {
  Handle(SIGTSTP, SIG_DFL);
  Handle(SIGCONT, SIG_DFL);
  if (TakeStopRequest()) StopUntilContinued();
}

// Reading and clearing are one step, so a signal in between isn't lost; several before a call
// count as one.
bool TakeStopRequest() { return g_stop_requested.exchange(false); }

bool TakeContinued() { return g_continued.exchange(false); }

// The default action is put in place for the raise, since OnStop would merely set the flag again.
void StopUntilContinued() {
  struct sigaction previous {};
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  ::sigaction(SIGTSTP, &by_default, &previous);
  ::raise(SIGTSTP);
  ::sigaction(SIGTSTP, &previous, nullptr);
}

}  // namespace frontends
