#include "common/controls.h"

namespace frontends {

const std::vector<ControlRow>& Controls() {
  static const std::vector<ControlRow> rows = {
      {"window", "Esc, or the close button", "ends the run (exit code 255)"},
      {"window", "Alt+Enter", "fullscreen on and off"},
      {"window", "F12",
       "saves the frame as `quorl-NNNN.png` (1600\u00D71200, square pixels at 4:3, each screen pixel 5\u00D76, the DAC's colours) in the working directory"},
      {"terminal", "Esc, Ctrl+C", "ends the run, the terminal restored (exit code 255)"},
      {"terminal", "Ctrl+Z",
       "gives the terminal back and stops; `fg` redraws the picture and goes on, the clock and sound paused "
       "meanwhile"},
      {"any", "Ctrl+C, SIGTERM, SIGHUP, SIGQUIT", "ends the run (exit code 255)"},
  };
  return rows;
}

}  // namespace frontends
