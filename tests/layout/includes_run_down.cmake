# Checks that the project's includes only run down its floors:
#   platform/ and samples/ include only themselves;
#   segy/ and varn/ include platform/, samples/, each other, and of driver/
#     only the settings record (driver/settings.hpp);
#   manifest/ (a survey's manifest format) includes only itself;
#   driver/ stands on them and may include any of them but manifest/;
#   survey/ stands on top: the driver, everything below it, and manifest/;
#   inspect/ stands beside the driver, on the subsystems and manifest/,
#     never on the driver.
# Test files (*_test.cpp) may also include the test support (support/).
#
#   cmake -DSOURCE_DIR=<the project's root> -P includes_run_down.cmake
set(allowed_platform "platform/")
set(allowed_samples "samples/")
set(allowed_segy "segy/;varn/;platform/;samples/;driver/settings.hpp")
set(allowed_varn "segy/;varn/;platform/;samples/;driver/settings.hpp")
set(allowed_manifest "manifest/")
set(allowed_driver "driver/;segy/;varn/;platform/;samples/")
set(allowed_survey "survey/;manifest/;driver/;segy/;varn/;platform/;samples/")
set(allowed_inspect "inspect/;manifest/;segy/;varn/;platform/;samples/")

set(wrong 0)
set(checked 0)
foreach(folder platform samples manifest segy varn driver survey inspect)
  file(GLOB files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.hpp)
  foreach(file ${files})
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^#include \"")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" included "${line}")
      math(EXPR checked "${checked} + 1")
      set(allowed ${allowed_${folder}})
      if(file MATCHES "_test\\.cpp$")
        list(APPEND allowed "support/")
      endif()
      # The program's entry dispatches to the survey job on the floor
      # above: the one include of the driver's folder that reaches up.
      if(file STREQUAL "driver/main.cpp")
        list(APPEND allowed "survey/survey_command.hpp")
      endif()
      set(fits FALSE)
      foreach(prefix ${allowed})
        string(FIND "${included}" "${prefix}" at)
        if(at EQUAL 0)
          set(fits TRUE)
        endif()
      endforeach()
      if(NOT fits)
        message("${file} includes ${included}, which ${folder}/ may not")
        math(EXPR wrong "${wrong} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no includes found under ${SOURCE_DIR}")
endif()
if(wrong GREATER 0)
  message(FATAL_ERROR "${wrong} include(s) reach up or across the floors")
endif()
message("${checked} includes, every one running down")
