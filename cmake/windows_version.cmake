# The version a Windows user sees in the properties of each binary.

# Gives `target` a version resource describing it as `description`.
function(psarc_add_version_resource target description file_type)
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  set(psarc_rc_description ${description})
  set(psarc_rc_internal_name ${output_name})
  set(psarc_rc_file_type ${file_type})
  if(file_type STREQUAL "VFT_DLL")
    set(psarc_rc_file_name ${output_name}.dll)
  else()
    set(psarc_rc_file_name ${output_name}.exe)
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

