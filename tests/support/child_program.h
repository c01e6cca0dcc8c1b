#pragma once
// The real quorl program as a child that a test can watch and signal while
// it runs: standard output to a pipe or file descriptor of the test's
// choosing, environment variables taken away or added, /proc status
// readable.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace testing_support {

struct ChildSetup {
  // -1: standard output goes to a file that Wait() reads back.
  int stdout_fd = -1;
  std::vector<std::string> unset_environment;
  // NAME=value entries added to the environment.
  std::vector<std::string> set_environment;
  // Empty: the built program.
  std::filesystem::path program;
};

class ChildProgram {
 public:
  ChildProgram(const std::vector<std::string>& arguments, const std::filesystem::path& cwd,
               const ChildSetup& setup = {});
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int signal_number) const;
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
  // Waits for the end: the exit code (128 + signal when killed), standard
  // output (when it went to the file) and standard error.
  ProgramResult Wait();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::filesystem::path out_path_;
  std::filesystem::path err_path_;
  bool own_stdout_ = true;
};

// Polls condition every 10 ms until it holds or timeout passes.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace testing_support
