/*
 * Starts child processes for measurement and gathers their wall time, CPU time, peak memory and
 * standard error. The Child constructor forks and then starts a thread that drains the child's
 * output until the pipes close or Wait asks it to stop. Wait reaps the child, stores the result
 * and only then joins the thread and closes the descriptors. VirtualDisplay keeps an Xvfb server
 * running through the same class, and reads its display number from the stderr callback.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace bench {

namespace fs = std::filesystem;

std::string QuorlBinary() { return QUORL_BINARY; }

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const fs::path candidate = fs::path(dir) / name;
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// Returns at most two of the cores this process may use, highest first: with 0 to 7 allowed it
// gives 7 and 6, and with a single core just that one.
std::vector<int> TwoCores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  sched_getaffinity(0, sizeof(allowed), &allowed);
  // The last two: on a shared machine, others pin their runs to the first.
  std::vector<int> cores;
  for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && cores.size() < 2; --cpu) {
    if (CPU_ISSET(cpu, &allowed)) cores.push_back(cpu);
  }
  return cores;
}

VirtualDisplay::VirtualDisplay() {
  const std::string xvfb = FindProgram("Xvfb");
  if (xvfb.empty()) return;
  struct Told {
    std::mutex mutex;
    std::condition_variable changed;
    std::string number;
  };
  // Shared with the callback, which the drain thread may still call after this constructor has
  // timed out and returned.
  const auto told = std::make_shared<Told>();
  ChildOptions options;
  options.program = xvfb;
  // Xvfb picks a free display and writes its number to the descriptor given.
  options.args = {"-displayfd", "2", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
  options.on_stderr_line = [told](const std::string& line, double) {
    // Xvfb's messages share this descriptor, so only a line made entirely of digits is taken as
    // the display number.
    if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos) return;
    const std::scoped_lock lock(told->mutex);
    told->number = line;
    told->changed.notify_all();
  };
  server_ = std::make_unique<Child>(options);
  std::unique_lock lock(told->mutex);
  // The predicate also covers a number that arrived before the wait began. After ten seconds
  // without one, display_env_ stays empty.
  if (told->changed.wait_for(lock, std::chrono::seconds(10), [&] { return !told->number.empty(); })) {
    display_env_ = "DISPLAY=:" + told->number;
  }
}

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "quorl-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch directory");
  path_ = pattern;
  const fs::path font = fs::path(QuorlBinary()).parent_path() / "BIOSTEXT.DAT";
  fs::copy_file(font, fs::path(path_) / "BIOSTEXT.DAT");
}

ScratchDir::~ScratchDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

Child::Child(const ChildOptions& options) : on_stderr_line_(options.on_stderr_line) {
  std::vector<std::string> argv_text{options.program};
  argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  // These pointers refer into argv_text, which must not change from here on. Both arrays are built
  // before the fork, because the child of a threaded process should not allocate memory before it
  // executes the program.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  env_text.insert(env_text.end(), options.env.begin(), options.env.end());
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  int pty_slave = -1;
  if (options.stdout_on_pty) {
    winsize size{};
    size.ws_row = 40;
    size.ws_col = 120;
    if (openpty(&pty_master_, &pty_slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  }
  int err_pipe[2] = {-1, -1};
  // Close-on-exec keeps the original descriptors out of the new program; the copies that dup2
  // makes do not inherit the flag.
  if (pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const int dev_null = open("/dev/null", O_RDWR | O_CLOEXEC);

  start_ = std::chrono::steady_clock::now();
  pid_ = fork();
  if (pid_ == 0) {
    if (options.stdout_on_pty) {
      // Only a session leader without a terminal can take one, so setsid must come before
      // TIOCSCTTY.
      setsid();
      ioctl(pty_slave, TIOCSCTTY, 0);
      dup2(pty_slave, 1);
    } else {
      dup2(dev_null, 1);
    }
    dup2(dev_null, 0);
    dup2(err_pipe[1], 2);
    if (!options.cpus.empty()) {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (const int cpu : options.cpus) CPU_SET(cpu, &set);
      sched_setaffinity(0, sizeof(set), &set);
    }
    if (chdir(options.cwd.c_str()) != 0) _exit(126);
    // execve does not search PATH, so options.program must be a path. Exit code 127 means it could
    // not be executed, 126 that the working directory could not be entered.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (pty_slave >= 0) close(pty_slave);
  // The parent has to drop its own write end, or the drain thread would never see end of file when
  // the child exits.
  close(err_pipe[1]);
  close(dev_null);
  stderr_pipe_ = err_pipe[0];
  if (pid_ < 0) throw std::runtime_error("fork failed");
  drain_thread_ = std::jthread([this](const std::stop_token& stop) { Drain(stop); });
}

Child::~Child() {
  if (!result_) {
    Terminate();
    Wait();
  }
}

// Runs on its own thread so that a child writing a lot never blocks on a full pipe or pty.
// Complete stderr lines go to the callback on this thread; pty output is read and discarded.
void Child::Drain(const std::stop_token& stop) {
  std::string pending;
  char buffer[65536];
  for (;;) {
    // poll ignores a negative descriptor and leaves its revents at 0, so a stream that has closed
    // drops out while the other is still read.
    pollfd fds[2] = {{stderr_pipe_, POLLIN, 0}, {pty_master_, POLLIN, 0}};
    const nfds_t count = pty_master_ >= 0 ? 2 : 1;
    if (fds[0].fd < 0 && (count == 1 || fds[1].fd < 0)) return;
    // The timeout only lets a stop request through; the loop sleeps in poll.
    if (poll(fds, count, 200) < 0 && errno != EINTR) return;
    // A stop takes effect only when nothing is waiting to be read, so the output left by an ended
    // child is still delivered.
    if (stop.stop_requested() && fds[0].revents == 0 && (count == 1 || fds[1].revents == 0)) return;
    if (fds[0].revents != 0) {
      const ssize_t n = read(stderr_pipe_, buffer, sizeof buffer);
      if (n <= 0) {
        close(stderr_pipe_);
        stderr_pipe_ = -1;
      } else {
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
          if (on_stderr_line_) on_stderr_line_(pending.substr(0, end), SecondsSinceStart());
          pending.erase(0, end + 1);
        }
      }
    }
    if (count == 2 && fds[1].revents != 0) {
      // The slave's last close gives EIO on the master.
      if (read(pty_master_, buffer, sizeof buffer) <= 0) {
        close(pty_master_);
        pty_master_ = -1;
      }
    }
  }
}

double Child::SecondsSinceStart() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::optional<double> Child::CpuSeconds() const {
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return std::nullopt;
  // Fields 14 and 15 (utime, stime) count from the one after the name's ')'.
  const std::size_t close_paren = text.rfind(')');
  if (close_paren == std::string::npos) return std::nullopt;
  // The name may itself contain spaces or parentheses, hence the search for the last one. Skipping
  // ") " lands on field 3; a utime of 150 and stime of 50 at 100 ticks per second give 2.0 s.
  std::stringstream fields(text.substr(close_paren + 2));
  std::string field;
  long ticks = 0;
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index >= 14) ticks += std::stol(field);
  }
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void Child::SleepUntil(double seconds_since_start) const {
  std::this_thread::sleep_until(start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(seconds_since_start)));
}

void Child::Terminate() {
  // Once the child is reaped its pid can be reused, so no signal is sent after a result exists.
  if (!result_ && pid_ > 0) kill(pid_, SIGTERM);
}

ChildResult Child::Wait() {
  // A child can be reaped only once, so later calls return the stored result.
  if (result_) return *result_;
  int status = 0;
  rusage usage{};
  while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  ChildResult r;
  r.wall_s = SecondsSinceStart();
  // Death by a signal follows the shell's convention: SIGTERM, number 15, gives 143.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.cpu_s = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  r.max_rss_kb = usage.ru_maxrss;
  result_ = r;
  // The thread uses both descriptors, so it must have finished before they are closed here.
  drain_thread_.request_stop();
  if (drain_thread_.joinable()) drain_thread_.join();
  if (pty_master_ >= 0) close(pty_master_);
  if (stderr_pipe_ >= 0) close(stderr_pipe_);
  pty_master_ = stderr_pipe_ = -1;
  return r;
}

ChildResult RunChild(const ChildOptions& options) {
  Child child(options);
  return child.Wait();
}

}  // namespace bench
