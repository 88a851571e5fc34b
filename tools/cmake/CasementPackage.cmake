# How other projects find Casement: installed, or built beside them.
#
# `cmake --install <build> --component casement`: Casement for programs built outside this tree.
# It installs the public headers, the libraries, the generators with their CMake functions, the
# permission manifests, a CMake package (find_package(Casement)) and pkg-config files. Every
# path they name is found from their own place, so the tree works under any prefix. A plain
# `cmake --install` leaves the component out: it installs the application.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(casement_source ${CMAKE_CURRENT_LIST_DIR}/../../casement)
set(opener_source ${CMAKE_CURRENT_LIST_DIR}/../../opener)

# The package's version is the library's own, whatever application is built here.
file(STRINGS ${casement_source}/include/casement/version.hpp version_line
     REGEX "version = \"[0-9]+\\.[0-9]+\\.[0-9]+\"")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" CASEMENT_VERSION "${version_line}")
# As find_package(Casement) would set it, for the project that adds the casement folder.
set(Casement_VERSION ${CASEMENT_VERSION} PARENT_SCOPE)

# A project that adds the casement folder finds it by find_package(Casement) as well, in its
# own build: the targets and functions are there already.
file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/casement-config.cmake
     "set(Casement_PERMISSION_DIRS \"${Casement_PERMISSION_DIRS}\")\n")
write_basic_package_version_file(${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/casement-config-version.cmake
  VERSION ${CASEMENT_VERSION} COMPATIBILITY SameMajorVersion)

set(CASEMENT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Casement)
set(CASEMENT_TOOLS_DIR ${CMAKE_INSTALL_LIBEXECDIR}/casement)
set(CASEMENT_PERMISSIONS_DIR ${CMAKE_INSTALL_DATADIR}/casement/permissions)

install(DIRECTORY ${casement_source}/include/casement ${opener_source}/include/opener
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT casement EXCLUDE_FROM_ALL)
# An optimised build compiles them for link-time optimisation; the installed archives carry the
# machine code beside it, so that a program built without it links them too.
set(casement_libraries casement casement_modules casement_core casement_opener casement_boost_json
    casement_boost_url)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  foreach(library IN LISTS casement_libraries)
    # Without -flto the option does nothing.
    target_compile_options(${library} PRIVATE -ffat-lto-objects)
  endforeach()
endif()
install(TARGETS ${casement_libraries} EXPORT CasementTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT casement EXCLUDE_FROM_ALL
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS casement_manifest_gen casement_asset_pack EXPORT CasementTargets
        RUNTIME DESTINATION ${CASEMENT_TOOLS_DIR} COMPONENT casement EXCLUDE_FROM_ALL)
install(DIRECTORY ${casement_source}/permissions/ DESTINATION ${CASEMENT_PERMISSIONS_DIR}/core
        COMPONENT casement EXCLUDE_FROM_ALL FILES_MATCHING PATTERN "*.json")
install(DIRECTORY ${opener_source}/permissions/ DESTINATION ${CASEMENT_PERMISSIONS_DIR}/opener
        COMPONENT casement EXCLUDE_FROM_ALL FILES_MATCHING PATTERN "*.json")

install(EXPORT CasementTargets NAMESPACE Casement:: DESTINATION ${CASEMENT_CMAKE_DIR}
        COMPONENT casement EXCLUDE_FROM_ALL)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/CasementConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/CasementConfig.cmake
  INSTALL_DESTINATION ${CASEMENT_CMAKE_DIR}
  PATH_VARS CASEMENT_PERMISSIONS_DIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/CasementConfigVersion.cmake
  VERSION ${CASEMENT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/CasementConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/CasementConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/CasementDependencies.cmake
              ${CMAKE_CURRENT_LIST_DIR}/CasementGenerate.cmake
              ${CMAKE_CURRENT_LIST_DIR}/embed_scripts.cmake
        DESTINATION ${CASEMENT_CMAKE_DIR} COMPONENT casement EXCLUDE_FROM_ALL)

# pkg-config finds the prefix from the file's own folder.
file(RELATIVE_PATH CASEMENT_PC_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" CASEMENT_PC_PREFIX "${CASEMENT_PC_PREFIX}")
foreach(pc casement casement-opener)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
          COMPONENT casement EXCLUDE_FROM_ALL)
endforeach()
