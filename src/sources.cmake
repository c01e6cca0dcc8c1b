# The core's sources, relative to the repository root: the emulated PC, the
# runtime's arithmetic, VGA access, the toolkit, the scenes and the driver.
# Every build of the core includes this file: the program's, the fuzzers'
# and any other front end's.
set(QUORL_CORE_SOURCES
  src/platform/break_flag.cpp
  src/platform/console.cpp
  src/platform/cost_table.cpp
  src/platform/dac.cpp
  src/platform/dos.cpp
  src/platform/pc.cpp
  src/platform/pit_speaker.cpp
  src/platform/runtime.cpp
  src/arith/real48.cpp
  src/vga/dac_access.cpp
  src/vga/line.cpp
  src/vga/surface.cpp
  src/toolkit/font.cpp
  src/toolkit/palette.cpp
  src/toolkit/random.cpp
  src/toolkit/speaker.cpp
  src/scenes/fire.cpp
  src/scenes/greetings.cpp
  src/scenes/mandelbrot.cpp
  src/scenes/mandelbrot_rows.cpp
  src/scenes/plasma.cpp
  src/scenes/random_walk.cpp
  src/scenes/starfield.cpp
  src/scenes/title.cpp
  src/driver/driver.cpp
  src/driver/dump_directory.cpp
  src/driver/dumps.cpp
  src/driver/option_table.cpp
  src/driver/options.cpp
  src/driver/output_file.cpp
  src/driver/pass.cpp
  src/driver/png.cpp
  src/driver/timeline.cpp
  src/session/session.cpp
)
