# `make package`: a Debian package of what `cmake --install` puts in place, built by CPack.
include(GNUInstallDirs)

set(QUENMOOR_MAINTAINER "Quenmoor maintainers <maintainers@quenmoor.example>")

# Debian wants a copyright file and a changelog in every package; they go into the package only,
# not into a plain `cmake --install`.
set(debian_dir ${PROJECT_SOURCE_DIR}/tools/debian)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/quenmoor)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
  COMMAND gzip -9n -c ${debian_dir}/changelog > ${CMAKE_BINARY_DIR}/debian/changelog.gz
  DEPENDS ${debian_dir}/changelog
  VERBATIM)
add_custom_target(quenmoor_debian_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
install(FILES ${debian_dir}/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${doc_dir} COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quenmoor)
set(CPACK_PACKAGE_VERSION ${APP_VERSION})
set(CPACK_PACKAGE_VENDOR "Quenmoor")
set(CPACK_PACKAGE_CONTACT ${QUENMOOR_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${APP_SUMMARY})
set(CPACK_PACKAGE_DESCRIPTION ${APP_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# One package holding the program's files and Debian's documents.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUENMOOR_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the program links come from dpkg-shlibdeps. These are what it starts or loads
# by name at run time, which no linker records: bubblewrap and xdg-dbus-proxy run WebKit's
# sandbox for web content, glib-networking gives GIO its TLS (no https page loads without it),
# xdg-utils holds xdg-open, which the link opener runs. The opener runs gtk-launch
# (libgtk-3-bin) only to open something with a named application, so that one is recommended.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy, glib-networking, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgtk-3-bin")

include(CPack)
