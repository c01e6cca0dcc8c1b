#include "common/break_signals.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <initializer_list>

#include "platform/break_flag.h"

namespace frontends {

namespace {

constexpr long kNudgeIntervalNs = 100'000'000;

timer_t g_nudge_timer{};
volatile sig_atomic_t g_nudge_ready = 0;

void RequestBreakAndNudge() {
  platform::RequestBreak();
  if (g_nudge_ready == 0) return;
  // The first nudge at once, in case the signal reached another thread.
  itimerspec every{};
  every.it_value.tv_nsec = 1'000'000;
  every.it_interval.tv_nsec = kNudgeIntervalNs;
  ::timer_settime(g_nudge_timer, 0, &every, nullptr);
}

void OnBreakSignal(int) { RequestBreakAndNudge(); }

// The nudge itself only interrupts; a SIGALRM that anyone else sends is a
// break like the others.
void OnAlarm(int, siginfo_t* info, void*) {
  if (info == nullptr || info->si_code != SI_TIMER) RequestBreakAndNudge();
}

}  // namespace

void InstallBreakSignals() {
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SIGALRM;
  event._sigev_un._tid = ::gettid();
  if (::timer_create(CLOCK_MONOTONIC, &event, &g_nudge_timer) == 0) g_nudge_ready = 1;

  // No SA_RESTART: a blocked call returns with EINTR and checks for the break.
  struct sigaction action {};
  action.sa_handler = OnBreakSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGXCPU, SIGPWR}) {
    ::sigaction(signal_number, &action, nullptr);
  }
  struct sigaction alarm {};
  alarm.sa_sigaction = OnAlarm;
  alarm.sa_flags = SA_SIGINFO;
  sigemptyset(&alarm.sa_mask);
  ::sigaction(SIGALRM, &alarm, nullptr);

  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace frontends
