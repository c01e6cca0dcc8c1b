#include "platform/break_flag.h"

#include <atomic>

namespace platform {

namespace {

// Lock-free, so a signal handler may set it.
std::atomic<bool> g_break_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

void RequestBreak() { g_break_requested.store(true, std::memory_order_relaxed); }
bool BreakPending() { return g_break_requested.load(std::memory_order_relaxed); }
void ClearBreak() { g_break_requested.store(false, std::memory_order_relaxed); }

}  // namespace platform
