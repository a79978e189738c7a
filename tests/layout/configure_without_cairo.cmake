# Checks that configuring without cairo's development files stops, naming
# the package, and that figures turned off on purpose configure all the
# same: a build never leaves tarnvik-inspect's figures and their tests out
# without being told to. pkg-config is pointed at an empty folder, so it
# finds no cairo.
#
#   cmake -DSOURCE_DIR=<the project's root> -DWORK_DIR=<a scratch folder> -P configure_without_cairo.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/no-pkgconfig)
set(ENV{PKG_CONFIG_LIBDIR} ${WORK_DIR}/no-pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/figures -G Ninja
                        -DBUILD_TESTING=OFF
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0)
  message(FATAL_ERROR "configured without cairo:\n${out}${err}")
endif()
string(FIND "${err}" "libcairo2-dev" named)
string(FIND "${err}" "-DTARNVIK_FIGURES=OFF" told)
if(named EQUAL -1 OR told EQUAL -1)
  message(FATAL_ERROR "the failure names neither the package nor the option:\n${err}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/no-figures -G Ninja
                        -DBUILD_TESTING=OFF -DTARNVIK_FIGURES=OFF
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "figures turned off, but the configuration failed:\n${out}${err}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
message("without cairo: stopped, naming libcairo2-dev; with TARNVIK_FIGURES=OFF: configured")
