# Checks that the project's includes only run down its floors, with no
# exception:
#   platform/ (the system) includes only itself;
#   samples/ (sample formats), segy/ (reading SEG-Y, the scan of one file)
#     and manifest/ (a survey's manifest format) stand on platform/, and
#     segy/ on samples/ too;
#   varn/ (the VARN header written, and the answers record it reads) stands
#     on segy/;
#   driver/ (the dialogue, the one-file command line, the trace loop) and
#     inspect/ (tarnvik-inspect's inspections) stand on those, inspect/ on
#     manifest/ too, neither on the other;
#   survey/ (the job over many files) stands on the driver and manifest/;
#   programs/ (each program's door) stands on top, on everything.
# Test files (*_test.cpp) may also include the test support (support/).
#
#   cmake -DSOURCE_DIR=<the project's root> -P includes_run_down.cmake
set(allowed_platform "platform/")
set(allowed_samples "samples/;platform/")
set(allowed_segy "segy/;samples/;platform/")
set(allowed_manifest "manifest/;platform/")
set(allowed_varn "varn/;segy/;samples/;platform/")
set(allowed_driver "driver/;varn/;segy/;samples/;platform/")
set(allowed_inspect "inspect/;manifest/;varn/;segy/;samples/;platform/")
set(allowed_survey "survey/;driver/;manifest/;varn/;segy/;samples/;platform/")
set(allowed_programs "programs/;survey/;inspect/;driver/;manifest/;varn/;segy/;samples/;platform/")
set(allowed_fuzz "fuzz/;driver/;varn/;segy/;samples/;platform/;support/")

set(wrong 0)
set(checked 0)
foreach(folder platform samples manifest segy varn driver survey inspect programs fuzz)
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
