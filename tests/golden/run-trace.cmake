# Flies one golden trace and compares it with its reference, or records it as
# the new reference when VANTOR_GOLDEN_REGENERATE=1 is in the environment
# (scripts/regen-golden). Called by ctest with
#   -DVANTOR=  -DGOLDEN_TRACE=  the vantor command and the golden-trace tool
#   -DSCENARIO= -DEVERY=        the flight and the seconds between samples
#   -DREFERENCE=                references/NAME (.telemetry.csv and .text are added)
#   -DOUT=                      the run's files, beside the reference's names
foreach(var VANTOR GOLDEN_TRACE SCENARIO EVERY REFERENCE OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run-trace.cmake: -D${var}= is missing")
  endif()
endforeach()

execute_process(
  COMMAND ${VANTOR} run ${SCENARIO} --quiet --dump-text --telemetry ${OUT}.telemetry.csv --telemetry-every ${EVERY}
  OUTPUT_FILE ${OUT}.dump
  ERROR_VARIABLE run_errors
  RESULT_VARIABLE run_status)
if(run_errors)
  message("vantor run wrote to standard error:\n${run_errors}")
endif()
# 0: every expectation holds; 1: one fails (the trace will show how); any
# other status means the flight did not run to its end.
if(NOT run_status STREQUAL "0" AND NOT run_status STREQUAL "1")
  message(FATAL_ERROR "vantor run ${SCENARIO} ended with status ${run_status}")
endif()

execute_process(
  COMMAND ${GOLDEN_TRACE} thin ${EVERY} ${OUT}.dump ${OUT}.text
  RESULT_VARIABLE thin_status)
if(NOT thin_status STREQUAL "0")
  message(FATAL_ERROR "golden-trace thin failed with status ${thin_status}")
endif()

if("$ENV{VANTOR_GOLDEN_REGENERATE}" STREQUAL "1")
  if(NOT run_status STREQUAL "0")
    message(FATAL_ERROR "${SCENARIO}: an expectation fails; a failing flight is not recorded as a reference")
  endif()
  file(COPY_FILE ${OUT}.telemetry.csv ${REFERENCE}.telemetry.csv)
  file(COPY_FILE ${OUT}.text ${REFERENCE}.text)
  message("recorded ${REFERENCE}.telemetry.csv and ${REFERENCE}.text")
  return()
endif()

if(NOT EXISTS ${REFERENCE}.telemetry.csv OR NOT EXISTS ${REFERENCE}.text)
  message(FATAL_ERROR "no reference ${REFERENCE}.telemetry.csv / .text: record it with scripts/regen-golden")
endif()
execute_process(
  COMMAND ${GOLDEN_TRACE} compare ${REFERENCE}.telemetry.csv ${OUT}.telemetry.csv ${REFERENCE}.text ${OUT}.text
  RESULT_VARIABLE compare_status)
if(NOT compare_status STREQUAL "0")
  message(FATAL_ERROR "the trace differs from ${REFERENCE}.*; when the change is intended, "
                      "record the references anew with scripts/regen-golden and review their diff")
endif()
if(NOT run_status STREQUAL "0")
  message(FATAL_ERROR "the trace agrees with its reference, but an expectation of ${SCENARIO} fails")
endif()
