# Where a target's platform differences are chosen, so that every CMakeLists.txt names them the
# same way.

# psarc_platform_sources(<target> [HALVES <stem>...] [NATIVE <source>...] [WINDOWS <source>...])
#
# HALVES: parts with a native and a Windows half, named once without the suffix; <target> gets
# <stem>_native.cpp or <stem>_win32.cpp, the half for the platform built for. A stem ending in
# _test names the tests of such halves: x_test stands for x_native_test.cpp or x_win32_test.cpp.
# NATIVE, WINDOWS: sources that only that platform builds.
function(psarc_platform_sources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "HALVES;NATIVE;WINDOWS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "psarc_platform_sources(${target}): not HALVES, NATIVE or WINDOWS: "
                        "${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(WIN32)
    set(platform win32)
    set(sources ${arg_WINDOWS})
  else()
    set(platform native)
    set(sources ${arg_NATIVE})
  endif()
  foreach(stem IN LISTS arg_HALVES)
    if(stem MATCHES "^(.*)_test$")
      list(APPEND sources ${CMAKE_MATCH_1}_${platform}_test.cpp)
    else()
      list(APPEND sources ${stem}_${platform}.cpp)
    endif()
  endforeach()
  target_sources(${target} PRIVATE ${sources})
endfunction()

# psarc_add_module(<target> [DEF <file>] [<source>...])
#
# A plug-in module a host loads: on Windows a DLL whose exports DEF names, undecorated, as hosts
# look them up; elsewhere a loadable module. No "lib" prefix on either.
function(psarc_add_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DEF" "")
  if(WIN32)
    add_library(${target} SHARED ${arg_UNPARSED_ARGUMENTS} ${arg_DEF})
    target_link_options(${target} PRIVATE -Wl,--kill-at)
  else()
    add_library(${target} MODULE ${arg_UNPARSED_ARGUMENTS})
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "")
endfunction()
