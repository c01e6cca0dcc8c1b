# quorl_find_optional(PREFIX OPTION DESCRIPTION MODULE DEBIAN_PACKAGE ...)
#
# Looks for the pkg-config modules behind an optional part of the build,
# given in pairs with the Debian package that provides each. OPTION holds
# AUTO (build the part when every module is found), ON (the same, and a
# missing module stops the configuration) or OFF. Sets QUORL_<PREFIX>_FOUND,
# the imported target PkgConfig::<PREFIX> when found, and otherwise
# QUORL_<PREFIX>_WHY_NOT, the reason in a few words. QUORL_<PREFIX>_ERROR is
# the one line to stop on, when the configuration must stop.
find_package(PkgConfig QUIET)

function(quorl_find_optional prefix option description)
  string(TOUPPER "${${option}}" choice)
  if(choice MATCHES "^(ON|YES|TRUE|Y|1)$")
    set(choice ON)
  elseif(choice MATCHES "^(OFF|NO|FALSE|N|0)$")
    set(choice OFF)
  elseif(NOT choice STREQUAL "AUTO")
    set(QUORL_${prefix}_ERROR "${option} is '${${option}}'; it takes AUTO, ON or OFF" PARENT_SCOPE)
    return()
  endif()

  set(found FALSE)
  set(why_not "")
  set(modules)
  set(missing)
  if(choice STREQUAL "OFF")
    set(why_not "${option}=OFF")
  elseif(NOT PKG_CONFIG_FOUND)
    set(why_not "pkg-config not found: install pkg-config")
  else()
    set(pairs ${ARGN})
    while(pairs)
      list(POP_FRONT pairs module package)
      list(APPEND modules ${module})
      pkg_check_modules(QUORL_PROBE_${module} QUIET ${module})
      if(NOT QUORL_PROBE_${module}_FOUND)
        list(APPEND missing ${package})
      endif()
    endwhile()
    if(missing)
      list(JOIN missing " " packages)
      set(why_not "${description} development files not found: install ${packages}")
    else()
      pkg_check_modules(${prefix} REQUIRED QUIET IMPORTED_TARGET ${modules})
      set(found TRUE)
    endif()
  endif()

  if(choice STREQUAL "ON" AND NOT found)
    set(QUORL_${prefix}_ERROR "${option} is ON, but ${why_not}" PARENT_SCOPE)
  endif()
  set(QUORL_${prefix}_FOUND ${found} PARENT_SCOPE)
  set(QUORL_${prefix}_WHY_NOT "${why_not}" PARENT_SCOPE)
endfunction()
