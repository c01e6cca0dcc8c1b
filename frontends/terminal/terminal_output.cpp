/*
 * Queues text in pending_ and writes it out as far as the descriptor takes it. Send appends and
 * calls Flush once; SendAndWait goes on calling Flush, with a short poll between tries. The first
 * lasting write error sets failed_, and from then on Send ignores its text.
 */
#include "terminal/terminal_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/break_flag.h"

namespace frontends {

namespace {
constexpr int kPollIntervalMs = 20;
}

TerminalOutput::TerminalOutput(int fd) : fd_(fd) {
  // Setting O_NONBLOCK on fd itself would change it for every process that
  // shares the description, the shell among them.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const int own = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own >= 0) {
    fd_ = own;
    own_fd_ = true;
  }
}

TerminalOutput::~TerminalOutput() {
  if (own_fd_) ::close(fd_);
}

void TerminalOutput::Send(std::string_view text) {
  if (failed_) return;
  pending_ += text;
  Flush();
}

bool TerminalOutput::Flush() {
  std::size_t done = 0;
  while (!failed_ && done < pending_.size()) {
    const ssize_t written = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      continue;
    }
    // A signal ends this round just as a full terminal does, and the rest stays queued. A write of
    // 0 bytes counts as a failure.
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
    failed_ = true;
  }
  if (failed_) {
    pending_.clear();
  } else {
    pending_.erase(0, done);
  }
  return pending_.empty();
}

bool TerminalOutput::SendAndWait(std::string_view text, std::chrono::milliseconds after_break) {
  using Clock = std::chrono::steady_clock;
  Send(text);
  bool break_seen = false;
  Clock::time_point give_up{};
  while (!Flush()) {
    if (!break_seen && platform::BreakPending()) {
      break_seen = true;
      // The time limit runs from the moment the break is noticed, which the poll's timeout keeps
      // within about 20 ms.
      give_up = Clock::now() + after_break;
    }
    if (break_seen && Clock::now() >= give_up) return false;
    pollfd ready{fd_, POLLOUT, 0};
    ::poll(&ready, 1, kPollIntervalMs);
  }
  // A failure empties the queue too, so Flush's true alone does not mean success.
  return !failed_;
}

}  // namespace frontends
