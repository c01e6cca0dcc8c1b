# Installing and packaging. `cmake --install` puts the program in bin/, its
# modules in lib/quorl/, BIOSTEXT.DAT in share/quorl/, and the manual page,
# the bash completion, the desktop entry, the icons and the AppStream
# metainfo in their share/ directories; `make package` makes a Debian
# package of the same files (CPack). The program finds its modules and its
# data relative to its own executable (frontends/common/install_paths.h),
# so DESTDIR and a relocated prefix work.
include(GNUInstallDirs)

set(QUORL_APP_ID "example.quorl.quorl")
set(QUORL_RELEASE_DATE "2026-12-22")
set(QUORL_INSTALL_MODULEDIR "lib/quorl")
set(QUORL_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/quorl")
set(QUORL_ICON_SIZES 16 22 24 32 48 64 128 256)

# The program's relative way from bin/ to its modules and data.
file(RELATIVE_PATH QUORL_MODULE_DIR_FROM_PROGRAM "/p/${CMAKE_INSTALL_BINDIR}" "/p/${QUORL_INSTALL_MODULEDIR}")
file(RELATIVE_PATH QUORL_DATA_DIR_FROM_PROGRAM "/p/${CMAKE_INSTALL_BINDIR}" "/p/${QUORL_INSTALL_DATADIR}")
set(quorl_place_definitions
  QUORL_MODULE_DIR_FROM_PROGRAM="${QUORL_MODULE_DIR_FROM_PROGRAM}"
  QUORL_DATA_DIR_FROM_PROGRAM="${QUORL_DATA_DIR_FROM_PROGRAM}")
set_property(SOURCE frontends/common/install_paths.cpp APPEND PROPERTY COMPILE_DEFINITIONS ${quorl_place_definitions})
target_compile_definitions(quorl_describe PRIVATE ${quorl_place_definitions})

# The manual page and the completion, from the option table; the icons,
# from the demo's own Mandelbrot picture.
set(quorl_man ${CMAKE_BINARY_DIR}/quorl.6)
add_custom_command(
  OUTPUT ${quorl_man} ${quorl_man}.gz
  COMMAND quorl_describe man ${PROJECT_SOURCE_DIR}/README.md ${quorl_man}
  COMMAND gzip -9nkf ${quorl_man}
  DEPENDS quorl_describe ${PROJECT_SOURCE_DIR}/README.md
  COMMENT "Writing the manual page quorl.6")
set(quorl_completion ${CMAKE_BINARY_DIR}/quorl.bash)
add_custom_command(
  OUTPUT ${quorl_completion}
  COMMAND quorl_describe bash-completion ${quorl_completion}
  DEPENDS quorl_describe
  COMMENT "Writing the bash completion")

add_executable(make_icon tools/make_icon.cpp)
target_link_libraries(make_icon PRIVATE quorl_core)
set(quorl_icons)
foreach(size IN LISTS QUORL_ICON_SIZES)
  list(APPEND quorl_icons ${CMAKE_BINARY_DIR}/icons/quorl-${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${quorl_icons}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons
  COMMAND make_icon ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/icons/quorl ${QUORL_ICON_SIZES}
  DEPENDS make_icon ${CMAKE_BINARY_DIR}/BIOSTEXT.DAT
  COMMENT "Drawing the icons")

configure_file(packaging/quorl.desktop.in ${CMAKE_BINARY_DIR}/${QUORL_APP_ID}.desktop @ONLY)
configure_file(packaging/quorl.metainfo.xml.in ${CMAKE_BINARY_DIR}/${QUORL_APP_ID}.metainfo.xml @ONLY)
configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/changelog)
add_custom_target(share ALL DEPENDS ${quorl_man}.gz ${quorl_completion} ${quorl_icons} ${CMAKE_BINARY_DIR}/changelog.gz)

install(TARGETS quorl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(QUORL_MODULES)
  install(TARGETS ${QUORL_MODULES} LIBRARY DESTINATION ${QUORL_INSTALL_MODULEDIR})
endif()
install(FILES ${CMAKE_BINARY_DIR}/BIOSTEXT.DAT DESTINATION ${QUORL_INSTALL_DATADIR})
install(FILES ${quorl_man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${quorl_completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quorl)
install(FILES ${CMAKE_BINARY_DIR}/${QUORL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/${QUORL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS QUORL_ICON_SIZES)
  install(FILES ${CMAKE_BINARY_DIR}/icons/quorl-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${QUORL_APP_ID}.png)
endforeach()
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(cmake/package.cmake)
