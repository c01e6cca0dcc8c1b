#pragma once
// The picture's way to the terminal. It writes through an open file
// description of its own, non-blocking, so that a terminal whose output is
// paused (Ctrl+S) or slow never holds up the demo or a break, while the
// shared standard output (the console's, and the shell's afterwards) stays
// blocking. What the terminal cannot take yet waits in a queue, in order.

#include <chrono>
#include <string>
#include <string_view>

namespace frontends {

class TerminalOutput {
 public:
  // Opens what fd refers to once more; where that fails, writes to fd
  // itself, which may then block.
  explicit TerminalOutput(int fd);
  ~TerminalOutput();
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  // Queues text and writes what the terminal takes now, without waiting.
  void Send(std::string_view text);
  // Writes more of the queue without waiting; true once it is empty.
  bool Flush();
  bool idle() const { return pending_.empty(); }
  // The terminal refused a write for good (hung up, closed).
  bool failed() const { return failed_; }
  // Forgets the queue: the screen it was meant for is going away.
  void Drop() { pending_.clear(); }
  // Sends text and waits until the whole queue is written, however long
  // that takes, unless a break is asked for: then for `after_break` at
  // most. True when everything was written; what was not stays queued.
  bool SendAndWait(std::string_view text, std::chrono::milliseconds after_break);

 private:
  int fd_ = -1;
  bool own_fd_ = false;
  bool failed_ = false;
  std::string pending_;
};

}  // namespace frontends
