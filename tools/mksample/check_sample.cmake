# cmake -DMKSAMPLE=<mksample> -DSAMPLE_DIR=<committed sample> -DOUT_DIR=<scratch> -P check_sample.cmake
#
# Runs the generator into OUT_DIR and fails unless its output equals the committed sample byte
# for byte: the same settings file and exactly the same set of frame files in GRP.
foreach(var MKSAMPLE SAMPLE_DIR OUT_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()

file(REMOVE_RECURSE "${OUT_DIR}")
execute_process(COMMAND "${MKSAMPLE}" "${OUT_DIR}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mksample failed (${rc})")
endif()

file(GLOB made RELATIVE "${OUT_DIR}/GRP" "${OUT_DIR}/GRP/*")
file(GLOB committed RELATIVE "${SAMPLE_DIR}/GRP" "${SAMPLE_DIR}/GRP/*")
list(SORT made)
list(SORT committed)
if(NOT made STREQUAL committed)
  message(FATAL_ERROR "GRP differs: generated [${made}], committed [${committed}]")
endif()

set(stale "")
foreach(f ZORBELIN.INI ${made})
  if(f STREQUAL "ZORBELIN.INI")
    set(rel "${f}")
  else()
    set(rel "GRP/${f}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUT_DIR}/${rel}"
                          "${SAMPLE_DIR}/${rel}" RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    list(APPEND stale "${rel}")
  endif()
endforeach()
if(stale)
  message(FATAL_ERROR "sample out of date, regenerate with mksample: ${stale}")
endif()
message(STATUS "sample reproduced: ZORBELIN.INI ${made}")
