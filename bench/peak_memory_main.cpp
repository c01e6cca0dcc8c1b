// quorl_peak_memory PROGRAM [ARGUMENT...]: runs PROGRAM and reports its peak
// resident memory as the last line of standard error, "peak_kb N", then
// exits as PROGRAM did.
//
// A benchmark cannot read this from its own child: a forked child's peak
// counts the pages it shares with its parent until it executes the program,
// and the benchmark's are many. Forked from this small process, the program's
// peak is its own.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: quorl_peak_memory PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("quorl_peak_memory: fork");
    return 2;
  }
  if (child == 0) {
    ::execv(argv[1], argv + 1);
    std::perror("quorl_peak_memory: exec");
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("quorl_peak_memory: wait");
      return 2;
    }
  }
  std::fprintf(stderr, "peak_kb %ld\n", usage.ru_maxrss);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
