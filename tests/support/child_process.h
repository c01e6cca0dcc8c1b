#pragma once
// A program started in the background for the front-end tests, with its own
// environment, that can be signalled and waited for with a time limit.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// WaitUntil comes from here too.
#include "support/child_program.h"

namespace testing_support {

inline bool ToolAvailable(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

class ChildProcess {
 public:
  // Runs program with arguments in cwd; environment entries are added;
  // standard output and error go to the given files (or /dev/null).
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& cwd, const std::vector<std::string>& environment,
               const std::string& output_path = "/dev/null") {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      if (::chdir(cwd.c_str()) != 0) ::_exit(126);
      const std::string out = output_path;
      if (std::freopen(out.c_str(), "w", stdout) == nullptr) ::_exit(126);
      if (std::freopen((out == "/dev/null" ? out : out + ".err").c_str(), "w", stderr) == nullptr) ::_exit(126);
      for (const auto& assignment : environment) ::putenv(const_cast<char*>(assignment.c_str()));
      std::vector<std::string> copies;
      copies.push_back(program);
      copies.insert(copies.end(), arguments.begin(), arguments.end());
      std::vector<char*> argv;
      for (auto& a : copies) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execvp(program.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~ChildProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void Signal(int signal) const { ::kill(pid_, signal); }
  bool Running() {
    if (exited_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) Finish(status);
    return !exited_;
  }
  // The exit code (128 + signal when killed), or -1 when still running after timeout.
  int Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exited_ ? exit_code_ : -1;
  }
  pid_t pid() const { return pid_; }

 private:
  void Finish(int status) {
    exited_ = true;
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  pid_t pid_ = -1;
  bool exited_ = false;
  int exit_code_ = -1;
};

}  // namespace testing_support
