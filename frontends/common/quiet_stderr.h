#pragma once
// Keeps the libraries' own messages from the user while a call into them
// runs: SDL's display and audio back ends, Xlib and the sound servers'
// client libraries write their complaints straight to standard error
// ("XDG_RUNTIME_DIR is invalid ...", "Cannot connect to server socket"),
// where the program already says in one line what went wrong.

namespace frontends {

// For its lifetime, descriptor 2 goes to /dev/null. Only for calls made
// while no other thread of the program writes to standard error.
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_fd_ = -1;
};

}  // namespace frontends
