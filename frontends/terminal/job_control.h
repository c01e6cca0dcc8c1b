#pragma once
// Ctrl+Z and fg while the picture holds the terminal. The terminal sends
// SIGTSTP; it is noted here and acted on by the demo thread at its next
// frame, which gives the terminal back, then stops. SIGCONT, after a stop
// of any kind, is noted too, so that the picture is drawn again.

namespace frontends {

// Catches SIGTSTP and SIGCONT (while the picture is on screen).
void CatchStops();
// Puts both back to their defaults; a stop that was asked for and not yet
// taken is taken now.
void ReleaseStops();
// Whether a SIGTSTP came since the last call.
bool TakeStopRequest();
// Whether a SIGCONT came since the last call.
bool TakeContinued();
// Stops the process as SIGTSTP does by default and returns once it is
// continued. In an orphaned process group, where no shell could continue
// it, the stop is dropped and it returns at once.
void StopUntilContinued();

}  // namespace frontends
