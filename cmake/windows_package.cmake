# What a Windows user downloads: psarc-<version>-win32.zip, whose one folder holds the DLL, the
# host and the packer stripped of their debug information, the user's guide, the developer
# README, the licence and the licence texts of everything statically linked into the binaries;
# and psarc-<version>-win32-debug.zip, whose same folder holds the debug information, so that
# unpacking both puts each .debug file beside its binary, where a debugger looks for it.
set(psarc_release_folder psarc-${PROJECT_VERSION}-win32)
set(psarc_released_targets psarc psarc-host psarc-pack)

find_program(PSARC_OBJCOPY NAMES ${CMAKE_OBJCOPY} i686-w64-mingw32-objcopy REQUIRED)

set(psarc_debug_files "")
foreach(target ${psarc_released_targets})
  # The debug information, split off each time the binary is linked.
  set(debug_file ${CMAKE_BINARY_DIR}/debug/$<TARGET_FILE_NAME:${target}>.debug)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debug/${target}.debug-stamp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debug
    COMMAND ${PSARC_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug_file}
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/debug/${target}.debug-stamp
    DEPENDS ${target}
    VERBATIM)
  list(APPEND psarc_debug_files ${CMAKE_BINARY_DIR}/debug/${target}.debug-stamp)
  install(TARGETS ${target}
          RUNTIME DESTINATION ${psarc_release_folder} COMPONENT release
          LIBRARY DESTINATION ${psarc_release_folder} COMPONENT release)
  # The copy that ships is stripped and names its .debug file, which a debugger then finds.
  install(CODE "
    set(shipped \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${psarc_release_folder}/$<TARGET_FILE_NAME:${target}>\")
    execute_process(COMMAND \"${PSARC_OBJCOPY}\" --strip-all
                            \"--add-gnu-debuglink=${debug_file}\" \"\${shipped}\"
                    RESULT_VARIABLE stripped)
    if(NOT stripped EQUAL 0)
      message(FATAL_ERROR \"cannot strip \${shipped}\")
    endif()"
    COMPONENT release)
  install(FILES ${debug_file} DESTINATION ${psarc_release_folder} COMPONENT debug)
endforeach()
add_custom_target(psarc_debug_information ALL DEPENDS ${psarc_debug_files})

# The user's guide, with the release's version and Windows line ends for Notepad.
configure_file(${PROJECT_SOURCE_DIR}/docs/README.txt.in ${CMAKE_BINARY_DIR}/README.txt @ONLY
               NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/README.txt ${PROJECT_SOURCE_DIR}/README.md
              ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${psarc_release_folder} COMPONENT release)

# The licence texts of what is statically linked, as Debian's packages state them.
set(psarc_linked_licences
  "zlib.txt=/usr/share/doc/libz-mingw-w64-dev/copyright"
  "libdeflate.txt=${PSARC_LIBDEFLATE_COPYING}"
  "mingw-w64-runtime-and-winpthreads.txt=/usr/share/doc/mingw-w64-i686-dev/copyright"
  "libstdc++-and-libgcc.txt=/usr/share/doc/g++-mingw-w64-i686-posix/copyright"
  "cli11.txt=/usr/share/doc/libcli11-dev/copyright"
  "nlohmann-json.txt=/usr/share/doc/nlohmann-json3-dev/copyright")
foreach(pair ${psarc_linked_licences})
  string(REPLACE "=" ";" pair ${pair})
  list(GET pair 0 name)
  list(GET pair 1 source)
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "licence text ${source} is missing; run scripts/require-packages")
  endif()
  install(FILES ${source} DESTINATION ${psarc_release_folder}/licenses RENAME ${name}
          COMPONENT release)
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME psarc)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${psarc_release_folder})
# The install rules name the folder themselves, so each zip holds it alone at its top.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL release debug)
set(CPACK_ARCHIVE_RELEASE_FILE_NAME ${psarc_release_folder})
set(CPACK_ARCHIVE_DEBUG_FILE_NAME ${psarc_release_folder}-debug)
include(CPack)
