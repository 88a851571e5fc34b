# Configures and builds an automation build of this source tree in BUILD_DIR, with the compiler,
# build type and flags of the build that runs the tests, so that a sanitizer build drives a
# sanitized program. Run as: cmake -DSOURCE_DIR=… -DBUILD_DIR=… -DSETTINGS=a;b;… -P build.cmake
set(arguments -S ${SOURCE_DIR} -B ${BUILD_DIR} -G ${GENERATOR} -DCASEMENT_AUTOMATION=ON
    -DQUENMOOR_TESTS=OFF -DQUENMOOR_BENCH=OFF)
foreach(setting IN LISTS SETTINGS)
  list(APPEND arguments "-D${setting}")
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} ${arguments} COMMAND_ERROR_IS_FATAL ANY)
# The variant whose window main starts at the welcome page, at the application's own origin.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target quenmoor_run --parallel 4
                COMMAND_ERROR_IS_FATAL ANY)
