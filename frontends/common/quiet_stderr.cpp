/*
 * Points descriptor 2 at /dev/null and keeps a duplicate of the old one, which the destructor puts
 * back.
 */
#include "common/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace frontends {

QuietStderr::QuietStderr() {
  std::fflush(stderr);
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return;
  // Close-on-exec keeps the duplicate out of programs started meanwhile.
  saved_fd_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (saved_fd_ >= 0 && ::dup2(null_fd, STDERR_FILENO) < 0) {
    ::close(saved_fd_);
    // Marks that nothing was redirected, so the destructor leaves descriptor 2 alone.
    saved_fd_ = -1;
  }
  ::close(null_fd);
}

QuietStderr::~QuietStderr() {
  if (saved_fd_ < 0) return;
  std::fflush(stderr);
  ::dup2(saved_fd_, STDERR_FILENO);
  ::close(saved_fd_);
}

}  // namespace frontends
