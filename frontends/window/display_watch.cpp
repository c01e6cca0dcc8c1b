/*
 * Ends the run from a thread of its own when a pending break has waited too long on a call into
 * the display; Enter, Leave and that thread share their state under mutex_.
 */
#include "window/display_watch.h"

#include <unistd.h>

#include <algorithm>
#include <optional>

#include "platform/break_flag.h"

namespace frontends {

namespace {

constexpr auto kLookEvery = std::chrono::milliseconds(50);

}  // namespace

DisplayWatch::DisplayWatch(std::chrono::milliseconds limit, std::function<void()> on_stall)
    : limit_(limit), on_stall_(std::move(on_stall)), thread_([this] { Watch(); }) {}

DisplayWatch::~DisplayWatch() {
  {
    const std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  thread_.join();
}

void DisplayWatch::Enter() {
  const std::scoped_lock lock(mutex_);
  // Stretches may nest; the outermost one sets the start of the wait.
  if (depth_++ == 0) entered_ = Clock::now();
}

void DisplayWatch::Leave() {
  std::unique_lock lock(mutex_);
  --depth_;
  if (!taken_over_) return;
  // The run is being ended on the watch's thread, which leaves the process.
  lock.unlock();
  for (;;) ::pause();
}

void DisplayWatch::Watch() {
  std::unique_lock lock(mutex_);
  std::optional<Clock::time_point> break_seen;
  while (!stop_.wait_for(lock, kLookEvery, [this] { return stopping_; })) {
    if (!platform::BreakPending()) {
      break_seen.reset();
      continue;
    }
    const auto now = Clock::now();
    if (!break_seen) break_seen = now;
    // The wait counts from the later of the two instants: with a limit of 500 ms, a break seen at
    // 0 and a stretch entered at 300 are acted on from 800 ms.
    if (depth_ == 0 || now - std::max(*break_seen, entered_) < limit_) continue;
    taken_over_ = true;
    // Unlocked first, so that a Leave during on_stall_ can take the mutex, see taken_over_ and
    // stop there.
    lock.unlock();
    on_stall_();
    return;
  }
}

}  // namespace frontends
