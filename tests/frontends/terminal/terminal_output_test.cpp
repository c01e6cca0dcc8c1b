#include "terminal/terminal_output.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

namespace {

TEST(TerminalOutputTest, GivenANonBlockingPipeThatFillsWhenWritingMoreThanItHoldsThenEveryByteArrivesInOrder) {
  int fds[2] = {-1, -1};
  ASSERT_EQ(::pipe(fds), 0);
  ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  std::string text;
  for (int i = 0; i < 300000; ++i) text += static_cast<char>('a' + i % 26);
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
      if (got <= 0) break;
      received.append(buffer, static_cast<std::size_t>(got));
    }
  });
  EXPECT_TRUE(frontends::WriteAll(fds[1], text));
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(received, text);
}

TEST(TerminalOutputTest, GivenAClosedReaderWhenWritingThenItReportsFailureInsteadOfHanging) {
  int fds[2] = {-1, -1};
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  const auto old = std::signal(SIGPIPE, SIG_IGN);
  EXPECT_FALSE(frontends::WriteAll(fds[1], "lost"));
  std::signal(SIGPIPE, old);
  ::close(fds[1]);
}

}  // namespace
