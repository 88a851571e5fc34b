# `make package` also builds libcasement-dev, Casement's installed component as a Debian
# package: `cpack --config CasementCPackConfig.cmake` in the build folder. Its settings are the
# program package's (CPackConfig.cmake) but for its own name, version, files and fields.

# Debian's documents of the package, as for the program's.
set(casement_debian_dir ${PROJECT_SOURCE_DIR}/tools/debian)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/debian/casement/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian/casement
  COMMAND gzip -9n -c ${casement_debian_dir}/casement-changelog >
          ${CMAKE_BINARY_DIR}/debian/casement/changelog.gz
  DEPENDS ${casement_debian_dir}/casement-changelog
  VERBATIM)
add_custom_target(casement_debian_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/casement/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/debian/casement/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libcasement-dev COMPONENT casement_debian
        EXCLUDE_FROM_ALL)
# Casement's own, whatever application is built here.
install(FILES ${casement_debian_dir}/casement-copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libcasement-dev RENAME copyright
        COMPONENT casement_debian EXCLUDE_FROM_ALL)

# The static libraries are built on one backend; the package says which and depends on its
# development files, as the installed CMake package and casement.pc look them up.
if(CASEMENT_BACKEND STREQUAL "gtk4")
  set(CASEMENT_DEV_TOOLKIT "GTK 4 and WebKitGTK 6.0")
  set(CASEMENT_DEV_TOOLKIT_DEPENDS "libgtk-4-dev, libwebkitgtk-6.0-dev")
else()
  set(CASEMENT_DEV_TOOLKIT "GTK 3 and WebKitGTK 4.1")
  set(CASEMENT_DEV_TOOLKIT_DEPENDS "libgtk-3-dev, libwebkit2gtk-4.1-dev")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/CasementCPackConfig.cmake.in
  ${CMAKE_BINARY_DIR}/CasementCPackConfig.cmake @ONLY)
