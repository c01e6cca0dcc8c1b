/*
 * Runs a program as a child process, captures what it writes and reports how it ended. The
 * constructor sets up the descriptors, forks and starts a thread on Drain, which appends the
 * output to the buffers while the child runs. Reap collects the exit status, joins that thread and
 * only then moves the buffers into result_, so they need no lock. Once result_ is set the child
 * has been waited for, and from then on its pid is no longer signalled.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testing_support {

namespace {

namespace fs = std::filesystem;

// "A=b=c" gives "A"; an entry without '=' comes back whole.
std::string NameOf(const std::string& assignment) { return assignment.substr(0, assignment.find('=')); }

// This process's environment with the setup's changes.
std::vector<std::string> ChildEnvironment(const ChildSetup& setup) {
  std::vector<std::string> dropped = setup.unset_environment;
  // A variable about to be set is dropped from the inherited ones too, or the old value would
  // stand beside the new one.
  for (const std::string& assignment : setup.set_environment) dropped.push_back(NameOf(assignment));
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string assignment(*entry);
    if (std::find(dropped.begin(), dropped.end(), NameOf(assignment)) == dropped.end()) {
      environment.push_back(assignment);
    }
  }
  environment.insert(environment.end(), setup.set_environment.begin(), setup.set_environment.end());
  return environment;
}

// The pointers lead into the strings' own buffers, so the strings must outlive them unchanged.
// execve needs the closing null.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The -1 makes a second call harmless, and poll skips a negative descriptor.
void CloseIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const fs::path& cwd, const ChildSetup& setup)
    : on_stderr_line_(setup.on_stderr_line) {
  std::string program = setup.program.empty() ? std::string(QUORL_BINARY) : setup.program.string();
  if (program.find('/') == std::string::npos) program = FindProgram(program);
  if (program.empty()) throw std::runtime_error("no program " + setup.program.string() + " on PATH");
  // Everything the child needs is made before the fork: between fork and
  // exec it may only make system calls.
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env_text = ChildEnvironment(setup);
  const std::vector<char*> argv = Pointers(argv_text);
  const std::vector<char*> envp = Pointers(env_text);
  cpu_set_t cores;
  CPU_ZERO(&cores);
  for (const int cpu : setup.cpus) CPU_SET(cpu, &cores);

  // A pty takes precedence over the caller's descriptor; a negative descriptor without a pty asks
  // for a new pipe.
  int stdout_write = setup.stdout_fd;
  if (setup.stdout_on_pty) {
    winsize size{};
    size.ws_row = 40;
    size.ws_col = 120;
    if (::openpty(&pty_master_, &stdout_write, nullptr, nullptr, &size) != 0) throw std::runtime_error("no pty");
    ::fcntl(pty_master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(stdout_write, F_SETFD, FD_CLOEXEC);
    termios modes{};
    if (::tcgetattr(stdout_write, &modes) == 0) pty_modes_at_start_ = modes;
  } else if (stdout_write < 0) {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    stdout_pipe_ = ends[0];
    stdout_write = ends[1];
  }
  int err_ends[2] = {-1, -1};
  if (::pipe2(err_ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  stderr_pipe_ = err_ends[0];
  // Close-on-exec keeps the original descriptors out of the program; the copies that dup2 makes at
  // 0, 1 and 2 do not carry the flag.
  const int dev_null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

  start_ = std::chrono::steady_clock::now();
  pid_ = ::fork();
  if (pid_ == 0) {
    // Only the leader of a session without a controlling terminal can take one, so setsid has to
    // come before TIOCSCTTY.
    if (setup.stdout_on_pty) {
      ::setsid();
      ::ioctl(stdout_write, TIOCSCTTY, 0);
    }
    ::dup2(setup.stdout_on_pty && setup.stdin_on_pty ? stdout_write : dev_null, 0);
    ::dup2(stdout_write, 1);
    ::dup2(err_ends[1], 2);
    if (!setup.cpus.empty()) ::sched_setaffinity(0, sizeof cores, &cores);
    // A test runner may have left signals blocked or ignored.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Exec resets caught signals by itself but leaves ignored ones ignored, so these are put back
    // by hand.
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    for (const int signal_number : {SIGINT, SIGTERM, SIGPIPE}) ::sigaction(signal_number, &by_default, nullptr);
    // _exit leaves the parent's copied stdio buffers and exit handlers alone. To Reap, 126 and 127
    // look like the program's own exit codes.
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  // While the parent held a write end, Drain would never see end of file. A descriptor passed in
  // by the caller stays open.
  if (stdout_write != setup.stdout_fd) ::close(stdout_write);
  ::close(err_ends[1]);
  ::close(dev_null);
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // Without a reader, a child that writes more than a pipe holds would block for good.
  drain_thread_ = std::jthread([this](const std::stop_token& stop) { Drain(stop); });
}

// A child not yet reaped gets SIGTERM and five seconds, then SIGKILL from Wait. Either way Reap
// has joined the drain thread before the members go.
ChildProcess::~ChildProcess() {
  if (result_) return;
  Signal(SIGTERM);
  Wait(std::chrono::seconds(5));
}

// Runs on the drain thread, which alone uses the read ends until Reap has joined it. `pending`
// holds the stderr line still being received.
void ChildProcess::Drain(const std::stop_token& stop) {
  std::string pending;
  char buffer[65536];
  int* const sources[3] = {&stdout_pipe_, &stderr_pipe_, &pty_master_};
  // The master stays open once read out, for Reap to read the modes.
  bool pty_read_out = false;
  for (;;) {
    if (hang_up_.exchange(false)) CloseIfOpen(pty_master_);
    pollfd fds[3] = {};
    for (int i = 0; i < 3; ++i) fds[i] = pollfd{*sources[i], POLLIN, 0};
    if (pty_read_out) fds[2].fd = -1;
    // This tests fds[2] and not pty_master_, because a master that has been read out is still
    // open.
    if (stdout_pipe_ < 0 && stderr_pipe_ < 0 && fds[2].fd < 0) return;
    // The timeout only lets a stop request through; the loop sleeps in poll.
    const int ready = ::poll(fds, 3, 50);
    if (ready < 0 && errno != EINTR) return;
    // Asked to stop once the child has ended: what it wrote has been read.
    if (ready == 0 && stop.stop_requested()) return;
    for (int i = 0; i < 3; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      // The pty's last slave closing gives EIO on the master.
      if (n <= 0 && sources[i] == &pty_master_) {
        // Polled again, the master would report its hang-up at once each time and the loop would
        // spin.
        pty_read_out = true;
      } else if (n <= 0) {
        CloseIfOpen(*sources[i]);
      } else if (sources[i] == &pty_master_) {
        constexpr std::size_t kTailBytes = 16384;
        pty_tail_.append(buffer, static_cast<std::size_t>(n));
        // Trimming waits until the tail passes 32768 bytes, so that not every read moves the text:
        // at 33000 bytes the first 16616 go and 16384 stay.
        if (pty_tail_.size() > 2 * kTailBytes) pty_tail_.erase(0, pty_tail_.size() - kTailBytes);
      } else if (sources[i] == &stdout_pipe_) {
        out_.append(buffer, static_cast<std::size_t>(n));
      } else if (sources[i] == &stderr_pipe_) {
        err_.append(buffer, static_cast<std::size_t>(n));
        pending.append(buffer, static_cast<std::size_t>(n));
        // One read may hold several lines or part of one: "ab\ncd" reports "ab" and keeps "cd" for
        // the next read. The callback runs on the drain thread, and a last line without a newline
        // reaches only err_.
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
          if (on_stderr_line_) on_stderr_line_(pending.substr(0, end), SecondsSinceStart());
          pending.erase(0, end + 1);
        }
      }
    }
  }
}

// Returns false only while the child still runs and `block` is false. If wait4 fails, a result is
// stored all the same, its exit code left at the default, so a waiting caller does not loop for
// ever.
bool ChildProcess::Reap(bool block) {
  if (result_) return true;
  int status = 0;
  rusage usage{};
  pid_t reaped = -1;
  do {
    reaped = ::wait4(pid_, &status, block ? 0 : WNOHANG, &usage);
  } while (reaped < 0 && errno == EINTR);
  if (reaped == 0) return false;
  ProgramResult result;
  result.wall_s = SecondsSinceStart();
  if (reaped == pid_) {
    // A child killed by a signal gets 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.cpu_s = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.max_rss_kb = usage.ru_maxrss;
  }
  // A grandchild may still hold a write end, so end of file is not certain. The request lets Drain
  // return once a poll finds nothing for 50 ms.
  drain_thread_.request_stop();
  if (drain_thread_.joinable()) drain_thread_.join();
  termios modes{};
  // The master reads the modes of its slave side.
  result.pty_modes_kept = pty_master_ >= 0 && pty_modes_at_start_ && ::tcgetattr(pty_master_, &modes) == 0 &&
                          modes.c_iflag == pty_modes_at_start_->c_iflag &&
                          modes.c_oflag == pty_modes_at_start_->c_oflag &&
                          modes.c_lflag == pty_modes_at_start_->c_lflag &&
                          std::equal(std::begin(modes.c_cc), std::end(modes.c_cc), pty_modes_at_start_->c_cc);
  CloseIfOpen(stdout_pipe_);
  CloseIfOpen(stderr_pipe_);
  CloseIfOpen(pty_master_);
  result.out = std::move(out_);
  result.err = std::move(err_);
  result.pty_tail = std::move(pty_tail_);
  result_ = std::move(result);
  return true;
}

ProgramResult ChildProcess::Wait() {
  Reap(true);
  return *result_;
}

ProgramResult ChildProcess::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!Reap(false)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      Reap(true);
      // Replaces the 137 that Reap would give for the SIGKILL, so that a timeout can be told from
      // other endings.
      result_->exit_code = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return *result_;
}

// Once the child is reaped, the kernel may give its pid to another process.
void ChildProcess::Signal(int signal_number) const {
  if (!result_) ::kill(pid_, signal_number);
}

// The drain thread polls the master, so it is the one to close it.
void ChildProcess::HangUp() { hang_up_ = true; }

char ChildProcess::State() const {
  if (result_) return 'Z';
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The command name in parentheses may hold blanks: the state follows the last ')'.
  const std::size_t close = text.rfind(')');
  // In "12 (a b) S 1" the state is two characters after the last ')'. A stat file that can't be
  // read counts as ended.
  return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : 'Z';
}

// A child that has ended but is not yet reaped shows as 'Z', so this turns false before any Wait.
bool ChildProcess::Running() const {
  const char state = State();
  return state != 'Z' && state != 'X';
}

// One sample could catch a brief sleep between two pieces of work, so five in a row, 10 ms apart,
// must all find the child sleeping.
bool ChildProcess::Blocked() const {
  for (int sample = 0; sample < 5; ++sample) {
    if (State() != 'S') return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::optional<long> ChildProcess::StatusKilobytes(const std::string& field) const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The match takes the colon in and starts at the line's beginning, so a longer field name does
    // not pass. "VmHWM:   1234 kB" gives 1234.
    if (line.rfind(field + ":", 0) == 0) {
      std::istringstream values(line.substr(field.size() + 1));
      long kilobytes = 0;
      if (values >> kilobytes) return kilobytes;
    }
  }
  return std::nullopt;
}

std::optional<double> ChildProcess::CpuSeconds() const {
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return std::nullopt;
  // Fields 14 and 15 (utime, stime) count from the one after the name's ')'.
  const std::size_t close_paren = text.rfind(')');
  if (close_paren == std::string::npos) return std::nullopt;
  std::stringstream fields(text.substr(close_paren + 2));
  std::string field;
  long ticks = 0;
  // The text after ") " starts with field 3, the state, hence the index. With 100 ticks a second,
  // utime 120 and stime 30 give 1.5 s.
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index >= 14) ticks += std::stol(field);
  }
  return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double ChildProcess::SecondsSinceStart() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

// Counts from the start of the child, not from the call; an instant already past returns at once.
void ChildProcess::SleepUntil(double seconds_since_start) const {
  std::this_thread::sleep_until(start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(seconds_since_start)));
}

FullPipe::FullPipe() {
  if (::pipe2(ends_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  ::fcntl(ends_[1], F_SETFL, O_NONBLOCK);
  const std::string filler(4096, 'x');
  // The writes must not block here, or the one that finds the pipe full would hang. The flag is
  // cleared afterwards because descriptors duplicated or inherited from this one share it, and
  // their writes are to block instead of failing.
  while (::write(ends_[1], filler.data(), filler.size()) > 0) {
  }
  ::fcntl(ends_[1], F_SETFL, 0);
}

FullPipe::~FullPipe() {
  ::close(ends_[1]);
  ::close(ends_[0]);
}

// Waits without a time limit, so a child that never ends holds up the caller.
ProgramResult RunProgram(const std::vector<std::string>& arguments, const fs::path& cwd, const ChildSetup& setup) {
  ChildProcess child(arguments, cwd, setup);
  return child.Wait();
}

}  // namespace testing_support
