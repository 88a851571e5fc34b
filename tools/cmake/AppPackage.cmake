# `make package`: a Debian package of what `cmake --install` puts in place, built by CPack. Its
# name, maintainer, texts, section and documents come from the config (AppConfig).
include(GNUInstallDirs)

# Debian wants a copyright file and a changelog in every package; they go into the package only,
# not into a plain `cmake --install`. The changelog's one entry is the config's version, by its
# publisher, on its release date.
set(debian_dir ${PROJECT_SOURCE_DIR}/tools/debian)
set(debian_out ${CMAKE_BINARY_DIR}/debian)
configure_file(${debian_dir}/changelog.in ${debian_out}/changelog @ONLY)
configure_file(${debian_dir}/copyright.in ${debian_out}/copyright @ONLY)
add_custom_command(
  OUTPUT ${debian_out}/changelog.gz
  COMMAND gzip -9n -c ${debian_out}/changelog > ${debian_out}/changelog.gz
  DEPENDS ${debian_out}/changelog
  VERBATIM)
add_custom_target(app_debian_docs ALL DEPENDS ${debian_out}/changelog.gz)
install(FILES ${debian_out}/copyright ${debian_out}/changelog.gz
        DESTINATION ${APP_DOC_DIR} COMPONENT debian EXCLUDE_FROM_ALL)

# The package's file name, Debian's <name>_<version>_<architecture>.deb: the Makefile, the
# package check and the trial install read it from app.env in the build folder, with the names
# the check expects, so that none of them spells the application's names.
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE debian_arch
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(debian_arch STREQUAL "")
  set(debian_arch amd64)
endif()
set(APP_DEB ${APP_PACKAGE}_${APP_VERSION}_${debian_arch}.deb)
# Shell assignments, each value in single quotes.
set(app_env "")
foreach(name NAME ID VERSION TITLE EXECUTABLE PACKAGE SECTION DOC_DIR DEB)
  string(REPLACE "'" "'\\''" value "${APP_${name}}")
  string(APPEND app_env "APP_${name}='${value}'\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/app.env CONTENT "${app_env}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${APP_PACKAGE})
set(CPACK_PACKAGE_VERSION ${APP_VERSION})
set(CPACK_PACKAGE_VENDOR ${APP_PUBLISHER_NAME})
set(CPACK_PACKAGE_CONTACT ${APP_PUBLISHER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${APP_SUMMARY})
# Its lines fit the width of a Debian package description.
set(CPACK_PACKAGE_DESCRIPTION ${APP_DESCRIPTION_WRAPPED})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# One package holding the program's files and Debian's documents.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian)

set(CPACK_DEBIAN_FILE_NAME ${APP_DEB})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${debian_arch})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${APP_PUBLISHER})
set(CPACK_DEBIAN_PACKAGE_SECTION ${APP_SECTION})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the program links come from dpkg-shlibdeps. These are what it starts or loads
# by name at run time, which no linker records: bubblewrap and xdg-dbus-proxy run WebKit's
# sandbox for web content, glib-networking gives GIO its TLS (no https page loads without it),
# xdg-utils holds xdg-open, which the link opener runs. The opener runs GTK's launcher only to
# open something with a named application, so that one is recommended: the launcher of the
# toolkit the package is built for (gtk-launch in libgtk-3-bin, gtk4-launch in libgtk-4-bin),
# so that a GTK 4 package brings no GTK 3 with it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy, glib-networking, xdg-utils")
if(CASEMENT_BACKEND STREQUAL "gtk4")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgtk-4-bin")
else()
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgtk-3-bin")
endif()

include(CPack)
