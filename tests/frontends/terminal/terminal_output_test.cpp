/*
 * Checks an output queue for a terminal, with a pipe in the terminal's place. Send writes what
 * fits and keeps the rest, and SendAndWait drains the queue. Its time limit counts once a break is
 * requested; without one it waits until all is written or the output has failed.
 */
#include "terminal/terminal_output.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "platform/break_flag.h"

namespace {

using namespace std::chrono_literals;
using frontends::TerminalOutput;

std::string Letters(std::size_t bytes) {
  std::string text;
  // A lost 4096-byte block would shift the letters by 14, so the comparison notices gaps and not
  // just a wrong length.
  for (std::size_t i = 0; i < bytes; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

struct Pipe {
  // -1 marks an end that is closed; tests that close one early store it, so the destructor does
  // not close the descriptor twice.
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int fds[2] = {-1, -1};
    EXPECT_EQ(::pipe(fds), 0);
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    if (read_end >= 0) ::close(read_end);
    if (write_end >= 0) ::close(write_end);
  }
  std::string ReadAvailable() const {
    ::fcntl(read_end, F_SETFL, ::fcntl(read_end, F_GETFL) | O_NONBLOCK);
    std::string got;
    char buffer[4096];
    // With O_NONBLOCK an empty pipe gives -1 instead of waiting, which ends the loop.
    for (ssize_t n = 0; (n = ::read(read_end, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    return got;
  }
};

TEST(TerminalOutputTest, GivenASlowReaderWhenSendingMoreThanThePipeHoldsThenEveryByteArrivesInOrder) {
  Pipe pipe;
  const std::string text = Letters(300000);
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      const ssize_t got = ::read(pipe.read_end, buffer, sizeof buffer);
      if (got <= 0) break;
      received.append(buffer, static_cast<std::size_t>(got));
    }
  });
  {
    TerminalOutput output(pipe.write_end);
    output.Send(text.substr(0, 100000));
    output.Send(text.substr(100000));
    // The limit of 0 ms does not cut this short, although the slow reader still has much to take:
    // no break is requested.
    EXPECT_TRUE(output.SendAndWait({}, 0ms));
    EXPECT_TRUE(output.idle());
  }
  // The descriptor the output was given, shared with the shell, stays blocking.
  EXPECT_EQ(::fcntl(pipe.write_end, F_GETFL) & O_NONBLOCK, 0);
  ::close(std::exchange(pipe.write_end, -1));
  // The reader leaves its loop when read returns 0, so the write end must be closed before the
  // join.
  reader.join();
  EXPECT_EQ(received, text);
}

TEST(TerminalOutputTest, GivenNobodyReadingWhenSendingThenNothingWaitsUntilABreakAndThenOnlyBriefly) {
  Pipe pipe;
  // 1,048,576 bytes, far more than a Linux pipe's usual 65,536.
  const std::string text = Letters(1 << 20);
  TerminalOutput output(pipe.write_end);
  output.Send(text);  // a blocking write would never return here
  EXPECT_FALSE(output.idle());
  EXPECT_FALSE(output.Flush());

  platform::RequestBreak();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(output.SendAndWait("end", 200ms));
  const auto waited = std::chrono::steady_clock::now() - start;
  // The break has to be cleared before the last SendAndWait, which must wait for the whole queue.
  platform::ClearBreak();
  EXPECT_GE(waited, 200ms);
  EXPECT_LT(waited, 5s);
  EXPECT_FALSE(output.failed());

  // What did not fit stayed queued, in order, behind what went out.
  std::string received = pipe.ReadAvailable();
  std::thread reader([&] {
    // The reads never block, so the count of rounds is what ends this thread if bytes fail to
    // come.
    for (int i = 0; i < 2000 && received.size() < text.size() + 3; ++i) {
      std::this_thread::sleep_for(1ms);
      received += pipe.ReadAvailable();
    }
  });
  EXPECT_TRUE(output.SendAndWait({}, 0ms));
  reader.join();
  EXPECT_EQ(received, text + "end");
}

TEST(TerminalOutputTest, GivenAClosedReaderWhenSendingThenItFailsForGoodInsteadOfWaiting) {
  Pipe pipe;
  ::close(std::exchange(pipe.read_end, -1));
  // Writing to a pipe without a reader raises SIGPIPE, which would kill the test program by
  // default.
  const auto old = std::signal(SIGPIPE, SIG_IGN);
  TerminalOutput output(pipe.write_end);
  output.Send("lost");
  EXPECT_TRUE(output.failed());
  EXPECT_FALSE(output.SendAndWait("and more", 0ms));
  std::signal(SIGPIPE, old);
}

}  // namespace
