/*
 * Forks and executes a program whose standard error, and by default standard output, goes to
 * temporary files that are read back after its end. The constructor starts the child, the /proc
 * readers sample it by pid, and Wait() or the destructor collects it. The flag reaped_ ties these
 * together: once it is set, State() answers Z without opening /proc and the destructor neither
 * kills nor waits, because the kernel may give the pid to another process.
 */
#include "support/child_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace testing_support {

ChildProgram::ChildProgram(const std::vector<std::string>& arguments, const std::filesystem::path& cwd,
                           const ChildSetup& setup) {
  // The pid keeps apart test processes that share the temporary directory, the counter the
  // children of one process.
  static std::atomic<int> counter{0};
  const std::string stem = ".quorl-child-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  out_path_ = std::filesystem::temp_directory_path() / (stem + ".out");
  err_path_ = std::filesystem::temp_directory_path() / (stem + ".err");
  own_stdout_ = setup.stdout_fd < 0;
  // execv wants mutable char pointers, so argv points into these copies, which must stay unchanged
  // until the call.
  std::vector<std::string> copies(arguments);
  std::string program = setup.program.empty() ? std::string(QUORL_BINARY) : setup.program.string();
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ == 0) {
    // The child leaves through _exit, so it neither runs the parent's exit handlers nor flushes
    // its copy of the parent's stdio buffers.
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    const int out = own_stdout_ ? ::open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : setup.stdout_fd;
    const int err = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) ::_exit(126);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::dup2(in, 0);
    for (const auto& name : setup.unset_environment) ::unsetenv(name.c_str());
    // putenv keeps the pointer instead of copying; the strings last in the child's memory until
    // execv. Setting after unsetting means that a name in both lists ends up set.
    for (const auto& assignment : setup.set_environment) ::putenv(const_cast<char*>(assignment.c_str()));
    // A test runner may have left signals blocked or ignored; the program
    // starts as a shell would start it.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
}

ChildProgram::~ChildProgram() {
  // SIGKILL cannot be caught, so the wait is short, and it leaves no zombie behind.
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  std::error_code ignored;
  std::filesystem::remove(out_path_, ignored);
  std::filesystem::remove(err_path_, ignored);
}

void ChildProgram::Signal(int signal_number) const { ::kill(pid_, signal_number); }

char ChildProgram::State() const {
  if (reaped_) return 'Z';
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The command name in parentheses may hold blanks: the state follows the last ')'.
  const std::size_t close = text.rfind(')');
  // In "42 (a b) S 1" the last ')' is at 7 and the state at 9. An unreadable or empty file counts
  // as ended.
  return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : 'Z';
}

bool ChildProgram::Running() const { return State() != 'Z' && State() != 'X'; }

bool ChildProgram::Blocked() const {
  // One sample in another state is enough for false; true takes five samples, about 50 ms.
  for (int sample = 0; sample < 5; ++sample) {
    if (State() != 'S') return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::optional<long> ChildProgram::StatusKilobytes(const std::string& field) const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon makes the whole name match, not just the start of a longer one.
    if (line.rfind(field + ":", 0) == 0) {
      std::istringstream values(line.substr(field.size() + 1));
      long kilobytes = 0;
      if (values >> kilobytes) return kilobytes;
    }
  }
  return std::nullopt;
}

ProgramResult ChildProgram::Wait() {
  int status = 0;
  ::waitpid(pid_, &status, 0);
  reaped_ = true;
  ProgramResult result;
  // A child ended by SIGTERM, signal 15, gives 143.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (own_stdout_) result.out = Slurp(out_path_);
  result.err = Slurp(err_path_);
  return result;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace testing_support
