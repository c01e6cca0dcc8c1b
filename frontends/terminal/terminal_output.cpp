#include "terminal/terminal_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace frontends {

bool WriteAll(int fd, std::string_view text) {
  constexpr int kPollTimeoutMs = 100;
  constexpr int kMaxStalls = 50;
  int stalls = 0;
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written > 0) {
      text.remove_prefix(static_cast<std::size_t>(written));
      stalls = 0;
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (++stalls > kMaxStalls) return false;
      pollfd waiting{fd, POLLOUT, 0};
      ::poll(&waiting, 1, kPollTimeoutMs);
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace frontends
