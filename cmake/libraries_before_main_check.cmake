# Fails when the dynamic loader maps a library named ABSENT into PROGRAM
# before its main (the program loads that one itself, when it needs it), or
# when the listing does not name PRESENT (a library the program surely
# links, so that an empty listing passes nothing).
#   cmake -DPROGRAM=<file> -DABSENT=<name> -DPRESENT=<name> -P libraries_before_main_check.cmake
if(NOT PROGRAM OR NOT ABSENT OR NOT PRESENT)
  message(FATAL_ERROR "libraries_before_main_check: PROGRAM, ABSENT and PRESENT are required")
endif()
# The loader lists what it maps and ends the process before main.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_TRACE_LOADED_OBJECTS=1 ${PROGRAM}
                OUTPUT_VARIABLE mapped ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "libraries_before_main_check: listing ${PROGRAM}'s libraries failed (${status}): ${errors}")
endif()
string(FIND "${mapped}" "${PRESENT}" present_at)
if(present_at EQUAL -1)
  message(FATAL_ERROR "libraries_before_main_check: ${PROGRAM} maps no ${PRESENT}:\n${mapped}")
endif()
string(FIND "${mapped}" "${ABSENT}" absent_at)
if(NOT absent_at EQUAL -1)
  message(FATAL_ERROR "libraries_before_main_check: ${PROGRAM} maps ${ABSENT} before main:\n${mapped}")
endif()
message(STATUS "${PROGRAM}: no ${ABSENT} before main")
