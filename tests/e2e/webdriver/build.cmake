# Configures and builds an automation build of this source tree in BUILD_DIR, with the compiler,
# build type and flags of the build that runs the tests, so that a sanitizer build drives a
# sanitized program. Run as: cmake -DSOURCE_DIR=… -DBUILD_DIR=… -DSETTINGS=a;b;… -P build.cmake
set(arguments -S ${SOURCE_DIR} -B ${BUILD_DIR} -G ${GENERATOR} -DCASEMENT_AUTOMATION=ON
    -DQUENMOOR_TESTS=OFF -DQUENMOOR_BENCH=OFF)
# The test passes the settings with their separators escaped, and the script gets them so: as
# one list element, whose settings after the first would reach CMake as stray paths.
string(REPLACE "\\;" ";" settings "${SETTINGS}")
foreach(setting IN LISTS settings)
  list(APPEND arguments "-D${setting}")
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} ${arguments} COMMAND_ERROR_IS_FATAL ANY)
# The tree has each setting as given: the backend among them, so that each backend's test drives
# a program on that backend.
foreach(setting IN LISTS settings)
  string(REGEX MATCH "^([^=]*)=(.*)$" _ "${setting}")
  load_cache(${BUILD_DIR} READ_WITH_PREFIX built_ ${CMAKE_MATCH_1})
  if(NOT "${built_${CMAKE_MATCH_1}}" STREQUAL "${CMAKE_MATCH_2}")
    message(FATAL_ERROR "the automation build has ${CMAKE_MATCH_1}=${built_${CMAKE_MATCH_1}}, "
            "not ${CMAKE_MATCH_2}")
  endif()
endforeach()
# The variant whose window main starts at the welcome page, at the application's own origin.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target quenmoor_run --parallel 4
                COMMAND_ERROR_IS_FATAL ANY)
