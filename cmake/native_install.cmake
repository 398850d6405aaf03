# `cmake --install` natively: the programs in bin, the plug-in in a folder of its own under the
# library folder (psarc-host looks there when it is not beside it), the manual pages.
include(GNUInstallDirs)
# The build keeps its debug information (RelWithDebInfo); what is installed is stripped of it,
# as `cmake --install --strip` would, without the option: the install rules of the targets
# below strip when this is set.
install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
install(TARGETS psarc-host psarc-pack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS psarc LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/psarc)
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/psarc-host.1 ${PROJECT_SOURCE_DIR}/docs/man/psarc-pack.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Where the installed plug-in lies as seen from the installed program, whatever the prefix.
file(RELATIVE_PATH psarc_plugin_from_program /${CMAKE_INSTALL_BINDIR}
     /${CMAKE_INSTALL_LIBDIR}/psarc/psarc.so)
target_compile_definitions(psarc_tools_common PRIVATE
                           PSARC_INSTALLED_PLUGIN="${psarc_plugin_from_program}")
