#pragma once
// A break that must not wait for a display that has stopped answering.
//
// The X library waits for the server's replies without end, and goes back
// to waiting when a signal interrupts it: with the server stopped, a break
// asked for by Ctrl+C or SIGTERM would wait with it. The window marks each
// stretch in which it calls into the display; a thread of the watch looks
// every few tens of milliseconds, and once a break has waited `limit` on
// one such stretch it calls `on_stall` there, which ends the run from that
// thread and must not return. The stretch never comes back to the caller
// after that, so that the run's end is not raced by the demo going on.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace frontends {

class DisplayWatch {
 public:
  using Clock = std::chrono::steady_clock;

  DisplayWatch(std::chrono::milliseconds limit, std::function<void()> on_stall);
  // Stops the thread; not to be destroyed from `on_stall`.
  ~DisplayWatch();
  DisplayWatch(const DisplayWatch&) = delete;
  DisplayWatch& operator=(const DisplayWatch&) = delete;

  // A stretch of calls into the display, for as long as it lives.
  class Call {
   public:
    explicit Call(DisplayWatch& watch) : watch_(watch) { watch_.Enter(); }
    ~Call() { watch_.Leave(); }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

   private:
    DisplayWatch& watch_;
  };

 private:
  void Enter();
  void Leave();
  void Watch();

  const std::chrono::milliseconds limit_;
  const std::function<void()> on_stall_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  bool taken_over_ = false;
  int depth_ = 0;
  Clock::time_point entered_{};
  std::thread thread_;
};

}  // namespace frontends
