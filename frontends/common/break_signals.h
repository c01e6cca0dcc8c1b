#pragma once
// The signals that end a run as a break (Ctrl+Break on the real machine):
// recordings are completed as cut short, the terminal and audio are given
// back, and the program exits with code 255.

namespace frontends {

// Ctrl+C (SIGINT), Ctrl+\ (SIGQUIT), a closed terminal or SSH session
// (SIGHUP), SIGTERM, and the other signals whose default would kill the
// program where it stands (SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGPWR) all
// ask for a break. Once one has, the demo thread is interrupted every
// 100 ms, so that a system call it blocks in (a paused terminal, a FIFO)
// returns and sees the break, whichever thread the signal reached and
// however close to the call it came. SIGPIPE and SIGXFSZ are ignored: a
// closed pipe is a write error, a file-size limit a full disk.
// Call first thing in main, on the demo thread.
void InstallBreakSignals();

}  // namespace frontends
