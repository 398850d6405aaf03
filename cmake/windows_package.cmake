# What a Windows user downloads: a zip of the DLL, the host, the README, the licence and the
# licence texts of everything statically linked into the binaries.
install(TARGETS psarc RUNTIME DESTINATION . LIBRARY DESTINATION .)
install(TARGETS psarc-host RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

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
  install(FILES ${source} DESTINATION licenses RENAME ${name})
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME psarc)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME psarc-${PROJECT_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
