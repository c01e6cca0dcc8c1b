#pragma once
// The break that Ctrl+C, SIGTERM or a closed window asks for. The run
// notices it at the next frame and at the DOS calls that check for breaks,
// and ends with platform::BreakRequested.

namespace platform {

// Asks the run to stop; safe to call from a signal handler.
void RequestBreak();
bool BreakPending();
void ClearBreak();

}  // namespace platform
