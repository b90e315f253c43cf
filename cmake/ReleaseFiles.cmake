# What the shipped files in dist/ get on top of their own build (cross build only):
#  - a VERSIONINFO resource from the project's version (cmake/version.rc.in);
#  - no import that Windows XP SP3 lacks: GetTickCount64, which the static
#    thread library calls, is served by platform/win32/Win32ClockImports.cpp,
#    and comctl32's subclassing functions are imported by ordinal;
#  - stripped, their debug information in build/win32/debug/<file>.debug with
#    a .gnu_debuglink to it (cmake/split-debug.sh runs after the link).
# tests/wine/test_dist.py checks all of it on the built files.

set(SHIPPED_PRODUCT_RU "Драйверы ЗЕЛВАР для 1С:Предприятие 7.7")
set(SHIPPED_PRODUCT_EN "ZELVAR drivers for 1C:Enterprise 7.7")
set(SHIPPED_DEBUG_DIR ${CMAKE_BINARY_DIR}/debug)

find_program(MINGW_OBJCOPY i686-w64-mingw32-objcopy REQUIRED)
find_program(MINGW_DLLTOOL i686-w64-mingw32-dlltool REQUIRED)

set(COMCTL32_SUBCLASS_DEF ${CMAKE_SOURCE_DIR}/cmake/comctl32-subclass.def)
set(COMCTL32_SUBCLASS_LIB ${CMAKE_BINARY_DIR}/xp/libcomctl32_subclass.a)
add_custom_command(OUTPUT ${COMCTL32_SUBCLASS_LIB}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/xp
  COMMAND ${MINGW_DLLTOOL} -d ${COMCTL32_SUBCLASS_DEF} -l ${COMCTL32_SUBCLASS_LIB}
  DEPENDS ${COMCTL32_SUBCLASS_DEF} VERBATIM)
add_custom_target(comctl32_subclass DEPENDS ${COMCTL32_SUBCLASS_LIB})

# ship_binary(<target> DESCRIPTION_RU <text> DESCRIPTION_EN <text>); a target
# the tree does not have (yet) is skipped.
function(ship_binary target)
  if(NOT TARGET ${target})
    return()
  endif()
  cmake_parse_arguments(ARG "" "DESCRIPTION_RU;DESCRIPTION_EN" "" ${ARGN})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(VERSION_FILE_TYPE 0x2L)  # VFT_DLL
    set(suffix .dll)
  else()
    set(VERSION_FILE_TYPE 0x1L)  # VFT_APP
    set(suffix .exe)
  endif()
  set(VERSION_INTERNAL_NAME ${target})
  set(VERSION_FILE_NAME ${target}${suffix})
  set(VERSION_DESCRIPTION_RU "${ARG_DESCRIPTION_RU}")
  set(VERSION_DESCRIPTION_EN "${ARG_DESCRIPTION_EN}")
  set(VERSION_PRODUCT_RU "${SHIPPED_PRODUCT_RU}")
  set(VERSION_PRODUCT_EN "${SHIPPED_PRODUCT_EN}")
  set(rc ${CMAKE_BINARY_DIR}/version/${target}-version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)

  target_sources(${target} PRIVATE ${rc} ${CMAKE_SOURCE_DIR}/platform/win32/Win32ClockImports.cpp)
  target_link_libraries(${target} PRIVATE zvplatform_win32)
  # The ordinal imports first, so that the linker takes them before comctl32's own.
  get_target_property(libs ${target} LINK_LIBRARIES)
  set_property(TARGET ${target} PROPERTY LINK_LIBRARIES ${COMCTL32_SUBCLASS_LIB} ${libs})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${COMCTL32_SUBCLASS_LIB})
  add_dependencies(${target} comctl32_subclass)

  set_target_properties(${target} PROPERTIES
    CXX_LINKER_LAUNCHER "${CMAKE_SOURCE_DIR}/cmake/split-debug.sh;${MINGW_OBJCOPY};${SHIPPED_DEBUG_DIR}")
endfunction()

# ship_install_scripts(): install.cmd and uninstall.cmd from tools/install/
# into dist/, beside the DLLs, with the version filled in and CRLF line ends
# (cmd.exe misreads labels and blocks of a file with bare LF).
function(ship_install_scripts)
  set(shipped)
  foreach(script install.cmd uninstall.cmd)
    set(built ${CMAKE_BINARY_DIR}/install/${script})
    configure_file(${CMAKE_SOURCE_DIR}/tools/install/${script} ${built} @ONLY NEWLINE_STYLE CRLF)
    add_custom_command(OUTPUT ${DIST_DIR}/${script}
      COMMAND ${CMAKE_COMMAND} -E copy ${built} ${DIST_DIR}/${script}
      DEPENDS ${built} VERBATIM)
    list(APPEND shipped ${DIST_DIR}/${script})
  endforeach()
  add_custom_target(install_scripts ALL DEPENDS ${shipped})
endfunction()
