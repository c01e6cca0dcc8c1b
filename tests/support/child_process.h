#pragma once
// A program started as a child the way a shell would start it, for the
// tests and the benchmarks alike: its own working directory and
// environment, standard input from /dev/null, standard output captured,
// handed to a descriptor of the caller's or on a pseudo-terminal, standard
// error captured and passed on line by line as it arrives. It can be
// signalled and watched through /proc while it runs; at its end come its
// exit code, its output, its wall and CPU time and its peak memory.

#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/host.h"

namespace testing_support {

struct ChildSetup {
  // Empty: the built quorl program. A name without a slash is looked up on PATH.
  std::filesystem::path program;
  // NAME=value entries added to (or replacing those of) this process's environment.
  std::vector<std::string> set_environment;
  std::vector<std::string> unset_environment;
  // -1: standard output is captured into ProgramResult::out.
  int stdout_fd = -1;
  // Standard output on a 120 x 40 pseudo-terminal that becomes the child's
  // controlling terminal; what it shows is read, and only its last bytes
  // kept (ProgramResult::pty_tail).
  bool stdout_on_pty = false;
  // With stdout_on_pty, standard input from the pseudo-terminal too, as a
  // shell starts a program (else /dev/null).
  bool stdin_on_pty = false;
  // Pins the child to these cores; empty: wherever it may run.
  std::vector<int> cpus;
  // Called on a reader thread for each line of standard error, with the
  // seconds since the start at which it arrived.
  std::function<void(const std::string& line, double at_s)> on_stderr_line;
};

struct ProgramResult {
  // 128 + the signal for a child killed by one; -1 for one that did not end in time.
  int exit_code = -1;
  std::string out;
  std::string err;
  double wall_s = 0;
  double cpu_s = 0;  // user + system
  long max_rss_kb = 0;
  // With stdout_on_pty: the last bytes the pseudo-terminal showed, and
  // whether its modes (echo, canonical input, ...) at the end were those
  // it had at the start. False too when the terminal was hung up.
  std::string pty_tail;
  bool pty_modes_kept = false;
};

class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& arguments, const std::filesystem::path& cwd,
               const ChildSetup& setup = {});
  // A child still running gets SIGTERM, then SIGKILL if it has not ended 5 s later.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int signal_number) const;
  // Closes the pseudo-terminal's master side, as closing a terminal window
  // or losing an SSH session does: the kernel hangs the terminal up and
  // sends the child SIGHUP.
  void HangUp();
  // The state letter of /proc/PID/stat: R running, S sleeping, Z ended...
  char State() const;
  // True while the child has not ended (a zombie has ended).
  bool Running() const;
  // True once the child's main thread sleeps for a while: a headless run
  // sleeps on its own only while the Mandelbrot scene's worker threads
  // compute, so anywhere else it is blocked in a system call.
  bool Blocked() const;
  // A field of /proc/PID/status in kB (VmRSS, VmHWM), while it runs.
  std::optional<long> StatusKilobytes(const std::string& field) const;
  // The child's user + system CPU seconds so far, from /proc/PID/stat.
  std::optional<double> CpuSeconds() const;
  double SecondsSinceStart() const;
  // Sleeps (never spins) until this many seconds after the start.
  void SleepUntil(double seconds_since_start) const;

  // Waits for the end and collects the result (again on later calls).
  ProgramResult Wait();
  // The same within a time limit: a child still running then is killed
  // and its exit code given as -1.
  ProgramResult Wait(std::chrono::milliseconds timeout);

 private:
  bool Reap(bool block);
  void Drain(const std::stop_token& stop);

  pid_t pid_ = -1;
  int stdout_pipe_ = -1;
  int stderr_pipe_ = -1;
  int pty_master_ = -1;
  std::atomic<bool> hang_up_{false};
  std::optional<termios> pty_modes_at_start_;
  std::string pty_tail_;
  std::chrono::steady_clock::time_point start_{};
  std::function<void(const std::string&, double)> on_stderr_line_;
  std::optional<ProgramResult> result_;
  std::string out_;
  std::string err_;
  std::jthread drain_thread_;
};

// A whole headless pass at once (no emulated processor cost) with the DOS
// clock fixed, so that every run shows the same pictures.
inline const std::vector<std::string> kFast = {"--frontend=headless", "--speed=max", "--clock=12:00:00.00"};
// The same pass writing its dumps into d/ in the working directory.
inline const std::vector<std::string> kDumpRun = {"--frontend=headless", "--speed=max", "--clock=12:00:00.00",
                                                  "--dump=d"};

// `arguments` followed by `extra`.
inline std::vector<std::string> Join(std::vector<std::string> arguments, const std::vector<std::string>& extra) {
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return arguments;
}

// A pipe whose buffer is already full, for a child's standard output: its
// first write blocks until it is signalled. Both ends close with the object.
class FullPipe {
 public:
  FullPipe();
  ~FullPipe();
  FullPipe(const FullPipe&) = delete;
  FullPipe& operator=(const FullPipe&) = delete;
  // The blocking write end, for ChildSetup::stdout_fd.
  int write_end() const { return ends_[1]; }

 private:
  int ends_[2] = {-1, -1};
};

// Runs the built quorl program to its end.
ProgramResult RunProgram(const std::vector<std::string>& arguments, const std::filesystem::path& cwd,
                         const ChildSetup& setup = {});

}  // namespace testing_support
