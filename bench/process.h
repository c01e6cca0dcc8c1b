#pragma once
// Runs build/quorl as a child process the way a user would, and measures it
// from outside: wall time from just before exec, CPU time and peak memory
// from wait4's rusage, CPU time at chosen instants from /proc/PID/stat.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// The path of the quorl program this bench was built with.
std::string QuorlBinary();
// The path of a program on PATH, or empty.
std::string FindProgram(const std::string& name);
// Two of the cores this process may run on.
std::vector<int> TwoCores();

// A scratch directory holding a copy of BIOSTEXT.DAT, removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct ChildOptions {
  std::vector<std::string> args;                // after the program name
  std::vector<std::string> env;                 // NAME=VALUE, added to the bench's own
  std::string cwd = ".";
  std::vector<int> cpus;                        // pin to these cores; empty: no pinning
  bool stdout_on_pty = false;                   // a 120 x 40 terminal, drained by the bench
  // Called for every line the child writes to standard error, with the time
  // since exec at which it arrived.
  std::function<void(const std::string&, double)> on_stderr_line;
  std::string program = QuorlBinary();          // a path
};

struct ChildResult {
  int exit_code = -1;                           // 128 + signal for a killed child
  double wall_s = 0;
  double cpu_s = 0;                             // user + system
  long max_rss_kb = 0;
};

class Child {
 public:
  explicit Child(const ChildOptions& options);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  double SecondsSinceStart() const;
  // The child's user + system CPU seconds so far, from /proc/PID/stat.
  std::optional<double> CpuSeconds() const;
  // Sleeps (never spins) until this many seconds after exec.
  void SleepUntil(double seconds_since_start) const;
  void Terminate();
  ChildResult Wait();

 private:
  // Reads the pty and the stderr pipe until both close, so the child never
  // blocks on a full buffer.
  void Drain(const std::stop_token& stop);

  pid_t pid_ = -1;
  int pty_master_ = -1;
  int stderr_pipe_ = -1;
  std::chrono::steady_clock::time_point start_{};
  std::function<void(const std::string&, double)> on_stderr_line_;
  std::optional<ChildResult> result_;
  std::jthread drain_thread_;
};

// An X server of its own for a window front end, stopped with the object.
class VirtualDisplay {
 public:
  VirtualDisplay();
  // DISPLAY=:N, or empty when Xvfb did not come up.
  const std::string& display_env() const { return display_env_; }

 private:
  std::string display_env_;
  std::unique_ptr<Child> server_;
};

// One run to completion.
ChildResult RunChild(const ChildOptions& options);


}  // namespace bench
