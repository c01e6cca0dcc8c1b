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
  src/driver/option_table.cpp
  src/driver/options.cpp
  src/driver/pass.cpp
  src/driver/timeline.cpp
)

# The host's file I/O above the core: the output-file component, the PNG
# encoder, the dumps and the dump directory. Every build takes this list
# whole as well; the zlib stream inside a PNG is the one part that each
# build brings in its own way (QUORL_HOST_ZLIB_SOURCES natively, Node's own
# zlib in the WebAssembly build, whose toolchain has no zlib to link).
set(QUORL_HOST_SOURCES
  src/host/dump_directory.cpp
  src/host/dumps.cpp
  src/host/output_file.cpp
  src/host/png.cpp
  src/host/run_outputs.cpp
)
set(QUORL_HOST_ZLIB_SOURCES
  src/host/zlib_deflate.cpp
)

# The session above the host: one run from power-on to its exit code, its
# sinks, its control and its end.
set(QUORL_SESSION_SOURCES
  src/session/session.cpp
)
