# `make package`: one Debian package, quorl_VERSION_ARCH.deb, of what
# cmake/install.cmake installs, under /usr. It depends on what the program
# links, found by dpkg-shlibdeps when the package is made; SDL2 and the
# FFmpeg libraries, which only the modules link, are recommended, as the
# program runs headless and in the terminal without them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorl)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "quorl developers <quorl@quorl.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "1990s DOS VGA demo, played on an emulated PC")
# Lines of at most 80 columns, as Debian's control files want them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "quorl plays a 1990s DOS VGA demo as it was: mode 13h pictures, palette"
  "animation, PC-speaker beeps and the timing of the machines it was made for,"
  "on an emulated PC."
  ""
  "The pass: a title with a speaker jingle, fading static and shimmering big"
  "letters; a greetings scene with a starfield, a bouncing plasma window and a"
  "fire strip; a random walk; a deep Mandelbrot zoom in colour-cycling six-byte"
  "reals. It plays in a window (with SDL2), in a terminal, or headless into"
  "picture dumps, WAV files and videos (with FFmpeg).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A demo rather than a game: the program stays in /usr/bin.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Read by cpack as it makes the package, when the binaries exist.
set(QUORL_PACKAGE_PROGRAM "$<TARGET_FILE:quorl>")
set(QUORL_PACKAGE_MODULES)
foreach(module IN LISTS QUORL_MODULES)
  list(APPEND QUORL_PACKAGE_MODULES "$<TARGET_FILE:${module}>")
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/package_files.cmake CONTENT
  "set(QUORL_PACKAGE_PROGRAM \"${QUORL_PACKAGE_PROGRAM}\")\nset(QUORL_PACKAGE_MODULES \"${QUORL_PACKAGE_MODULES}\")\n")
set(QUORL_PACKAGE_FILES ${CMAKE_BINARY_DIR}/package_files.cmake)
configure_file(packaging/package_depends.cmake.in ${CMAKE_BINARY_DIR}/package_depends.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/package_depends.cmake)
include(CPack)
