# libdeflate, the inflater of the plug-in and the compressor of psarc-pack. Natively it is
# Debian's libdeflate-dev. Debian ships no build for mingw, so the Windows build compiles the
# zlib sources of Debian's source package (fetched by scripts/fetch-libdeflate-source into
# build/sources) as a static library; the DLL links only the decompressor's part of it.
if(WIN32)
  set(PSARC_LIBDEFLATE_SOURCE_DIR "" CACHE PATH "unpacked source package of libdeflate")
  if(NOT PSARC_LIBDEFLATE_SOURCE_DIR)
    file(GLOB psarc_libdeflate_candidates ${PROJECT_SOURCE_DIR}/build/sources/libdeflate-*/libdeflate.h)
    list(SORT psarc_libdeflate_candidates)
    list(POP_BACK psarc_libdeflate_candidates psarc_libdeflate_header)
    if(psarc_libdeflate_header)
      get_filename_component(PSARC_LIBDEFLATE_SOURCE_DIR ${psarc_libdeflate_header} DIRECTORY)
    endif()
  endif()
  if(NOT EXISTS ${PSARC_LIBDEFLATE_SOURCE_DIR}/lib/deflate_decompress.c)
    message(FATAL_ERROR "No libdeflate sources in build/sources; run scripts/fetch-libdeflate-source")
  endif()
  set(src ${PSARC_LIBDEFLATE_SOURCE_DIR}/lib)
  add_library(psarc_libdeflate STATIC ${src}/deflate_decompress.c ${src}/zlib_decompress.c
              ${src}/deflate_compress.c ${src}/zlib_compress.c ${src}/adler32.c ${src}/utils.c
              ${src}/x86/cpu_features.c)
  target_include_directories(psarc_libdeflate SYSTEM PUBLIC ${PSARC_LIBDEFLATE_SOURCE_DIR})
  target_compile_options(psarc_libdeflate PRIVATE -O2 -fvisibility=hidden -w)
  target_compile_definitions(psarc_libdeflate PRIVATE _ANSI_SOURCE)
  set(PSARC_LIBDEFLATE_COPYING ${PSARC_LIBDEFLATE_SOURCE_DIR}/COPYING)
  unset(src)
else()
  find_path(LIBDEFLATE_INCLUDE_DIR libdeflate.h REQUIRED)
  find_library(LIBDEFLATE_LIBRARY deflate REQUIRED)
  add_library(psarc_libdeflate INTERFACE)
  target_include_directories(psarc_libdeflate INTERFACE ${LIBDEFLATE_INCLUDE_DIR})
  target_link_libraries(psarc_libdeflate INTERFACE ${LIBDEFLATE_LIBRARY})
endif()
