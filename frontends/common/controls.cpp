#include "common/controls.h"

namespace frontends {

const std::vector<ControlRow>& Controls() {
  static const std::vector<ControlRow> rows = {
      {"window", "Esc, or the close button", "ends the run (exit code 255)"},
      {"window", "Alt+Enter", "fullscreen on and off"},
      {"window", "F12",
       "saves the frame as `quorl-NNNN.png` (320\u00D7200, the DAC's colours) in the working directory"},
      {"terminal", "Esc, Ctrl+C", "ends the run, the terminal restored (exit code 255)"},
      {"terminal", "Ctrl+Z",
       "gives the terminal back and stops; `fg` redraws the picture and goes on, the clock and sound paused "
       "meanwhile"},
      {"any", "Ctrl+C, SIGTERM, SIGHUP, SIGQUIT", "ends the run (exit code 255)"},
  };
  return rows;
}

}  // namespace frontends
